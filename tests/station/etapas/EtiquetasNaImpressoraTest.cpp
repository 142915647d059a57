// The station's labels on a real printer, whole cycles on the demo plant's
// PLC line with nobody at the screen: the label threads are the station's
// own, the cycle runs on a thread of its own (as the automation thread) and
// this thread serves the label threads' messages, as the window would.
//  - Error labels on: the first box of a run refused with ERROR_0001 and a
//    box of a line that is not active (ERROR_0014) print their error label
//    on the printer simulator, and the line takes the next box.
//  - A printer that stops taking bytes (a pseudo-terminal held by XOFF, a
//    TCP printer that accepts and never reads): the label gives up at the
//    output deadline with a message naming the port, the station records
//    ERROR_9992 and takes the next box while the message is still open, and
//    the printing lock is free.
#include "SuporteLote.h"

#include "core/ThreadsContadas.h"
#include "labels/fio/ArquivoEtiquetas.h"
#include "labels/fio/GeraEtiquetaTesteira.h"
#include "labels/fio/TravaImpressao.h"
#include "labels/saida/SaidaImpressora.h"
#include "station/ciclo/CicloProducao.h"
#include "station/core/CodigosErro.h"
#include "station/core/ConsultasJanela.h"
#include "station/etapas/EtapasEstacao.h"
#include "support/BancoTeste.h"
#include "support/Espera.h"
#include "support/ImpressorasParadas.h"
#include "support/SimuladorImpressora.h"
#include "support/SqlTeste.h"
#include "support/TextoGtest.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <deque>
#include <optional>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace zelta;
using namespace zelta::estacao;

namespace {

using namespace std::chrono_literals;

// A pre-label of the demo's first product (contrafilé, 40101) on `linha`,
// out of the demo's own range; the PLC string of its box.
QString caixaNaLinha(qint64 preEtiqueta, int linha = 1) {
    teste::executar(QStringLiteral("INSERT INTO zelta_pcp.pre_etiqueta (id_pre_etiqueta, id_linha_producao, "
                                   "sequencial_produto, id_tabela_pcp) VALUES (:id, :linha, 1001, 1) "
                                   "ON CONFLICT DO NOTHING"),
                    {{"id", Variant(double(preEtiqueta))}, {"linha", Variant(int32_t(linha))}});
    return QStringLiteral("000040101") + QString::number(preEtiqueta) + QStringLiteral("01%05%21400g");
}

const QString kSemPreEtiqueta = QStringLiteral("000000000000000000000%00%99030g");

double ultimaLinhaLog() {
    return teste::valor(QStringLiteral("SELECT coalesce(max(id_producao_automatica), 0) FROM zelta_pcp.producao_automatica"))
        .toDouble();
}

struct LinhaDoLog {
    qint64 id;
    QString mensagem;
};

std::vector<LinhaDoLog> logDesde(double id) {
    db::Query q = teste::consultaCom(QStringLiteral("SELECT id_producao_automatica, mensagem_erro FROM "
                                                    "zelta_pcp.producao_automatica WHERE id_producao_automatica > :id "
                                                    "ORDER BY id_producao_automatica"),
                                     {{"id", Variant(id)}});
    q.open();
    std::vector<LinhaDoLog> r;
    for (; !q.eof(); q.next()) r.push_back({qint64(q.field(0).value().toDouble()), q.field(1).value().toString()});
    return r;
}

class EtiquetasNaImpressora : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        teste::carregarDemo();
        teste::concederLinhasDoOperador();
        // The session's company, as the host sets it: the error layout's
        // data statement reads it.
        teste::executar(QStringLiteral("CALL zelta.pkg_zelta__set_empresa(1)"));
    }
    void TearDown() override { AguardarFimDasThreads(20'000); }

    // The station's line 1 with its error labels, to `porta`; the cycle
    // over `strings` on a thread of its own, the label threads' messages
    // shown by `mensagem` on this thread. Returns once the cycle has taken
    // every string.
    void rodar(std::deque<QString> strings, const QString &porta,
               std::function<void(const QString &, int, bool)> mensagem) {
        ContextoExecucao execucao;
        execucao.linha = teste::lote::linha("SELECT * FROM zelta_pcp.linha_producao WHERE id_linha_producao = 1");
        execucao.parametros = teste::lote::linha(sql::Q_Parametros, {{"codigo_empresa", Variant(int32_t(1))}});
        execucao.nomeEstacao = QStringLiteral("ESTACAO-DEMO");
        execucao.portaImpressora = porta;
        execucao.mensagemPadrao = std::move(mensagem);
        progressos_.clear();
        // Status texts are posted from the cycle and label threads.
        execucao.progresso = [this](const QString &texto) {
            QMetaObject::invokeMethod(QCoreApplication::instance(), [this, texto] { progressos_ << texto; },
                                      Qt::QueuedConnection);
        };
        const int imprimeErro = execucao.linha.valor(QStringLiteral("IMPRIME_ETIQUETA_ERRO")).toInt32();
        ASSERT_EQ(imprimeErro, 1);
        {
            db::Query q = teste::consultaCom(QString::fromUtf8(sql::Q_Processo), {{"ID_LINHA_PRODUCAO", Variant(int32_t(1))}});
            q.open();
            execucao.processos = LerRegistros(q);
        }
        fim_ = false;
        std::thread automacao([&, strings = std::move(strings)]() mutable {
            ContextoCiclo contexto{execucao, true};
            teste::lote::EsteiraDeTextos esteira(std::move(strings));
            // The station's own label threads: messages through the window's hook.
            CicloProducao ciclo(contexto, esteira, EtapasPadrao(), [](const std::function<void()> &f) { f(); },
                                imprimeErro);
            try {
                while (ciclo.Executar()) {
                }
            } catch (const std::exception &e) {
                erroCiclo_ = QString::fromUtf8(e.what());
            }
            prontos_ = esteira.prontos;
            fim_ = true;
            // Wakes this thread's loop, however deep in messages it is.
            QMetaObject::invokeMethod(QCoreApplication::instance(), [] {}, Qt::QueuedConnection);
        });
        const bool terminou = teste::esperarEvento([this] { return fim_.load(); }, 120s);
        automacao.join();
        ASSERT_TRUE(terminou);
        EXPECT_EQ(erroCiclo_, QString());
    }

    std::atomic<bool> fim_{false};
    int prontos_ = 0;
    QString erroCiclo_;
    QStringList progressos_; // status texts, on this thread
};

// Error labels on: ERROR_0001 as the run's first box (no line row looked up
// yet) and ERROR_0014 (the box's line is not active: no row) print on the
// error layout of the station's line; the recorded box's label goes to the
// port as configured, trailing blank and all. Nobody answers a message.
TEST_F(EtiquetasNaImpressora, EtiquetasDeErroSemLinhaDaCaixaImprimem) {
    teste::SimuladorImpressora impressora;
    teste::executar(QStringLiteral("UPDATE zelta_pcp.linha_producao SET ativa = 0 WHERE id_linha_producao = 2"));
    struct Reativar {
        ~Reativar() {
            teste::executar(QStringLiteral("UPDATE zelta_pcp.linha_producao SET ativa = 1 WHERE id_linha_producao = 2"));
        }
    } reativar;
    const QString linhaInativa = caixaNaLinha(1000009301, 2);
    const QString valida = caixaNaLinha(1000009302);

    QStringList mensagens;
    const double antes = ultimaLinhaLog();
    rodar({kSemPreEtiqueta, linhaInativa, valida}, impressora.endereco() + u' ',
          [&](const QString &texto, int, bool) { mensagens << texto; });
    EXPECT_EQ(mensagens, QStringList());
    EXPECT_EQ(prontos_, 3);

    const auto log = logDesde(antes);
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].mensagem, MensagemErro(1));
    EXPECT_EQ(log[1].mensagem, MensagemErro(14));
    EXPECT_EQ(log[2].mensagem, QStringLiteral("Gerado Lote Entrada"));
    const QString numeroCaixa = teste::valorTexto(
        QStringLiteral("SELECT numero_caixa FROM zelta_pcp.lote_entrada WHERE id_pre_etiqueta = 1000009302"));
    ASSERT_FALSE(numeroCaixa.isEmpty());

    // Each label is read back from its picture: the error labels carry their
    // log row's id, the box label the product and its box number.
    ASSERT_TRUE(impressora.aguardarTrabalhos(3)) << impressora.quantidadeTrabalhos() << "\n"
                                                  << impressora.saida().toStdString();
    const QStringList esperados{QString::number(log[0].id), QString::number(log[1].id),
                                QStringLiteral("000040101") + numeroCaixa};
    for (int j = 0; j < 3; ++j) {
        SCOPED_TRACE(j);
        const QStringList imagens = impressora.imagens(j);
        ASSERT_EQ(imagens.size(), 1);
        EXPECT_EQ(teste::SimuladorImpressora::decodificar(imagens[0]), QStringList{esperados[j]});
    }
    EXPECT_TRUE(impressora.trabalhos()[0].contains("CAIXA REJEITADA"));

    // Each label is kept with exactly the bytes the printer got, under the
    // log row (error labels) or the entry (the box's label).
    const std::vector<QByteArray> jobs = impressora.trabalhos();
    db::Query arquivo = teste::consultaCom(
        QStringLiteral("SELECT id_producao_automatica, id_lote_entrada, numero_caixa, id_layout_exp, tipo, "
                       "pagina_codigo, conteudo, enviada, estacao FROM zelta_pcp.etiqueta_impressa "
                       "WHERE id_producao_automatica IN (:a, :b) OR id_lote_entrada = "
                       "(SELECT id_lote_entrada FROM zelta_pcp.lote_entrada WHERE id_pre_etiqueta = 1000009302) "
                       "ORDER BY id_etiqueta_impressa"),
        {{"a", Variant(double(log[0].id))}, {"b", Variant(double(log[1].id))}});
    arquivo.open();
    std::vector<QByteArray> arquivados;
    for (; !arquivo.eof(); arquivo.next()) {
        arquivados.push_back(arquivo.fieldByName(QStringLiteral("CONTEUDO")).value().toBlob());
        EXPECT_EQ(arquivo.fieldByName(QStringLiteral("TIPO")).value().toString(), QStringLiteral("Z"));
        EXPECT_EQ(arquivo.fieldByName(QStringLiteral("PAGINA_CODIGO")).value().toString(), QStringLiteral("UTF-8"));
        EXPECT_TRUE(arquivo.fieldByName(QStringLiteral("ENVIADA")).value().toBool());
    }
    EXPECT_EQ(arquivados, jobs);

    // Reprinted: the same bytes again, and the reprint kept beside them.
    const double entrada = teste::valor(QStringLiteral(
        "SELECT id_lote_entrada FROM zelta_pcp.lote_entrada WHERE id_pre_etiqueta = 1000009302")).toDouble();
    const auto guardada = etiquetas::EtiquetaDaEntrada(QStringLiteral("Data_Base"), entrada);
    ASSERT_TRUE(guardada.has_value());
    EXPECT_EQ(guardada->dono.numeroCaixa, numeroCaixa);
    const etiquetas::Reimpressao r =
        etiquetas::ReimprimirEtiqueta(QStringLiteral("Data_Base"), *guardada, impressora.endereco());
    EXPECT_TRUE(r.enviada) << r.mensagem.toStdString();
    EXPECT_TRUE(r.arquivada) << r.erroArquivo.toStdString();
    ASSERT_TRUE(impressora.aguardarTrabalhos(4));
    EXPECT_EQ(impressora.trabalhos()[3], jobs[2]);
    EXPECT_EQ(teste::valor(QStringLiteral("SELECT count(*) FROM zelta_pcp.etiqueta_impressa WHERE id_original = :o "
                                          "AND enviada AND conteudo = (SELECT conteudo FROM zelta_pcp.etiqueta_impressa "
                                          "WHERE id_etiqueta_impressa = :o) AND id_lote_entrada = :e"),
                          {{"o", Variant(double(guardada->id))}, {"e", Variant(entrada)}})
                  .toInt64(),
              1);
    // A reprint is no source of another: the box's label is still the first.
    EXPECT_EQ(etiquetas::EtiquetaDaEntrada(QStringLiteral("Data_Base"), entrada)->id, guardada->id);

    // While a line's label run holds the printing lock, a reprint waits for
    // it: the run's label reaches the printer first, whole.
    const QByteArray daLinha = "^XA^FDlabel da linha^FS^XZ\r\n";
    std::thread reimpressao;
    {
        std::lock_guard trava(etiquetas::TravaImpressao());
        reimpressao = std::thread([&] {
            etiquetas::ReimprimirEtiqueta(QStringLiteral("Data_Base"), *guardada, impressora.endereco());
        });
        etiquetas::EnviarBytesImpressora(daLinha, impressora.endereco());
    }
    reimpressao.join();
    ASSERT_TRUE(impressora.aguardarTrabalhos(6));
    EXPECT_EQ(impressora.trabalhos()[4], daLinha);
    EXPECT_EQ(impressora.trabalhos()[5], jobs[2]);
}

// The archive that cannot take a label (its table locked away by
// maintenance, its right to insert taken back) never stops a box: the box is
// recorded, its label printed, the status line says the archive missed it,
// and the line takes the next box.
TEST_F(EtiquetasNaImpressora, ArquivoQueFalhaNaoParaACaixa) {
    teste::SimuladorImpressora impressora;
    struct Caso {
        const char *nome;
        QString antes, depois;
        bool travaDeFora;
    } casos[] = {
        {"tabela travada", {}, {}, true},
        {"direito de inserir retirado",
         QStringLiteral("REVOKE INSERT ON zelta_pcp.etiqueta_impressa FROM zelta_user; SET ROLE zelta_user"),
         QStringLiteral("RESET ROLE; GRANT INSERT ON zelta_pcp.etiqueta_impressa TO zelta_user"), false},
    };
    qint64 preEtiqueta = 1000009321;
    int trabalhos = 0;
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        // Maintenance holding the table from another session.
        std::unique_ptr<PGconn, decltype(&PQfinish)> outra(nullptr, &PQfinish);
        if (c.travaDeFora) {
            outra.reset(PQconnectdb(teste::conninfo().toUtf8().constData()));
            ASSERT_EQ(PQstatus(outra.get()), CONNECTION_OK);
            teste::valorEm(outra.get(), "BEGIN");
            teste::valorEm(outra.get(), "LOCK TABLE zelta_pcp.etiqueta_impressa IN ACCESS EXCLUSIVE MODE");
        }
        if (!c.antes.isEmpty()) teste::executarScript(c.antes);
        struct Desfazer {
            QString sql;
            void agora() {
                if (!sql.isEmpty()) teste::executarScript(std::exchange(sql, QString()));
            }
            ~Desfazer() { agora(); }
        } desfazer{c.depois};

        const qint64 p1 = preEtiqueta++, p2 = preEtiqueta++;
        const QString a = caixaNaLinha(p1), b = caixaNaLinha(p2);
        const double antes = ultimaLinhaLog();
        QStringList mensagens;
        rodar({a, b}, impressora.endereco(), [&](const QString &texto, int, bool) { mensagens << texto; });
        EXPECT_EQ(mensagens, QStringList());
        EXPECT_EQ(prontos_, 2);
        const auto log = logDesde(antes);
        QStringList textos;
        for (const auto &l : log) textos << l.mensagem;
        EXPECT_EQ(textos, (QStringList{QStringLiteral("Gerado Lote Entrada"), QStringLiteral("Gerado Lote Entrada")}));
        trabalhos += 2;
        EXPECT_TRUE(impressora.aguardarTrabalhos(trabalhos));
        if (outra) teste::valorEm(outra.get(), "ROLLBACK");
        desfazer.agora();
        QCoreApplication::processEvents();
        EXPECT_TRUE(progressos_.filter(QStringLiteral("Etiqueta impressa, mas não arquivada: ")).size() >= 2)
            << progressos_.join(u'\n').toStdString();
        EXPECT_EQ(teste::valor(QStringLiteral("SELECT count(*) FROM zelta_pcp.etiqueta_impressa e JOIN "
                                              "zelta_pcp.lote_entrada l USING (id_lote_entrada) "
                                              "WHERE l.id_pre_etiqueta IN (:a, :b)"),
                               {{"a", Variant(double(p1))}, {"b", Variant(double(p2))}})
                      .toInt64(),
                  0);
    }
}

// A printer that stops taking bytes, nobody at the screen: the message
// stays open while the station goes on.
TEST_F(EtiquetasNaImpressora, ImpressoraParadaDaErro9992ESegue) {
    constexpr int prazoMs = 500;
    teste::ConfiguracaoSaidaTeste prazo(teste::ComPrazo(prazoMs));
    teste::ImpressoraSerialParada serial;
    ASSERT_TRUE(serial.parar());
    teste::ImpressoraQueNaoLe rede;

    // The TCP printer's label outgrows what its 4 KB window and our send
    // buffer hold only when it is big: a long comment ahead of it.
    const QString maior = QStringLiteral("'^XA^FX' || repeat('x', 65536) || '^FS^XZ' || ");
    struct Caso {
        QString nome, porta;
        bool rotuloGrande;
    } casos[] = {{QStringLiteral("serial em XOFF"), serial.caminho(), false},
                 {QStringLiteral("rede que não lê"), rede.porta(), true}};
    qint64 preEtiqueta = 1000009311;
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome.toStdString());
        if (c.rotuloGrande)
            teste::executar(QStringLiteral("UPDATE zelta_ven.layout_exp SET layout_etiqueta = ") + maior +
                            QStringLiteral("layout_etiqueta, layout_etiqueta_300dpi = ") + maior +
                            QStringLiteral("layout_etiqueta_300dpi WHERE id_layout_exp = 101"));
        struct Restaurar {
            bool grande;
            ~Restaurar() {
                if (grande)
                    teste::executar(QStringLiteral(
                        "UPDATE zelta_ven.layout_exp SET layout_etiqueta = substr(layout_etiqueta, 65549), "
                        "layout_etiqueta_300dpi = substr(layout_etiqueta_300dpi, 65549) WHERE id_layout_exp = 101"));
            }
        } restaurar{c.rotuloGrande};

        const QString box = caixaNaLinha(preEtiqueta++);
        QStringList mensagens;
        std::optional<bool> travaLivre;
        int abertas = 0;
        const double antes = ultimaLinhaLog();
        rodar({box, kSemPreEtiqueta}, c.porta, [&](const QString &texto, int, bool) {
            mensagens << texto;
            // The operator is away: the message stays open until the line
            // has gone past both boxes.
            ++abertas;
            teste::esperarEvento([&] { return fim_.load(); }, 120s);
            if (!travaLivre) {
                travaLivre = etiquetas::TravaImpressao().try_lock();
                if (*travaLivre) etiquetas::TravaImpressao().unlock();
            }
        });
        // The cycle ended with the first message still open.
        EXPECT_GE(abertas, 1);
        EXPECT_EQ(travaLivre, std::optional<bool>(true));
        ASSERT_FALSE(mensagens.isEmpty());
        EXPECT_EQ(mensagens[0], QStringLiteral("Problemas ao abrir conexão com a porta ") + c.porta +
                                    QStringLiteral(" da impressora !\rA impressora da porta ") + c.porta +
                                    QStringLiteral(" não recebeu a etiqueta em %1 ms.").arg(prazoMs));

        const auto log = logDesde(antes);
        QStringList textos;
        for (const auto &l : log) textos << l.mensagem;
        EXPECT_EQ(textos, (QStringList{QStringLiteral("Gerado Lote Entrada"), MensagemErro(9992), MensagemErro(9992),
                                       MensagemErro(1)}));
        // The label threads end once their messages are closed.
        EXPECT_TRUE(AguardarFimDasThreads(20'000));
    }
}

} // namespace
