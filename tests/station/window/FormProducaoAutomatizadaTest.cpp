// The station window against a fresh database with a small plant: its
// three states, F10, the caption per kind of line, how it follows the runs
// it starts, and the day's log with its coloured rows.
#include "station/window/FormProducaoAutomatizada.h"

#include "core/FormatSettings.h"
#include "core/ThreadsContadas.h"
#include "db/Query.h"
#include "rotinas/NomeEstacao.h"
#include "forms/Pdf.h"
#include "forms/Preview.h"
#include "station/window/ModeloLogProducao.h"
#include "station/window/ReimpressaoEtiqueta.h"
#include "support/BancoTeste.h"
#include "support/Espera.h"
#include "support/Modais.h"
#include "support/SimuladorImpressora.h"
#include "support/SqlTeste.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDir>
#include <QFrame>
#include <QLineEdit>
#include <QMessageBox>
#include <QAbstractButton>
#include <QPointer>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <gtest/gtest.h>

using namespace zelta;
using namespace zelta::estacao;

namespace {

void sql(const QString &texto) { teste::banco().executeScript(texto.toStdString()); }

// A run that records what the window asks of it.
struct ExecucaoRegistrada : ExecucaoAutomacao {
    std::shared_ptr<QStringList> chamadas;
    bool iniciada = false, terminada = false;
    void LimparVariaveisCiclo() override { *chamadas << "LimparVariaveisCiclo"; }
    void Iniciar() override { iniciada = true; *chamadas << "Iniciar"; }
    bool Iniciada() const override { return iniciada; }
    void EscreverConfirmacao(const QString &v) override { *chamadas << "Confirmacao " + v; }
    void DesconectarThread() override { *chamadas << "DesconectarThread"; }
    void Terminar() override { terminada = true; *chamadas << "Terminar"; }
    bool Terminada() const override { return terminada; }
    void finalizar() { if (aoFinalizar) aoFinalizar(this); }
};

class JanelaEstacao : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        setDecimalSeparator(u',');
        setThousandSeparator(u'.');
        sql(QStringLiteral(R"SQL(
INSERT INTO zelta_fis.empresa (codigo_empresa, razao_social) VALUES (1, 'Frigorifico Teste');
INSERT INTO zelta.usuario_empresa (usuario, codigo_empresa) VALUES (upper(session_user), 1);
INSERT INTO zelta_pcp.linha_producao (id_linha_producao, codigo_empresa, descricao, ativa,
       utiliza_esteira_automatizada, fornecedor_esteira_automat, timeout_pesagem)
VALUES (10, 1, 'Desossa Asuan', 1, 1, 'Asuan', 5000),
       (20, 1, 'Miudos Leitor', 1, 1, 'Leitor', 7000),
       (30, 1, 'Inativa', 0, 1, 'Asuan', 0),
       (40, 1, 'Manual', 1, 0, NULL, 0);
INSERT INTO zelta_pcp.usuario_linha_producao (usuario, id_linha_producao)
SELECT upper(session_user), id_linha_producao FROM zelta_pcp.linha_producao;
INSERT INTO zelta_ven.linha (codigo_linha, descricao, origem) VALUES (1, 'Bovinos', 'P');
INSERT INTO zelta_mat.material (codigo_material, descricao) VALUES (1, 'Carne');
INSERT INTO zelta_ven.produto (sequencial_produto, codigo_produto, descricao, codigo_linha, codigo_material,
       tara_producao)
VALUES (1, 4321, 'Contrafilé', 1, 1, 0);
INSERT INTO zelta_pcp.pre_etiqueta (id_pre_etiqueta, id_linha_producao, sequencial_produto, peso_liquido)
VALUES (777, 10, 1, 20.5);
INSERT INTO zelta_pcp.lote_entrada (id_lote_entrada, numero_caixa, sequencial_produto, peso, quantidade,
       tara_total, id_pre_etiqueta, id_linha_producao)
VALUES (1, '000123000', 1, 1234.5, 12, 1.25, 777, 10);
)SQL"));
    }

    void SetUp() override {
        sql(QStringLiteral("DELETE FROM zelta_pcp.producao_automatica"));
        chamadas = std::make_shared<QStringList>();
    }

    // A shown window whose runs are recorded.
    TF_ProducaoAutomatizada *abrir() {
        auto chamadasRun = chamadas;
        auto *execs = &execucoes;
        auto *w = new TF_ProducaoAutomatizada(nullptr, [chamadasRun, execs](const ContextoExecucao &) {
            auto e = std::make_shared<ExecucaoRegistrada>();
            e->chamadas = chamadasRun;
            execs->push_back(e);
            return e;
        });
        janela = w;
        w->show();
        EXPECT_TRUE(teste::esperarExposta(w));
        return w;
    }

    void TearDown() override {
        if (janela) janela->close();
        QCoreApplication::processEvents();
        execucoes.clear();
    }

    void logar(const QString &valores) {
        sql(QStringLiteral("INSERT INTO zelta_pcp.producao_automatica (id_producao_automatica, id_linha_producao, "
                           "id_pre_etiqueta, id_lote_entrada, data_criacao, mensagem_erro) VALUES ") + valores);
    }

    static QColor corPainel(TF_ProducaoAutomatizada *w) { return w->pnInicio->palette().color(QPalette::Window); }

    std::shared_ptr<QStringList> chamadas;
    std::vector<std::shared_ptr<ExecucaoRegistrada>> execucoes;
    QPointer<TF_ProducaoAutomatizada> janela;
};

TEST_F(JanelaEstacao, TresEstadosETransicoes) {
    auto *w = abrir();
    // Shown: stopped, on the first line in description order.
    EXPECT_EQ(w->estado(), TF_ProducaoAutomatizada::Estado::Parado);
    EXPECT_EQ(w->DBLookupComboBox1->currentText(), QStringLiteral("Desossa Asuan"));
    EXPECT_EQ(w->DBLookupComboBox1->count(), 3); // two lines and "TODAS"
    EXPECT_EQ(corPainel(w), TF_ProducaoAutomatizada::corVerde());
    EXPECT_EQ(w->edtestacao->text(), NomeEstacao());
    EXPECT_EQ(w->edtprogresso->text(), QStringLiteral("Aguardando iniciar o processo..."));
    EXPECT_FALSE(w->TimerThread->isActive());
    EXPECT_TRUE(w->windowHandle()->flags().testFlag(Qt::WindowCloseButtonHint));

    // Running: no close box, set in place on the shown window (no hide and
    // show again).
    bool escondida = false;
    struct Vigia : QObject {
        bool *escondida;
        bool eventFilter(QObject *, QEvent *e) override {
            if (e->type() == QEvent::Hide) *escondida = true;
            return false;
        }
    } vigia;
    vigia.escondida = &escondida;
    w->installEventFilter(&vigia);
    QTest::mouseClick(w->btnInicio, Qt::LeftButton);
    EXPECT_EQ(w->estado(), TF_ProducaoAutomatizada::Estado::Executando);
    EXPECT_EQ(w->btnInicio->text(), QStringLiteral("Parar"));
    EXPECT_EQ(corPainel(w), QColor(204, 0, 0));
    EXPECT_FALSE(w->DBLookupComboBox1->isEnabled());
    EXPECT_FALSE(w->cxDateEdit1->isEnabled());
    EXPECT_TRUE(w->TimerThread->isActive());
    EXPECT_EQ(w->TimerThread->interval(), 1'500'000);
    EXPECT_FALSE(w->windowHandle()->flags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_EQ(w->edtprogresso->text(), QStringLiteral("Aguardando a pesagem..."));
    EXPECT_EQ(*chamadas, QStringList({"LimparVariaveisCiclo", "Iniciar"}));

    // Stopped again: on a PLC line the PLC hears "0" before the run is told.
    chamadas->clear();
    QTest::mouseClick(w->btnInicio, Qt::LeftButton);
    EXPECT_EQ(w->estado(), TF_ProducaoAutomatizada::Estado::Parado);
    EXPECT_EQ(*chamadas, QStringList({"Confirmacao 0", "DesconectarThread", "Terminar"}));
    EXPECT_EQ(w->edtprogresso->text(), QStringLiteral("Parado"));
    EXPECT_TRUE(w->DBLookupComboBox1->isEnabled());
    EXPECT_TRUE(w->windowHandle()->flags().testFlag(Qt::WindowCloseButtonHint));
    w->removeEventFilter(&vigia);
    EXPECT_FALSE(escondida);

    // Disabled: no station name.
    w->edtestacao->clear();
    w->AtualizarBotaoInicio();
    EXPECT_EQ(w->estado(), TF_ProducaoAutomatizada::Estado::Desabilitado);
    EXPECT_EQ(corPainel(w), TF_ProducaoAutomatizada::corCinza());
}

TEST_F(JanelaEstacao, LinhaComLeitorNaoEscreveNoClp) {
    auto *w = abrir();
    ASSERT_TRUE(w->selecionarLinha(20));
    w->btnInicioClick();
    chamadas->clear();
    w->btnInicioClick();
    EXPECT_EQ(*chamadas, QStringList({"DesconectarThread", "Terminar"}));
}

TEST_F(JanelaEstacao, F10SoComOPainelHabilitado) {
    auto *w = abrir();
    w->activateWindow();
    ASSERT_TRUE(teste::esperarAtiva(w));
    QTest::keyClick(w, Qt::Key_F10);
    EXPECT_EQ(w->estado(), TF_ProducaoAutomatizada::Estado::Executando);
    QTest::keyClick(w->cxGrid1, Qt::Key_F10); // wherever the focus is
    EXPECT_EQ(w->estado(), TF_ProducaoAutomatizada::Estado::Parado);

    w->edtestacao->clear();
    w->AtualizarBotaoInicio();
    QTest::keyClick(w, Qt::Key_F10);
    EXPECT_EQ(w->estado(), TF_ProducaoAutomatizada::Estado::Desabilitado);
    EXPECT_TRUE(execucoes.size() == 1);
}

TEST_F(JanelaEstacao, TituloPeloFornecedorDaPrimeiraLinha) {
    auto *w = abrir();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Produção Automática - Asuan"));
    w->close();
    // Another supplier first (and "Asuan" only when spelt exactly so).
    sql(QStringLiteral("UPDATE zelta_pcp.linha_producao SET fornecedor_esteira_automat = 'ASUAN' WHERE "
                       "id_linha_producao = 10"));
    w = abrir();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Produção Automática - Conexão Balança/Leitor Serial"));
    // The caption stays when another line is picked.
    w->selecionarLinha(20);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Produção Automática - Conexão Balança/Leitor Serial"));
    sql(QStringLiteral("UPDATE zelta_pcp.linha_producao SET fornecedor_esteira_automat = 'Asuan' WHERE "
                       "id_linha_producao = 10"));
}

TEST_F(JanelaEstacao, FimDaExecucao) {
    auto *w = abrir();
    // An unexpected error ends the run: the window goes back to stopped.
    w->btnInicioClick();
    w->campos()->vErroThread = true;
    execucoes.back()->finalizar();
    EXPECT_EQ(w->estado(), TF_ProducaoAutomatizada::Estado::Parado);
    EXPECT_EQ(w->edtprogresso->text(), QStringLiteral("Parado"));
    EXPECT_FALSE(w->ThreadLeitura());

    // A run that ended on its own without an error (its input stopped): the
    // window shows the stopped state all the same.
    w->btnInicioClick();
    execucoes.back()->finalizar();
    EXPECT_EQ(w->estado(), TF_ProducaoAutomatizada::Estado::Parado);
    EXPECT_EQ(w->btnInicio->text(), QStringLiteral("Iniciar"));
    EXPECT_FALSE(w->TimerThread->isActive());
    EXPECT_EQ(w->edtprogresso->text(), QStringLiteral("Parado"));
    EXPECT_FALSE(w->ThreadLeitura());

    // With automatic restart, a run that ended after being told to stop is
    // replaced by a new one.
    w->cbReiniciaThread->setChecked(true);
    w->btnInicioClick();
    w->campos()->vErroThread = true;
    execucoes.back()->finalizar(); // stops the window and tells the run
    EXPECT_EQ(execucoes.size(), 4u);
    EXPECT_EQ(w->estado(), TF_ProducaoAutomatizada::Estado::Executando);
    EXPECT_EQ(w->ThreadLeitura(), execucoes.back());
    EXPECT_TRUE(execucoes.back()->Iniciada());
    w->cbReiniciaThread->setChecked(false);

    // The timer's restart: the old run's late end does not touch the window.
    w->TimerThreadTimer();
    ASSERT_EQ(execucoes.size(), 5u);
    EXPECT_TRUE(execucoes[3]->Terminada());
    execucoes[3]->finalizar();
    EXPECT_EQ(w->estado(), TF_ProducaoAutomatizada::Estado::Executando);
    EXPECT_EQ(w->edtprogresso->text(), QStringLiteral("Aguardando a pesagem..."));
    EXPECT_EQ(w->ThreadLeitura(), execucoes[4]);

    // Closing tells the running one to stop and frees the window.
    w->close();
    QCoreApplication::processEvents();
    EXPECT_TRUE(execucoes[4]->Terminada());
    EXPECT_TRUE(janela.isNull());
    execucoes[4]->finalizar(); // a run ending after the window: nothing to call
}

TEST_F(JanelaEstacao, LogDoDiaPorLinhaETodas) {
    logar(QStringLiteral("(1, 10, 777, 1, zelta.sysdate(), 'Gerado Lote Entrada'),"
                         "(2, 10, NULL, NULL, zelta.sysdate(), 'ERROR_0005: Código com etiqueta de caixa gerada "
                         "(Caixa já utilizada)'),"
                         "(3, 10, NULL, NULL, zelta.sysdate(), 'ERROR_0022: Operação não permitida!'),"
                         "(4, 20, NULL, NULL, zelta.sysdate(), 'ERROR_ABCD'),"
                         "(5, 10, NULL, NULL, zelta.sysdate() - interval '1 day', 'ERROR_0001: ontem')"));
    auto *w = abrir();
    w->btnatualizarClick();
    const ModeloLogProducao &log = w->log();
    ASSERT_EQ(log.rowCount(), 3); // line 10, today, newest first
    EXPECT_EQ(log.textoCelula(0, ModeloLogProducao::Mensagem), QStringLiteral("ERROR_0022: Operação não permitida!"));
    EXPECT_EQ(log.corDaLinha(0), CorLinha::ErroGeral);
    EXPECT_EQ(log.corDaLinha(1), CorLinha::CaixaUtilizada);
    EXPECT_EQ(log.corDaLinha(2), CorLinha::Padrao);
    EXPECT_EQ(log.data(log.index(1, 0), Qt::BackgroundRole).value<QColor>(), QColor(255, 255, 128));
    EXPECT_EQ(log.data(log.index(0, 3), Qt::BackgroundRole).value<QColor>(), QColor(255, 117, 117));
    EXPECT_FALSE(log.data(log.index(2, 0), Qt::BackgroundRole).isValid());
    // The recorded box: weights in the module's format, tare added to gross.
    EXPECT_EQ(log.textoCelula(2, ModeloLogProducao::Serial), QStringLiteral("777"));
    EXPECT_EQ(log.textoCelula(2, ModeloLogProducao::Produto), QStringLiteral("4321"));
    EXPECT_EQ(log.textoCelula(2, ModeloLogProducao::PesoBruto), QStringLiteral("1.235,750"));
    EXPECT_EQ(log.textoCelula(2, ModeloLogProducao::Tara), QStringLiteral("1,250"));
    EXPECT_EQ(log.textoCelula(2, ModeloLogProducao::PesoLiquido), QStringLiteral("1.234,500"));
    EXPECT_EQ(log.textoCelula(2, ModeloLogProducao::Qtd), QStringLiteral("12"));
    EXPECT_EQ(log.textoCelula(2, ModeloLogProducao::Numero), QStringLiteral("000123000"));
    EXPECT_EQ(log.headerData(ModeloLogProducao::PesoBruto, Qt::Horizontal, Qt::TextAlignmentRole)
                  .value<Qt::Alignment>() & Qt::AlignRight, Qt::AlignRight);

    // "TODAS": every line of the day.
    w->DBLookupComboBox1->setCurrentText(QStringLiteral("TODAS"));
    w->btnatualizarClick();
    ASSERT_EQ(log.rowCount(), 4);
    EXPECT_EQ(log.textoCelula(0, ModeloLogProducao::Mensagem), QStringLiteral("ERROR_ABCD"));
    EXPECT_EQ(log.corDaLinha(0), CorLinha::Padrao);

    // Yesterday's row on its own day.
    w->cxDateEdit1->setDate(w->cxDateEdit1->date().addDays(-1));
    w->btnatualizarClick();
    ASSERT_EQ(log.rowCount(), 1);
    EXPECT_EQ(log.corDaLinha(0), CorLinha::ErroGeral);
}

// A recorded box's row and an error row with an error label: the context
// menu offers "Reimprimir etiqueta" only where a label was kept; Ctrl+P
// asks, then sends the kept bytes unchanged to the workstation's printer
// and keeps the reprint; "No" sends nothing.
TEST_F(JanelaEstacao, ReimprimirEtiquetaDaLinhaDoLog) {
    teste::SimuladorImpressora impressora;
    teste::executar(QStringLiteral("INSERT INTO zelta_pcp.parametro_balanca (id_parametro_balanca, codigo_empresa, "
                                   "estacao, porta_impressora_1) VALUES (9001, 1, :estacao, :porta)"),
                    {{"estacao", Variant(NomeEstacao())}, {"porta", Variant(impressora.endereco())}});
    struct Limpar {
        ~Limpar() { sql(QStringLiteral("DELETE FROM zelta_pcp.parametro_balanca WHERE id_parametro_balanca = 9001")); }
    } limpar;
    const QByteArray caixa = "^XA^FO10,10^FDCAIXA 000123000 ^FS^XZ\r\n";
    const QByteArray erro = "^XA^FO10,10^FDREJEITADA 3^FS^XZ\r\n";
    teste::executar(QStringLiteral("INSERT INTO zelta_pcp.etiqueta_impressa (id_lote_entrada, numero_caixa, "
                                   "id_producao_automatica, tipo, pagina_codigo, porta, conteudo, enviada) VALUES "
                                   "(1, '000123000', NULL, 'Z', 'UTF-8', 'antiga:9100', :a, true), "
                                   "(NULL, NULL, 3, 'Z', 'UTF-8', 'antiga:9100', :b, true)"),
                    {{"a", Variant(caixa)}, {"b", Variant(erro)}});
    logar(QStringLiteral("(1, 10, 777, 1, zelta.sysdate(), 'Gerado Lote Entrada'),"
                         "(2, 10, NULL, NULL, zelta.sysdate(), 'ERROR_0022: Operação não permitida!'),"
                         "(3, 10, NULL, NULL, zelta.sysdate(), 'ERROR_0001: sem etiqueta')"));
    auto *w = abrir();
    w->btnatualizarClick();
    const ModeloLogProducao &log = w->log();
    ASSERT_EQ(log.rowCount(), 3); // 3, 2, 1
    EXPECT_EQ(log.data(log.index(0, 0), Qt::ToolTipRole).toString(), ReimpressaoEtiqueta::textoAjuda());
    EXPECT_TRUE(w->reimpressao().temEtiqueta(log.linha(0)));
    EXPECT_FALSE(w->reimpressao().temEtiqueta(log.linha(1)));
    EXPECT_TRUE(w->reimpressao().temEtiqueta(log.linha(2)));

    struct Caso {
        int linha;
        QMessageBox::StandardButton resposta;
        QByteArray enviado; // empty: nothing
    } casos[] = {{2, QMessageBox::No, {}}, {2, QMessageBox::Yes, caixa}, {0, QMessageBox::Yes, erro}};
    int trabalhos = 0;
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.linha);
        w->cxGrid1->selectRow(c.linha);
        QString pergunta;
        teste::aoAbrirModal([&](QWidget *m) {
            auto *caixaMsg = qobject_cast<QMessageBox *>(m);
            ASSERT_NE(caixaMsg, nullptr);
            pergunta = caixaMsg->text();
            const QString capturas = qEnvironmentVariable("ZELTA_CAPTURAS");
            if (!capturas.isEmpty() && c.resposta == QMessageBox::Yes && c.linha == 2)
                m->grab().save(capturas + QStringLiteral("/reimprimir-etiqueta.png"));
            caixaMsg->button(c.resposta)->click();
        }, false);
        bool terminou = false;
        auto ligacao = QObject::connect(&w->reimpressao(), &ReimpressaoEtiqueta::terminou, [&](bool) { terminou = true; });
        // The shortcut belongs to the active window (a closed question box
        // hands activation back only through the window system).
        w->activateWindow();
        ASSERT_TRUE(teste::esperarAtiva(w));
        QTest::keyClick(w, Qt::Key_P, Qt::ControlModifier);
        EXPECT_TRUE(pergunta.contains(impressora.endereco())) << pergunta.toStdString();
        if (c.enviado.isEmpty()) {
            EXPECT_FALSE(terminou);
        } else {
            EXPECT_TRUE(teste::esperarEvento([&] { return terminou; }, std::chrono::seconds(20)));
            ASSERT_TRUE(impressora.aguardarTrabalhos(++trabalhos));
            EXPECT_EQ(impressora.trabalhos().back(), c.enviado);
            EXPECT_TRUE(w->edtprogresso->text().startsWith(QStringLiteral("Reimpressa a etiqueta")))
                << w->edtprogresso->text().toStdString();
        }
        QObject::disconnect(ligacao);
    }
    EXPECT_EQ(impressora.quantidadeTrabalhos(), 2);
    // Each reprint kept beside its source, with where it went.
    EXPECT_EQ(teste::valor(QStringLiteral("SELECT count(*) FROM zelta_pcp.etiqueta_impressa r JOIN "
                                          "zelta_pcp.etiqueta_impressa o ON o.id_etiqueta_impressa = r.id_original "
                                          "WHERE r.conteudo = o.conteudo AND r.enviada AND r.porta = :p "
                                          "AND r.id_lote_entrada IS NOT DISTINCT FROM o.id_lote_entrada "
                                          "AND r.id_producao_automatica IS NOT DISTINCT FROM o.id_producao_automatica"),
                           {{"p", Variant(impressora.endereco())}})
                  .toInt64(),
              2);
    // The sends ran on the module's counted threads, which unloading joins.
    EXPECT_TRUE(AguardarFimDasThreads(20'000));
}

// The summary button: the selected day and line in the preview, whose PDF
// holds the totals, the product and the refusal.
TEST_F(JanelaEstacao, ResumoDoDiaNaVisualizacao) {
    logar(QStringLiteral("(1, 10, 777, 1, zelta.sysdate(), 'Gerado Lote Entrada'),"
                         "(2, 10, NULL, NULL, zelta.sysdate(), 'ERROR_0022: Operação não permitida!'),"
                         "(3, 20, NULL, NULL, zelta.sysdate(), 'ERROR_0001: outra linha')"));
    auto *w = abrir();
    QTemporaryDir pasta;
    const QString pdf = pasta.filePath(QStringLiteral("resumo.pdf"));
    bool aberto = false;
    teste::aoAbrirModal([&](QWidget *m) {
        auto *preview = qobject_cast<TF_Preview *>(m);
        ASSERT_NE(preview, nullptr);
        aberto = true;
        EXPECT_TRUE(preview->salvarPdf(pdf));
        const QString capturas = qEnvironmentVariable("ZELTA_CAPTURAS");
        if (!capturas.isEmpty()) m->grab().save(capturas + QStringLiteral("/resumo-do-dia.png"));
    });
    w->btnResumoDia->click();
    ASSERT_TRUE(aberto);
    const QString texto = teste::textoPdf(pdf);
    EXPECT_TRUE(texto.contains(QStringLiteral("Resumo da Produção do Dia"))) << texto.toStdString();
    EXPECT_TRUE(texto.contains(QStringLiteral("Desossa Asuan")));
    EXPECT_TRUE(texto.contains(QStringLiteral("1.234,500"))); // net
    EXPECT_TRUE(texto.contains(QStringLiteral("1.235,750"))); // gross
    EXPECT_TRUE(texto.contains(QStringLiteral("Contrafilé")));
    EXPECT_TRUE(texto.contains(QStringLiteral("ERROR_0022")));
    EXPECT_FALSE(texto.contains(QStringLiteral("ERROR_0001"))); // line 20's
}

// After each box the grid reads the rows added since its newest (less a
// minute, for rows whose transaction committed late), not the whole day
// again, and merges them in id order; the button reads the whole day.
TEST_F(JanelaEstacao, AtualizarAposCaixaLeSoAsLinhasNovas) {
    logar(QStringLiteral("(1, 10, 777, 1, zelta.sysdate() - interval '10 minutes', 'Gerado Lote Entrada'),"
                         "(3, 10, NULL, NULL, zelta.sysdate() - interval '10 minutes', 'ERROR_0022: Operação não permitida!')"));
    auto *w = abrir();
    w->btnatualizarClick();
    const ModeloLogProducao &log = w->log();
    ASSERT_EQ(log.rowCount(), 2);
    auto ids = [&] {
        QStringList r;
        for (int i = 0; i < log.rowCount(); ++i) r << log.linha(i).valor(QStringLiteral("id_producao_automatica")).toString();
        return r.join(u',');
    };
    // A box now, another line's row, and a row of the line stamped long
    // before the newest shown: only the box is read.
    logar(QStringLiteral("(5, 10, NULL, NULL, zelta.sysdate(), 'ERROR_0005: Código com etiqueta de caixa gerada (Caixa já utilizada)'),"
                         "(6, 20, NULL, NULL, zelta.sysdate(), 'ERROR_ABCD'),"
                         "(4, 10, NULL, NULL, zelta.sysdate() - interval '30 minutes', 'ERROR_0001: fora da margem')"));
    w->AtualizarAposCaixa();
    EXPECT_EQ(ids(), QStringLiteral("5,3,1"));
    EXPECT_EQ(log.corDaLinha(0), CorLinha::CaixaUtilizada);
    EXPECT_EQ(log.textoCelula(2, ModeloLogProducao::Produto), QStringLiteral("4321"));
    // A row committed late, stamped within the margin, goes to its place;
    // rows read again stay once.
    logar(QStringLiteral("(2, 10, NULL, NULL, zelta.sysdate() - interval '20 seconds', 'ERROR_0022: Operação não permitida!')"));
    w->AtualizarAposCaixa();
    EXPECT_EQ(ids(), QStringLiteral("5,3,2,1"));
    EXPECT_EQ(log.corDaLinha(2), CorLinha::ErroGeral);
    // The button reads the day whole; another line's grid too.
    w->btnatualizarClick();
    EXPECT_EQ(ids(), QStringLiteral("5,4,3,2,1"));
    w->DBLookupComboBox1->setCurrentText(QStringLiteral("TODAS"));
    w->AtualizarAposCaixa();
    EXPECT_EQ(ids(), QStringLiteral("6,5,4,3,2,1"));
}

// Rows are fitted to their wrapped text when they arrive, not all again at
// each box: a row already shown keeps its height when boxes are added, a
// new row with a long message gets the height of its text, and a reload of
// the day (the button) or a new width of the message column fits them all.
TEST_F(JanelaEstacao, LinhasAjustadasAoChegarNaoACadaCaixa) {
    const QString longa = QStringLiteral("ERROR_0017: ") + QString(QStringLiteral("texto longo da mensagem ")).repeated(12);
    logar(QStringLiteral("(1, 10, 777, 1, zelta.sysdate() - interval '10 minutes', 'Gerado Lote Entrada')"));
    auto *w = abrir();
    w->btnatualizarClick();
    ASSERT_EQ(w->log().rowCount(), 1);
    QTableView *g = w->cxGrid1;
    const int umaLinha = g->rowHeight(0);
    g->setRowHeight(0, umaLinha + 17); // a mark: refitting would undo it
    teste::executar(QStringLiteral("INSERT INTO zelta_pcp.producao_automatica (id_producao_automatica, "
                                   "id_linha_producao, data_criacao, mensagem_erro) VALUES (2, 10, zelta.sysdate(), :m)"),
                    {{"m", Variant(longa)}});
    w->AtualizarAposCaixa();
    ASSERT_EQ(w->log().rowCount(), 2);
    EXPECT_EQ(g->rowHeight(1), umaLinha + 17); // the old row, untouched
    EXPECT_GT(g->rowHeight(0), umaLinha);       // the new one wraps
    w->btnatualizarClick();
    EXPECT_EQ(g->rowHeight(1), umaLinha);
    // A wider message column wraps the long row onto fewer lines.
    const auto larguraJanela = [&](int largura) {
        w->setWindowState(Qt::WindowNoState);
        w->resize(largura, 700);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        return g->rowHeight(0);
    };
    const int estreita = larguraJanela(1200);
    EXPECT_LT(larguraJanela(2400), estreita);
}

TEST_F(JanelaEstacao, StatusVermelhoSoParaParado) {
    auto *w = abrir();
    const struct { const char *texto; bool vermelho; } casos[] = {
        {"Parado", true}, {"Parado: ERROR_9999: Erro geral", true}, {"Parado ", false}, {"parado", false}, {"Aguardando a pesagem...", false}};
    for (const auto &c : casos) {
        w->DefinirProgresso(QString::fromUtf8(c.texto));
        EXPECT_EQ(w->edtprogresso->palette().color(QPalette::Text) == QColor(Qt::red), c.vermelho) << c.texto;
    }
}

TEST_F(JanelaEstacao, BotaoDaTabelaDeErrosAbreAVisualizacao) {
    auto *w = abrir();
    QString titulo;
    QWidget *dono = nullptr;
    teste::aoAbrirModal([&](QWidget *previa) {
        titulo = previa->windowTitle();
        dono = previa->parentWidget();
    });
    QTest::mouseClick(w->btnTabelaErros, Qt::LeftButton);
    EXPECT_EQ(titulo, QStringLiteral("Visualização"));
    EXPECT_EQ(dono, w);
    EXPECT_EQ(w->btnTabelaErros->toolTip(), QStringLiteral("Tabela de Erros PLC/ERP"));
    EXPECT_EQ(w->btnatualizar->toolTip(), QStringLiteral("Atualiza Informações"));
}

// A picture of the running window with a few coloured rows, for the docs:
// ZELTA_CAPTURAS=<folder> saves estacao.png there.
TEST_F(JanelaEstacao, Captura) {
    const QString pasta = qEnvironmentVariable("ZELTA_CAPTURAS");
    if (pasta.isEmpty()) GTEST_SKIP() << "ZELTA_CAPTURAS não definida";
    logar(QStringLiteral("(11, 10, 777, 1, zelta.sysdate(), 'Gerado Lote Entrada'),"
                         "(12, 10, NULL, NULL, zelta.sysdate(), 'ERROR_0005: Código com etiqueta de caixa gerada "
                         "(Caixa já utilizada)'),"
                         "(13, 10, NULL, NULL, zelta.sysdate(), 'ERROR_0008: Peso abaixo do permitido')"));
    auto *w = abrir();
    w->setWindowState(Qt::WindowNoState);
    w->resize(1280, 720);
    w->btnInicioClick();
    w->btnatualizarClick();
    // Layout and paint requests still queued go first: the picture shows
    // the window as it settled, whatever the machine's speed.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(w->grab().save(QDir(pasta).filePath(QStringLiteral("estacao.png"))));
}

} // namespace
