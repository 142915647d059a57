// The label thread's run: numbering, the print step's order, the printing
// lock, the screen's hooks and messages on the main thread, stopping between
// labels, and a handle that outlives the thread. The real box numbering runs
// against the test database; the print step is the test's own, recording
// what each label would carry.
#include "core/ThreadsContadas.h"
#include "db/Query.h"
#include "labels/fio/AcompanhamentoEtiquetas.h"
#include "labels/fio/GeraEtiquetaTesteira.h"
#include "support/BancoTeste.h"
#include "support/Espera.h"
#include "support/SimuladorImpressora.h"
#include "support/TextoGtest.h"

#include <QCoreApplication>
#include <QDate>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <vector>

using namespace zelta;
using namespace zelta::etiquetas;
using namespace std::chrono_literals;

namespace {

// What the print step saw, label by label (any thread).
struct Impressoes {
    std::mutex m;
    std::vector<QString> numeros;     // box number of each main-layout print
    std::vector<bool> secundarias;    // a secondary print followed
    std::vector<QString> eventos;     // "<run>:<label>" in print order, across runs
};

// Turns the main thread's event loop (the hooks and messages run there)
// until the run has ended.
bool esperar(const std::shared_ptr<ExecucaoEtiquetas> &e, std::chrono::milliseconds limite = 20s) {
    return teste::esperarComEventos([&] { return e->aguardar(limite); });
}

struct Tela : AcompanhamentoEtiquetas {
    void textoStatus(const QString &t) override { registrar(QStringLiteral("status ") + t); }
    void progressoMaximo(int n) override { registrar(QStringLiteral("max %1").arg(n)); }
    void avancarProgresso() override { registrar(QStringLiteral("+1")); }
    bool atualizarPallet() override {
        registrar(QStringLiteral("pallet"));
        return palletOk;
    }
    void mostrarConfirmacao(bool v) override { registrar(v ? QStringLiteral("painel") : QStringLiteral("fim painel")); }
    void registrar(const QString &s) {
        // Every hook runs on the main thread.
        if (QThread::currentThread() != QCoreApplication::instance()->thread()) fora = true;
        chamadas.push_back(s);
    }
    std::vector<QString> chamadas;
    bool palletOk = true;
    bool fora = false;
};

// Label runs are the module's counted threads: joined before the program
// ends, as the module joins them before it is unloaded.
struct FimDasThreads : ::testing::Environment {
    void TearDown() override { EXPECT_TRUE(AguardarFimDasThreads(10'000)); }
};
const auto *const g_fim = ::testing::AddGlobalTestEnvironment(new FimDasThreads);

TGeraEtiquetaTesteira::Ligacoes ligacoes(Impressoes &imp, std::function<bool(bool)> resultado = {}) {
    TGeraEtiquetaTesteira::Ligacoes l;
    l.pausaConfirmacao = 5ms;
    l.imprimir = [&imp, resultado](TGeraEtiquetaTesteira &t, bool secundario) {
        std::lock_guard g(imp.m);
        if (secundario) {
            imp.secundarias.back() = true;
            return true;
        }
        imp.numeros.push_back(t.etiqueta().numeroCaixa);
        imp.secundarias.push_back(false);
        t.etiquetaImpressa = resultado ? resultado(secundario) : true;
        return t.etiquetaImpressa;
    };
    return l;
}

TEtiqueta pedido(int quantidade, const QString &numero) {
    TEtiqueta e;
    e.imprimeTesteira = true;
    e.qtdEtiquetas = quantidade;
    e.numeroCaixa = numero;
    e.idLinhaProducao = 999999; // no such line: plain eight-digit numbers
    e.dataBaseName = QStringLiteral("Data_Base");
    return e;
}

} // namespace

// The first label keeps the caller's number, every further one gets its own;
// "isento" in any case is never numbered; zero labels print one (the status
// shows the count as asked). The screen's hooks run on the main thread in
// the run's order, with a confirmation after each printed label.
TEST(GeraEtiquetaTesteira, NumeracaoQuantidadeEGanchos) {
    struct Caso {
        const char *nome;
        int quantidade;
        QString numero;
        int impressas;
        bool mantemPrimeiro, numeradas;
        QString statusInicial;
    } casos[] = {
        {"três com número", 3, QStringLiteral("000123"), 3, true, true, QStringLiteral("status Etiquetas : 1 de 3")},
        {"isento", 2, QStringLiteral("isento"), 2, true, false, QStringLiteral("status Etiquetas : 1 de 2")},
        {"zero etiquetas", 0, QString(), 1, false, true, QStringLiteral("status Etiquetas : 1 de 0")},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        Impressoes imp;
        TEtiqueta e = pedido(c.quantidade, c.numero);
        auto tela = std::make_shared<Tela>();
        e.acompanhamento = tela;
        auto execucao = TGeraEtiquetaTesteira::CriarEtq(e, false, ligacoes(imp));
        ASSERT_TRUE(esperar(execucao));

        ASSERT_EQ(int(imp.numeros.size()), c.impressas);
        if (c.mantemPrimeiro) {
            EXPECT_EQ(imp.numeros.front(), c.numero);
        }
        std::set<QString> distintos(imp.numeros.begin(), imp.numeros.end());
        for (size_t i = c.mantemPrimeiro ? 1 : 0; i < imp.numeros.size(); ++i) {
            if (c.numeradas) {
                EXPECT_EQ(imp.numeros[i].size(), 8) << imp.numeros[i].toStdString();
            } else {
                EXPECT_EQ(imp.numeros[i], c.numero);
            }
        }
        if (c.numeradas) {
            EXPECT_EQ(distintos.size(), imp.numeros.size());
        }
        // The secondary layout follows each printed main one.
        for (bool s : imp.secundarias) EXPECT_TRUE(s);

        EXPECT_FALSE(tela->fora);
        ASSERT_FALSE(tela->chamadas.empty());
        EXPECT_EQ(tela->chamadas.front(), c.statusInicial);
        EXPECT_EQ(tela->chamadas[1], QStringLiteral("max %1").arg(c.impressas));
        std::vector<QString> porEtiqueta(tela->chamadas.begin() + 2, tela->chamadas.begin() + 2 + 5);
        EXPECT_EQ(porEtiqueta, (std::vector<QString>{QStringLiteral("+1"),
                                                     QStringLiteral("status Etiquetas Impressas: 1 de %1")
                                                         .arg(c.impressas),
                                                     QStringLiteral("pallet"), QStringLiteral("painel"),
                                                     QStringLiteral("fim painel")}));
        EXPECT_EQ(int(tela->chamadas.size()), 2 + 5 * c.impressas);
    }
}

// A main layout that fails is not followed by the secondary one, and no
// confirmation is shown; a pallet refresh that fails reaches the operator
// through the message step (trimmed, on the main thread, with its font and
// sound) while the run waits.
TEST(GeraEtiquetaTesteira, FalhaDaPrincipalEMensagens) {
    Impressoes imp;
    TEtiqueta e = pedido(2, QStringLiteral("000777"));
    auto tela = std::make_shared<Tela>();
    tela->palletOk = false;
    e.acompanhamento = tela;
    auto l = ligacoes(imp, [](bool) { return false; });
    std::vector<std::tuple<QString, int, bool, bool>> mensagens;
    l.mostrarMensagem = [&](const QString &texto, int fonte, bool som) {
        mensagens.emplace_back(texto, fonte, som, QThread::currentThread() == QCoreApplication::instance()->thread());
    };
    auto execucao = TGeraEtiquetaTesteira::CriarEtq(e, false, l);
    ASSERT_TRUE(esperar(execucao));

    EXPECT_EQ(imp.numeros.size(), 2u);
    for (bool s : imp.secundarias) EXPECT_FALSE(s);
    for (const QString &c : tela->chamadas) EXPECT_NE(c, QStringLiteral("painel"));
    ASSERT_EQ(mensagens.size(), 2u);
    EXPECT_EQ(mensagens[0], std::make_tuple(QStringLiteral("Problemas com a impressão da Etiqueta Pallet!"), 20, true, true));
}

// A stop asked for while the second of five labels prints ends the run after
// that label; the handle, held past the thread's end, says the run is over.
TEST(GeraEtiquetaTesteira, ParadaEntreEtiquetas) {
    Impressoes imp;
    std::shared_ptr<ExecucaoEtiquetas> execucao;
    std::mutex m;
    std::condition_variable cv;
    bool criada = false;
    auto l = ligacoes(imp);
    const auto imprimir = l.imprimir;
    l.imprimir = [&, imprimir](TGeraEtiquetaTesteira &t, bool secundario) {
        if (!secundario && t.etiqueta().iteracaoEtiquetas == 2) {
            std::unique_lock g(m);
            cv.wait(g, [&] { return criada; });
            execucao->Terminar();
        }
        return imprimir(t, secundario);
    };
    {
        std::lock_guard g(m);
        execucao = TGeraEtiquetaTesteira::CriarEtq(pedido(5, QStringLiteral("1")), false, l);
        criada = true;
    }
    cv.notify_all();
    ASSERT_TRUE(esperar(execucao));
    EXPECT_EQ(imp.numeros.size(), 2u);

    // The thread has freed its run; the handle is the creator's own.
    ASSERT_TRUE(AguardarFimDasThreads(10'000));
    EXPECT_TRUE(execucao->processoTerminado());
    EXPECT_TRUE(execucao->aguardar(0ms));
}

// Two runs to ports started together print one after the other; a spooler
// run prints while the first holds the lock. A run ended by its print step
// releases the lock too.
TEST(GeraEtiquetaTesteira, TravaDeImpressao) {
    Impressoes imp;
    std::mutex m;
    std::condition_variable cv;
    bool liberar = false;
    int dentroA = 0;
    auto l = ligacoes(imp);
    const auto imprimir = l.imprimir;
    l.imprimir = [&, imprimir](TGeraEtiquetaTesteira &t, bool secundario) {
        const QString run = t.etiqueta().portaImpressora;
        if (!secundario) {
            std::unique_lock g(m);
            imp.eventos.push_back(run + QStringLiteral(":%1").arg(t.etiqueta().iteracaoEtiquetas));
            if (run == u"A") {
                ++dentroA;
                cv.notify_all();
                cv.wait(g, [&] { return liberar; });
            }
        }
        return imprimir(t, secundario);
    };
    TEtiqueta a = pedido(2, QStringLiteral("1")), b = pedido(1, QStringLiteral("2")), s = pedido(1, QStringLiteral("3"));
    a.portaImpressora = QStringLiteral("A");
    b.portaImpressora = QStringLiteral("B");
    s.portaImpressora = QStringLiteral("S");
    s.usaSpoolImpressora = true;

    auto ea = TGeraEtiquetaTesteira::CriarEtq(a, false, l);
    {
        std::unique_lock g(m);
        cv.wait(g, [&] { return dentroA == 1; });
    }
    auto eb = TGeraEtiquetaTesteira::CriarEtq(b, false, l);
    auto es = TGeraEtiquetaTesteira::CriarEtq(s, false, l);
    ASSERT_TRUE(esperar(es)); // the spooler run does not wait for A
    EXPECT_FALSE(eb->aguardar(100ms)) << "B printed while A held the lock";
    {
        std::lock_guard g(m);
        liberar = true;
    }
    cv.notify_all();
    ASSERT_TRUE(esperar(ea));
    ASSERT_TRUE(esperar(eb));
    EXPECT_EQ(imp.eventos, (std::vector<QString>{QStringLiteral("A:1"), QStringLiteral("S:1"), QStringLiteral("A:2"),
                                                 QStringLiteral("B:1")}));

    // The print step ends a run: the lock is free for the next one.
    auto fim = ligacoes(imp);
    fim.imprimir = [](TGeraEtiquetaTesteira &, bool) -> bool { throw FimExecucaoEtiquetas{}; };
    ASSERT_TRUE(esperar(TGeraEtiquetaTesteira::CriarEtq(pedido(3, QStringLiteral("4")), false, fim)));
    Impressoes depois;
    ASSERT_TRUE(esperar(TGeraEtiquetaTesteira::CriarEtq(pedido(1, QStringLiteral("5")), false, ligacoes(depois))));
    EXPECT_EQ(depois.numeros, std::vector<QString>{QStringLiteral("5")});
}

// ---------------------------------------------------------------------------
// The print step for real: the demo plant's ZPL layouts, the label output
// and the printer simulator, whose images are read back with a bar code
// reader.

namespace {

struct Mensagens {
    std::mutex m;
    QStringList textos;
};

TGeraEtiquetaTesteira::Ligacoes ligacoesReais(Mensagens &msg) {
    TGeraEtiquetaTesteira::Ligacoes l;
    l.pausaConfirmacao = 0ms;
    l.mostrarMensagem = [&msg](const QString &texto, int, bool) {
        std::lock_guard g(msg.m);
        msg.textos << texto;
    };
    return l;
}

} // namespace

TEST(ImpressaoLayout, EtiquetasNaImpressora) {
    teste::carregarDemo();
    teste::SimuladorImpressora impressora;
    teste::SimuladorImpressora recusa({QStringLiteral("--recusar")});
    teste::banco().executeScript(R"SQL(
INSERT INTO zelta_ven.layout_exp (id_layout_exp, descricao, ativo, novo_layout, sql, layout_etiqueta)
SELECT 7601, 'Inativo, ZPL', 0, 1, sql, layout_etiqueta FROM zelta_ven.layout_exp WHERE id_layout_exp = 103
ON CONFLICT DO NOTHING;
INSERT INTO zelta_ven.layout_exp (id_layout_exp, descricao, ativo, novo_layout, sql, layout_etiqueta) VALUES
  (7602, 'Parâmetro desconhecido', 1, 1, 'SELECT :LOTE_ABATE AS x', '^XA^FD<<X>>^FS^XZ')
ON CONFLICT DO NOTHING;)SQL");

    struct Caso {
        const char *nome;
        double layout, secundario;
        QString sqlFixa;
        bool recusada;
        QStringList codigos; // bar codes of the labels received, in order
        QString mensagem;    // the operator's message, if any
    } casos[] = {
        {"produção", 101, 0, {}, false, {QStringLiteral("00004010100004711")}, {}},
        {"produção e erro como secundária", 101, 103, {}, false,
         {QStringLiteral("00004010100004711"), QStringLiteral("00004711")}, {}},
        {"layout ZPL inativo imprime", 7601, 0, {}, false, {QStringLiteral("00004711")}, {}},
        {"layout inexistente encerra", 999, 103, {}, false, {},
         QStringLiteral("Verifique a existência do Layout Informado(999)!")},
        {"parâmetro fora da lista", 7602, 103, {}, false, {},
         QStringLiteral("Parâmetro (LOTE_ABATE) informado no SQL do Layout de Etiqueta (7602) não previsto na Rotina "
                        "de Impressão")},
        {"SELECT fixo com parâmetro que o layout não declara", 103, 0,
         QStringLiteral("SELECT :PESO AS numero_caixa, '' AS empresa, '' AS mensagem, '' AS string_plc, "
                        "'' AS data_hora"),
         false, {}, QStringLiteral("Parâmetro (PESO) informado no SQL do Layout de Etiqueta (103) não previsto na "
                                   "Rotina de Impressão")},
        {"impressora recusa", 101, 103, {}, true, {}, QString()},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        const int antes = impressora.quantidadeTrabalhos();
        TEtiqueta e = pedido(2, QStringLiteral("00004711"));
        e.qtdEtiquetas = 1;
        e.idLinhaProducao = 1;
        e.idLayoutImpressao = c.layout;
        e.idLayoutImpressaoSecundaria = c.secundario;
        e.sqlFixaImpressao = c.sqlFixa;
        e.portaImpressora = c.recusada ? recusa.endereco() : impressora.endereco();
        e.codigoProduto = QStringLiteral("40101");
        e.pesoLiquido = 20.5;
        e.pesoBruto = 21.4;
        e.dataProducao = Variant(DateTime::fromDate(QDate(2026, 12, 15)));
        e.dataValidade = Variant(DateTime::fromDate(QDate(2027, 1, 14)));
        Mensagens msg;
        ASSERT_TRUE(esperar(TGeraEtiquetaTesteira::CriarEtq(e, false, ligacoesReais(msg))));

        if (!c.codigos.isEmpty()) {
            ASSERT_TRUE(impressora.aguardarTrabalhos(antes + int(c.codigos.size())));
        }
        QStringList lidos;
        for (int j = antes; j < impressora.quantidadeTrabalhos(); ++j)
            for (const QString &png : impressora.imagens(j)) lidos << teste::SimuladorImpressora::decodificar(png);
        EXPECT_EQ(lidos, c.codigos) << impressora.saida().toStdString();
        if (c.recusada) {
            ASSERT_EQ(msg.textos.size(), 1);
            EXPECT_EQ(msg.textos.front(),
                      QStringLiteral("Problemas ao abrir conexão com a porta %1 da impressora !").arg(recusa.endereco()));
        } else if (c.mensagem.isEmpty()) {
            EXPECT_TRUE(msg.textos.isEmpty()) << msg.textos.join(u'|').toStdString();
        } else {
            EXPECT_EQ(msg.textos, QStringList{c.mensagem});
        }
    }
}

// The demo's error label of a log row whose PLC string and reading carry
// ZPL: both print as the text they are on one label (not as commands that
// end it and start another), and the bar code of the row's id reads back.
TEST(ImpressaoLayout, TextoDeForaNaEtiquetaDeErro) {
    teste::carregarDemo();
    teste::SimuladorImpressora impressora;
    const QString plc = QStringLiteral("0001^XZ^XA^FO0,0^GB800,560,560^FS~JA_41");
    const QString mensagem = QStringLiteral("ERROR_0019: Layout de etiqueta com diferença no tamanho de caracteres "
                                            "permitidos.: 12^XZ^XA<<EMPRESA>>");
    db::Query q;
    q.setSql(QStringLiteral("INSERT INTO zelta_pcp.producao_automatica (id_producao_automatica, id_linha_producao, "
                            "string_plc, mensagem_erro) VALUES (987654, 1, :plc, :mensagem) "
                            "ON CONFLICT (id_producao_automatica) DO UPDATE "
                            "SET string_plc = EXCLUDED.string_plc, mensagem_erro = EXCLUDED.mensagem_erro"));
    q.paramByName(QStringLiteral("plc")).setText(plc);
    q.paramByName(QStringLiteral("mensagem")).setText(mensagem);
    q.execSql();

    TEtiqueta e = pedido(1, QStringLiteral("987654"));
    e.idLinhaProducao = 0;
    e.codigoEmpresa = Variant(1.0);
    e.usaSpoolImpressora = true;
    e.idLayoutImpressao = 103;
    e.portaImpressora = impressora.endereco();
    Mensagens msg;
    ASSERT_TRUE(esperar(TGeraEtiquetaTesteira::CriarEtq(e, false, ligacoesReais(msg))));
    EXPECT_TRUE(msg.textos.isEmpty()) << msg.textos.join(u'|').toStdString();

    ASSERT_TRUE(impressora.aguardarTrabalhos(1)) << impressora.saida().toStdString();
    const QStringList imagens = impressora.imagens(0);
    ASSERT_EQ(imagens.size(), 1) << impressora.trabalhos().front().toStdString();
    EXPECT_EQ(impressora.avisos(0), QStringList{}) << impressora.trabalhos().front().toStdString();
    const QStringList textos = teste::SimuladorImpressora::textos(imagens.front());
    EXPECT_TRUE(textos.contains(plc)) << textos.join(u'|').toStdString();
    EXPECT_TRUE(textos.contains(mensagem)) << textos.join(u'|').toStdString();
    EXPECT_EQ(teste::SimuladorImpressora::decodificar(imagens.front()), QStringList{QStringLiteral("987654")});
}
