// The run while its database goes away: a private PostgreSQL cluster
// stopped or restarted ("pg_ctl ... -m fast", as a plant's IT would) under
// the real run and the real steps, on a PLC line (the PLC simulator) and on
// a reader-and-scale line (pseudo-terminals). And the PLC's server itself
// restarted under an idle line.
#include "ApoioExecucao.h"
#include "OpcTestSupport.h"
#include "Simuladores.h"
#include "core/FormatSettings.h"
#include "db/Query.h"
#include "labels/fio/GeraEtiquetaTesteira.h"
#include "station/ciclo/EntradaLeitor.h"
#include "station/ciclo/RegistroLog.h"
#include "station/ciclo/RelogioQueAvisa.h"
#include "station/core/ConsultasJanela.h"
#include "station/etapas/EtapasEstacao.h"
#include "station/montagem/MontagemExecucao.h"
#include "support/Espera.h"
#include "support/EtiquetaSemImpressao.h"
#include "support/PostgresPrivado.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <condition_variable>
#include <iostream>
#include <mutex>

using namespace zelta;
using namespace zelta::estacao;
using opctest::PlcSim;

namespace {

teste::PostgresPrivado *g_pg = nullptr;

teste::PostgresPrivado &pg() {
    if (!g_pg->noAr()) g_pg->iniciar(); // a failed test left it down
    return *g_pg;
}

using teste::caixaPlc;
using teste::contextoDaLinha;
using teste::entradasDa;
using teste::linhasNoLog;
using teste::Retencao;
using teste::sucessosNoLog;

class RecuperacaoBanco : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        setDecimalSeparator(u',');
        sim = new PlcSim({"--data-type", "String"});
        teste::apontarClpDemo(sim->endpoint());
    }
    static void TearDownTestSuite() {
        delete sim;
        sim = nullptr;
    }

    std::shared_ptr<TThreadLeitura> novaExecucao(std::shared_ptr<Retencao> retencao = {}, CriadorEtiqueta criar = {}) {
        ContextoExecucao c = contextoDaLinha(1);
        c.pastaBibliotecaOpc = QStringLiteral(ZELTA_PASTA_OPC);
        c.campos = std::make_shared<CamposCompartilhados>();
        // Called on the run's thread (the window posts it on).
        c.progresso = [this](const QString &t) {
            std::lock_guard l(m);
            textos << t;
        };
        std::shared_ptr<EtapasCaixa> etapas = retencao;
        if (!etapas) etapas = EtapasComEtiquetas(criar ? criar : teste::EtiquetaSemImpressao());
        auto t = MontarThreadLeitura(c, std::move(etapas));
        t->aoFinalizar = [this](ExecucaoAutomacao *) { ++finais; };
        execucoes.push_back(t);
        return t;
    }

    void TearDown() override {
        if (HasFailure()) {
            std::cerr << "--- simulador do CLP ---\n" << sim->log() << "--- barra de status ---\n";
            std::lock_guard l(m);
            for (const QString &t : textos) std::cerr << t.toStdString() << "\n";
        }
        pg();
        if (HasFailure()) {
            std::cerr << "--- log ---\n";
            db::Query q;
            q.setSql(QStringLiteral("SELECT id_pre_etiqueta, mensagem_erro FROM zelta_pcp.producao_automatica ORDER BY 1"));
            q.open();
            for (; !q.eof(); q.next())
                std::cerr << q.field(0).asString().toStdString() << " " << q.field(1).asString().toStdString() << "\n";
        }
        for (auto &t : execucoes) {
            t->aoFinalizar = nullptr;
            if (!t->Terminada()) {
                t->DesconectarThread();
                t->Terminar();
            }
        }
        execucoes.clear();
        AguardarFimDasThreads(10'000);
        QCoreApplication::processEvents();
    }

    bool esperar(const std::function<bool()> &condicao, int ms = 20000) {
        return teste::esperarAte(condicao, std::chrono::milliseconds(ms));
    }
    bool clpDisse(const std::string &texto, int ms = 20000) {
        return esperar([&] { return !sim->waitFor(texto, std::chrono::milliseconds(20)).empty(); }, ms);
    }
    bool statusTeve(const QString &inicio) {
        std::lock_guard l(m);
        for (const QString &t : textos)
            if (t.startsWith(inicio)) return true;
        return false;
    }
    void parar(const std::shared_ptr<TThreadLeitura> &t) {
        const int antes = finais;
        t->EscreverConfirmacao(QStringLiteral("0"));
        t->DesconectarThread();
        t->Terminar();
        ASSERT_TRUE(esperar([&] { return finais > antes; }));
    }

    static PlcSim *sim;
    std::mutex m;
    QStringList textos;
    int finais = 0;
    std::vector<std::shared_ptr<TThreadLeitura>> execucoes;
};
PlcSim *RecuperacaoBanco::sim = nullptr;

const QString kFora = QStringLiteral("Banco de dados fora do ar; nova tentativa em ");
const QString kDeVolta = QStringLiteral("Banco de dados restabelecido");

TEST_F(RecuperacaoBanco, CaixaDuranteAQuedaGravadaUmaVezQuandoOBancoVolta) {
    auto retencao = std::make_shared<Retencao>(teste::EtiquetaSemImpressao());
    retencao->armar();
    auto t = novaExecucao(retencao);
    t->Iniciar();
    sim->skipOutput();
    const qint64 pre = 1000000001;
    sim->send(caixaPlc(pre));
    ASSERT_TRUE(esperar([&] { return retencao->entrou(); }));
    ASSERT_TRUE(clpDisse("estação ocupada"));
    // The server goes down while the box is in hand: the run waits for it,
    // says so, and the line gets no "ready" meanwhile.
    g_pg->parar();
    retencao->soltar();
    ASSERT_TRUE(esperar([&] { return statusTeve(kFora + QStringLiteral("0,5 s (tentativa 1)")); }));
    ASSERT_TRUE(esperar([&] { return statusTeve(kFora + QStringLiteral("1 s (tentativa 2)")); }));
    EXPECT_TRUE(sim->waitFor("estação confirmou", std::chrono::milliseconds(0)).empty());
    EXPECT_FALSE(t->Terminada());
    g_pg->iniciar();
    ASSERT_TRUE(clpDisse("estação confirmou"));
    EXPECT_TRUE(statusTeve(kDeVolta));
    EXPECT_EQ(linhasNoLog(pre), 1);
    EXPECT_EQ(sucessosNoLog(pre), 1);
    EXPECT_EQ(entradasDa(pre), 1);
    EXPECT_FALSE(t->Terminada());
    parar(t);
}

TEST_F(RecuperacaoBanco, ReinicioRapidoComCaixasPassando) {
    auto t = novaExecucao();
    t->Iniciar();
    // Boxes of the first product, one after another; the server restarts
    // while the third is in hand. Each box handed back has its one row and
    // its one entry, and the line goes on by itself.
    const std::vector<qint64> caixas{1000000004, 1000000007, 1000000010, 1000000013, 1000000016};
    for (size_t i = 0; i < caixas.size(); ++i) {
        sim->skipOutput();
        sim->send(caixaPlc(caixas[i]));
        if (i == 2) {
            ASSERT_TRUE(clpDisse("estação ocupada"));
            g_pg->reiniciar();
        }
        ASSERT_TRUE(clpDisse("estação confirmou")) << "caixa " << caixas[i];
    }
    for (qint64 pre : caixas) {
        EXPECT_EQ(linhasNoLog(pre), 1) << pre;
        EXPECT_EQ(sucessosNoLog(pre), 1) << pre;
        EXPECT_EQ(entradasDa(pre), 1) << pre;
    }
    EXPECT_FALSE(t->Terminada());
    parar(t);
}

TEST_F(RecuperacaoBanco, ParadaDuranteAEsperaEncerraENovaExecucaoFunciona) {
    auto retencao = std::make_shared<Retencao>(teste::EtiquetaSemImpressao());
    retencao->armar();
    auto t = novaExecucao(retencao);
    t->Iniciar();
    sim->skipOutput();
    const qint64 pre = 1000000019;
    sim->send(caixaPlc(pre));
    ASSERT_TRUE(esperar([&] { return retencao->entrou(); }));
    g_pg->parar();
    retencao->soltar();
    ASSERT_TRUE(esperar([&] { return statusTeve(kFora); }));
    // A stop ends the wait at once: the run does not sit out its back-off.
    parar(t);
    g_pg->iniciar();
    // The box was never handed back: it has nothing in the database.
    EXPECT_EQ(linhasNoLog(pre), 0);
    EXPECT_EQ(entradasDa(pre), 0);
    // A new start works on the database that came back.
    auto nova = novaExecucao();
    nova->Iniciar();
    sim->skipOutput();
    const qint64 outra = 1000000022;
    sim->send(caixaPlc(outra));
    // The new run's first "ready" confirms the abandoned box to the PLC: wait
    // for this box's own hand-over and then its confirmation.
    ASSERT_TRUE(clpDisse(caixaPlc(outra)));
    ASSERT_TRUE(clpDisse("estação confirmou"));
    EXPECT_EQ(sucessosNoLog(outra), 1);
    EXPECT_EQ(entradasDa(outra), 1);
    parar(nova);
}

// A label request that cannot start, whose error row is lost with the
// database, after the recording's commit: once the database is back the
// box counts as recorded (its entry and success row once, no second
// recording) and the line gets its "ready".
TEST_F(RecuperacaoBanco, PerdaDepoisDoCommitNaoGravaDeNovo) {
    std::mutex mc;
    std::condition_variable cv;
    bool naEtiqueta = false, servidorParado = false;
    int pedidos = 0;
    QStringList numeros;
    // The first request fails while the server goes down (its error row is
    // lost with it); the one made once the server is back prints.
    const CriadorEtiqueta etiquetaQueFalha = [&](const etiquetas::TEtiqueta &etq)
        -> std::shared_ptr<etiquetas::ExecucaoEtiquetas> {
        std::unique_lock l(mc);
        numeros << etq.numeroCaixa;
        if (++pedidos > 1) return teste::EtiquetaSemImpressao()(etq);
        naEtiqueta = true;
        cv.notify_all();
        cv.wait(l, [&] { return servidorParado; });
        throw std::runtime_error("impressora indisponível");
    };
    auto t = novaExecucao({}, etiquetaQueFalha);
    t->Iniciar();
    sim->skipOutput();
    const qint64 pre = 1000000028;
    sim->send(caixaPlc(pre));
    ASSERT_TRUE(esperar([&] {
        std::lock_guard l(mc);
        return naEtiqueta;
    }));
    g_pg->parar();
    {
        std::lock_guard l(mc);
        servidorParado = true;
    }
    cv.notify_all();
    ASSERT_TRUE(esperar([&] { return statusTeve(kFora); }));
    EXPECT_TRUE(sim->waitFor("estação confirmou", std::chrono::milliseconds(0)).empty());
    g_pg->iniciar();
    ASSERT_TRUE(clpDisse("estação confirmou"));
    EXPECT_TRUE(statusTeve(kDeVolta));
    EXPECT_EQ(entradasDa(pre), 1);
    // Run again, the box would have met its own entry and ended refused.
    EXPECT_EQ(linhasNoLog(pre), 1);
    EXPECT_EQ(sucessosNoLog(pre), 1);
    // Its label, kept from printing by the loss, was printed then, with the
    // box number the recording drew.
    {
        std::lock_guard l(mc);
        EXPECT_EQ(pedidos, 2);
        ASSERT_EQ(numeros.size(), 2);
        EXPECT_EQ(numeros[1], numeros[0]);
    }
    EXPECT_FALSE(t->Terminada());
    parar(t);
}

// The PLC's server restarted while the line waits for a box (a new process
// on the same port, holding nothing): the station says "ready" to it by
// itself, and the next box is taken with no operator's hand.
TEST_F(RecuperacaoBanco, ClpReiniciadoComALinhaOciosaRecebeACaixaSozinho) {
    sim->skipOutput();
    auto t = novaExecucao();
    t->Iniciar();
    ASSERT_TRUE(clpDisse("confirmação = \"1\""));
    const std::string porta = std::to_string(sim->port());
    sim->kill();
    delete sim;
    sim = new PlcSim({"--data-type", "String", "--port", porta});
    const qint64 pre = 1000000025;
    sim->send(caixaPlc(pre));
    // The reconnection's back-off comes first: a longer deadline.
    ASSERT_TRUE(clpDisse("estação confirmou", 60000));
    EXPECT_EQ(sucessosNoLog(pre), 1);
    EXPECT_EQ(entradasDa(pre), 1);
    EXPECT_FALSE(t->Terminada());
    parar(t);
}

QByteArray quadroEscala(double kg) {
    return "\x02S " + QByteArray::number(qRound64(kg * 1000)).rightJustified(6, '0') + "\x03";
}

// The reading of a pre-label of the demo's reader line (line 2).
QByteArray leituraLinha2(qint64 preEtiqueta) { return "\x02" "000040101" + QByteArray::number(preEtiqueta) + "01%05%\r\n"; }

void executarSql(const QString &texto, const QString &parametro = {}) {
    db::Query q;
    q.setSql(texto);
    if (!parametro.isNull()) q.paramByName(QStringLiteral("p")).setText(parametro);
    q.execSql();
}

// The demo's reader-and-scale line, its reader and scale on pseudo-terminals,
// the run with the real steps (labels not printed).
class RecuperacaoLeitor : public ::testing::Test {
protected:
    void SetUp() override {
        static QTemporaryDir pastaUsuario; // closed ports keep their settings in the user's folder
        qputenv("XDG_RUNTIME_DIR", pastaUsuario.path().toLocal8Bit());
        pg();
        ASSERT_TRUE(pasta.isValid());
        ASSERT_TRUE(leitor.criarLink(pasta.filePath(QStringLiteral("leitor"))));
        ASSERT_TRUE(balanca.criarLink(pasta.filePath(QStringLiteral("balanca"))));
        executarSql(QStringLiteral("UPDATE zelta_pcp.parametro_balanca SET porta_leitor = :p, posicoes_estab = 1, "
                                   "posicoes_peso = 3, tamanho_string = 6, numero_decimais = 3, "
                                   "terminal_sem_porta_serial = 0 WHERE estacao = 'ESTACAO-DEMO'"),
                    pasta.filePath(QStringLiteral("leitor")));
        executarSql(QStringLiteral("UPDATE zelta_pcp.parametro_balanca_item SET porta = :p, padrao = 1, "
                                   "tamanho_buffer = 8 WHERE id_parametro_balanca_item = 1"),
                    pasta.filePath(QStringLiteral("balanca")));
        executarSql(QStringLiteral("UPDATE zelta_pcp.parametro_balanca_item SET padrao = 0 "
                                   "WHERE id_parametro_balanca_item <> 1"));
        executarSql(QStringLiteral("UPDATE zelta_pcp.linha_producao SET timeout_pesagem = 1000 "
                                   "WHERE id_linha_producao = 2"));
        // The scale sends all along, as a loaded conveyor's does.
        QObject::connect(&escala, &QTimer::timeout, [this] { balanca.escrever(quadroEscala(12.345)); });
        escala.start(50);
    }

    void TearDown() override {
        escala.stop();
        if (HasFailure()) {
            std::cerr << "--- barra de status ---\n";
            std::lock_guard l(m);
            for (const QString &t : textos) std::cerr << t.toStdString() << "\n";
        }
        pg();
        if (execucao && !execucao->Terminada()) {
            execucao->DesconectarThread();
            execucao->Terminar();
        }
        AguardarFimDasThreads(10'000);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void iniciar() {
        ContextoExecucao c = contextoDaLinha(2);
        c.campos = campos;
        c.progresso = [this](const QString &t) {
            std::lock_guard l(m);
            textos << t;
        };
        execucao = MontarThreadLeitura(c, EtapasComEtiquetas(teste::EtiquetaSemImpressao()));
        dynamic_cast<EntradaLeitor &>(execucao->entrada()).definirRelogio(relogio);
        execucao->Iniciar();
    }

    bool statusTeve(const QString &inicio) {
        std::lock_guard l(m);
        for (const QString &t : textos)
            if (t.startsWith(inicio)) return true;
        return false;
    }

    // The run waits for a reading after `contagem` waits: what the reader
    // sends from now on is the next box's.
    bool aguardaLeitura(uint64_t contagem) {
        auto r = relogio;
        return teste::esperarComEventos([r, contagem] { return r->esperarLeituraApos(contagem, std::chrono::seconds(20)); });
    }

    QTemporaryDir pasta;
    simuladores::ParPty leitor, balanca;
    QTimer escala;
    std::shared_ptr<CamposCompartilhados> campos = std::make_shared<CamposCompartilhados>();
    std::shared_ptr<teste::RelogioQueAvisa> relogio = std::make_shared<teste::RelogioQueAvisa>();
    std::shared_ptr<TThreadLeitura> execucao;
    std::mutex m;
    QStringList textos;
};

// Boxes read and weighed one after another; the server restarts while one
// is on the scale, and is down when another is read (its pre-label is
// looked up while the database is away). Each box has its one outcome row
// and its one entry, and the line goes on by itself.
TEST_F(RecuperacaoLeitor, ReinicioEQuedaComCaixasPassando) {
    enum class Queda { nenhuma, reinicioNaPesagem, foraNaLeitura };
    const struct {
        qint64 preEtiqueta;
        Queda queda;
    } caixas[] = {
        {2000000201, Queda::nenhuma},
        {2000000203, Queda::reinicioNaPesagem},
        {2000000205, Queda::nenhuma},
        {2000000207, Queda::foraNaLeitura},
        {2000000209, Queda::nenhuma},
    };
    iniciar();
    uint64_t esperas = 0;
    for (const auto &c : caixas) {
        SCOPED_TRACE(c.preEtiqueta);
        ASSERT_TRUE(aguardaLeitura(esperas));
        if (c.queda == Queda::foraNaLeitura) g_pg->parar();
        leitor.escrever(leituraLinha2(c.preEtiqueta));
        if (c.queda == Queda::reinicioNaPesagem) {
            ASSERT_TRUE(teste::esperarAte([&] { return campos->pesagemAtiva.load(); }, std::chrono::seconds(10)));
            g_pg->reiniciar();
        }
        if (c.queda == Queda::foraNaLeitura) {
            ASSERT_TRUE(teste::esperarAte([&] { return statusTeve(kFora); }, std::chrono::seconds(10)));
            EXPECT_FALSE(execucao->Terminada());
            g_pg->iniciar();
            ASSERT_TRUE(teste::esperarAte([&] { return statusTeve(kDeVolta); }, std::chrono::seconds(20)));
        }
        ASSERT_TRUE(teste::esperarAte([&] { return linhasNoLog(c.preEtiqueta) > 0; }, std::chrono::seconds(20)));
        esperas = relogio->esperasDeLeitura();
    }
    // The last box's row is in: wait for the run to be back at the reader
    // before counting (a loss after a commit is settled by then).
    ASSERT_TRUE(aguardaLeitura(esperas));
    for (const auto &c : caixas) {
        EXPECT_EQ(linhasNoLog(c.preEtiqueta), 1) << c.preEtiqueta;
        EXPECT_EQ(sucessosNoLog(c.preEtiqueta), 1) << c.preEtiqueta;
        EXPECT_EQ(entradasDa(c.preEtiqueta), 1) << c.preEtiqueta;
    }
    EXPECT_FALSE(execucao->Terminada());
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    teste::PostgresPrivado servidor;
    g_pg = &servidor;
    servidor.carregarPlantaDemo();
    int rc = 0;
    {
        db::Database banco(QStringLiteral("Data_Base"));
        banco.setParams({QStringLiteral("SERVER NAME=") + servidor.conninfo()});
        rc = RUN_ALL_TESTS();
    }
    g_pg = nullptr;
    return rc;
}
