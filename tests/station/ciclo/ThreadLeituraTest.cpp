// The automation run on a PLC line: the real PLC simulator (node-opcua), the
// OPC library loaded at run time, and a database of its own with the demo
// plant.
#include "OpcTestSupport.h"
#include "core/Erro.h"
#include "core/FormatSettings.h"
#include "db/Query.h"
#include "station/ciclo/EntradaPlc.h"
#include "station/montagem/MontagemExecucao.h"
#include "station/core/CodigosErro.h"
#include "station/core/ConsultasJanela.h"
#include "support/BancoTeste.h"
#include "support/Espera.h"
#include "support/EtapasDeTeste.h"
#include "support/SqlTeste.h"
#include "support/TextoGtest.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <iostream>
#include <mutex>

using namespace zelta;
using namespace zelta::estacao;
using opctest::PlcSim;

namespace {


using teste::valor;

double ultimoLog() { return valor(QStringLiteral("SELECT coalesce(max(id_producao_automatica), 0) FROM zelta_pcp.producao_automatica")).toDouble(); }

Registro linha(int id) {
    db::Query q;
    q.setSql(QStringLiteral("SELECT * FROM zelta_pcp.linha_producao WHERE id_linha_producao = :id"));
    q.paramByName(QStringLiteral("id")).setInteger(id);
    q.open();
    return LerRegistros(q).front();
}

struct LinhaLog {
    Variant linha, preEtiqueta, loteEntrada, stringPlc, mensagem;
};

std::vector<LinhaLog> logDepois(double id) {
    db::Query q;
    q.setSql(QStringLiteral("SELECT id_linha_producao, id_pre_etiqueta, id_lote_entrada, string_plc, mensagem_erro "
                            "FROM zelta_pcp.producao_automatica WHERE id_producao_automatica > :id "
                            "ORDER BY id_producao_automatica"));
    q.paramByName(QStringLiteral("id")).setFloat(id);
    q.open();
    std::vector<LinhaLog> r;
    for (; !q.eof(); q.next())
        r.push_back({q.field(0).value(), q.field(1).value(), q.field(2).value(), q.field(3).value(), q.field(4).value()});
    return r;
}

// The log row is among the rows the window's grid shows for that line today.
bool naGradeDaLinha(double idLog, int linha) {
    db::Query q;
    q.setSql(QString::fromUtf8(sql::MainTable));
    q.paramByName(QStringLiteral("data_criacao")).setDateTime(DateTime::fromDate(DateTime::now().date()));
    q.paramByName(QStringLiteral("id_linha_producao")).setInteger(linha);
    q.open();
    for (; !q.eof(); q.next())
        if (q.fieldByName(QStringLiteral("ID_PRODUCAO_AUTOMATICA")).value().toDouble() == idLog) return true;
    return false;
}

// Keeps the event loop turning (the run's handshake writes and hooks are
// posted to this thread) until the condition holds; rows the run commits
// come with no event here, so the condition is also looked at on a short
// step.
bool esperar(const std::function<bool()> &condicao, int ms = 15000) {
    return teste::esperarAte(condicao, std::chrono::milliseconds(ms));
}

// Waits for a line of the simulator's output, turning the event loop.
bool clpDisse(PlcSim *sim, const std::string &texto) {
    return esperar([&] { return !sim->waitFor(texto, std::chrono::milliseconds(20)).empty(); });
}

// Stages that hold the box at its order until released, or raise there.
class EtapaControlada : public teste::EtapasQueAceitam {
public:
    Resultado<OrdemProduto> OrdemEProduto(const QString &, const PreEtiquetaCaixa &, const ProcessoCaixa &,
                                          ContextoCiclo &) override {
        std::unique_lock l(m);
        dentro = true;
        ++entradas;
        cv.notify_all();
        cv.wait(l, [this] { return liberar; });
        if (!erro.isEmpty()) throw Erro(erro);
        return {};
    }
    void soltar() {
        std::lock_guard l(m);
        liberar = true;
        cv.notify_all();
    }
    bool entrou() {
        std::lock_guard l(m);
        return dentro;
    }
    // Waits without turning the event loop: what the run posts to the main
    // thread stays unwritten meanwhile.
    bool entrouSemEventos() {
        std::unique_lock l(m);
        return cv.wait_for(l, std::chrono::seconds(15), [this] { return dentro; });
    }
    int vezes() {
        std::lock_guard l(m);
        return entradas;
    }
    std::mutex m;
    std::condition_variable cv;
    bool dentro = false, liberar = false;
    int entradas = 0;
    QString erro;
};

class ThreadLeituraTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        setDecimalSeparator(u',');
        teste::carregarDemo();
        teste::concederLinhasDoOperador();
        sim = new PlcSim({"--data-type", "String"});
        apontarServidor(QString::fromStdString(sim->endpoint()));
    }
    static void TearDownTestSuite() {
        delete sim;
        sim = nullptr;
    }

    static void apontarServidor(const QString &servidor) {
        db::Query q;
        q.setSql(QStringLiteral("UPDATE zelta_pcp.parametro_balanca SET plc_tag_server = :s WHERE estacao = 'ESTACAO-DEMO'"));
        q.paramByName(QStringLiteral("s")).setText(servidor);
        q.execSql();
    }

    std::shared_ptr<TThreadLeitura> novaExecucao(std::shared_ptr<EtapasCaixa> etapas = {}, QString pasta = QStringLiteral(ZELTA_PASTA_OPC)) {
        ContextoExecucao c;
        c.linha = linha(1);
        c.nomeEstacao = QStringLiteral("ESTACAO-DEMO");
        c.pastaBibliotecaOpc = pasta;
        c.campos = campos;
        c.advertencia = [this](const QString &t) { advertencias << t; };
        c.pararProcesso = [this] { ++paradas; };
        c.atualizar = [this] { ++atualizacoes; };
        c.progresso = [](const QString &) {};
        auto t = MontarThreadLeitura(c, std::move(etapas));
        t->aoFinalizar = [this](ExecucaoAutomacao *) { ++finais; };
        execucoes.push_back(t);
        return t;
    }

    // A test that failed half-way leaves no run behind to touch the next
    // test's fixture.
    void TearDown() override {
        // A failure says why: what the PLC saw and did, and how each run's
        // link stood, before the runs are stopped.
        if (HasFailure()) {
            if (!saidaAnterior.empty()) std::cerr << "--- simulador do CLP anterior ---\n" << saidaAnterior;
            std::cerr << "--- simulador do CLP ---\n" << sim->log() << "--- ligações ---\n";
            for (auto &t : execucoes)
                std::cerr << (t->Terminada() ? "terminada: " : "em execução: ")
                          << (t->link() ? t->link()->Diagnostico().toStdString() : std::string("sem ligação")) << "\n";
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

    // Stops a run as the window does and waits for its end.
    void parar(const std::shared_ptr<TThreadLeitura> &t) {
        const int antes = finais;
        t->EscreverConfirmacao(QStringLiteral("0"));
        if (!t->Terminada()) {
            t->DesconectarThread();
            t->Terminar();
        }
        if (t->Iniciada()) {
            ASSERT_TRUE(esperar([&] { return finais > antes; }));
        }
    }

    // The PLC's server is killed while the box held at its order is in the
    // run's hands; the box is let go, so the words that end it go to the
    // dead server, and a new server comes up on the same port.
    bool clpMorreComCaixaEmCurso(EtapaControlada &etapa) {
        const std::string porta = std::to_string(sim->port());
        sim->kill();
        const int vistas = atualizacoes;
        etapa.soltar();
        // The box's refresh comes right after its "ready" is posted.
        if (!esperar([&] { return atualizacoes > vistas; })) return false;
        QCoreApplication::processEvents();
        saidaAnterior = sim->log();
        delete sim;
        sim = new PlcSim({"--data-type", "String", "--port", porta});
        return true;
    }

    static PlcSim *sim;
    // The output of a simulator a test replaced, for the diagnostics.
    static inline std::string saidaAnterior;
    std::shared_ptr<CamposCompartilhados> campos = std::make_shared<CamposCompartilhados>();
    QStringList advertencias;
    int paradas = 0, finais = 0;
    // The log refresh is asked from the run's thread (the window posts it on).
    std::atomic<int> atualizacoes{0};
    std::vector<std::shared_ptr<TThreadLeitura>> execucoes;
};
PlcSim *ThreadLeituraTest::sim = nullptr;

// Runs first: the library, once loaded, stays loaded for the process.
TEST_F(ThreadLeituraTest, SemArquivoDaBiblioteca) {
    // ERROR_9994 with the line, then no connection.
    {
        QTemporaryDir vazia;
        const double antes = ultimoLog();
        auto t = novaExecucao({}, vazia.path());
        EXPECT_TRUE(t->ConfiguracaoFalhou());
        EXPECT_TRUE(campos->vErroThread);
        const auto linhas = logDepois(antes);
        ASSERT_EQ(linhas.size(), 1u);
        EXPECT_EQ(linhas[0].mensagem.toString(), MensagemErro(9994));
        EXPECT_EQ(linhas[0].linha.toDouble(), 1.0);
        EXPECT_EQ(advertencias, QStringList{MensagemErro(9995)});
        // Stopping a run whose library never loaded raises nothing.
        EXPECT_NO_THROW(parar(t));
    }
}

TEST_F(ThreadLeituraTest, CaixasComErroCodificado) {
    // Pre-label 1000000002 already has its entry; line 2 is switched off;
    // 1000000399 is a sample never collected.
    teste::executarScript(QStringLiteral(R"SQL(
INSERT INTO zelta_pcp.producao_automatica (id_producao_automatica, id_linha_producao, id_pre_etiqueta,
       id_lote_entrada, string_plc, mensagem_erro)
VALUES (nextval('zelta_pcp.sq_producao_automatica'), 1, 1000000002, 777, 'x', 'Gerado Lote Entrada');
UPDATE zelta_pcp.linha_producao SET ativa = 0 WHERE id_linha_producao = 2;
)SQL"));
    // linha: the row's line (the box's; the run's, 1, when the box has none)
    // and the line whose log grid shows it.
    struct Caso {
        const char *plc;
        int erro;
        bool comPreEtiqueta;
        int linha;
    } casos[] = {
        {"000000000000000000000%00%99030g", 1, false, 1},
        {"000040101199999999901%05%21400g", 4, false, 1},
        {"000040101100000000201%05%21400g", 5, true, 1},
        {"000040101200000000101%05%21400g", 14, true, 2},
        {"000040101100000039901%05%21400g", 18, true, 1},
        {"000040101100000000301%05%0g", 2, true, 1},
        {"000040101100000000301%00%21400g", 10, true, 1},
        {"00004A101100000000301%05%21400g", 1, false, 1},
        {"0000401011000X0000301%05%21400g", 1, false, 1},
        {"000040101000000000001%05%21400g", 1, false, 1},
        {"000040101100000000301%0A%21400g", 10, true, 1},
        {"000040101100000000301%05%21A00g", 2, true, 1},
    };
    auto t = novaExecucao();
    ASSERT_FALSE(t->ConfiguracaoFalhou()) << t->vERRO().toStdString();
    t->Iniciar();
    for (const Caso &c : casos) {
        const double antes = ultimoLog();
        sim->send(c.plc);
        ASSERT_TRUE(esperar([&] { return ultimoLog() > antes; })) << c.plc;
        const auto linhas = logDepois(antes);
        ASSERT_EQ(linhas.size(), 1u) << c.plc;
        EXPECT_EQ(linhas[0].mensagem.toString(), MensagemErro(c.erro)) << c.plc;
        EXPECT_EQ(linhas[0].stringPlc.toString(), QString::fromLatin1(c.plc));
        EXPECT_EQ(linhas[0].preEtiqueta.isNull(), !c.comPreEtiqueta) << c.plc;
        EXPECT_TRUE(linhas[0].loteEntrada.isNull());
        EXPECT_EQ(linhas[0].linha.toDouble(), double(c.linha)) << c.plc;
        EXPECT_TRUE(naGradeDaLinha(ultimoLog(), c.linha)) << c.plc;
        // The PLC hears "busy" then "ready" for every box.
        EXPECT_TRUE(clpDisse(sim, "estação confirmou")) << c.plc;
    }
    EXPECT_FALSE(t->Terminada());
    EXPECT_FALSE(campos->vErroThread);
    parar(t);
    teste::executarScript(QStringLiteral("UPDATE zelta_pcp.linha_producao SET ativa = 1 WHERE id_linha_producao = 2"));
}

TEST_F(ThreadLeituraTest, CaixaValidaSegueSemLinhaDeErro) {
    auto t = novaExecucao();
    t->Iniciar();
    const double antes = ultimoLog();
    sim->send("000040101100000000401%05%21400g");
    ASSERT_TRUE(clpDisse(sim, "estação confirmou"));
    // The steps after the line checks are not plugged in: nothing is recorded.
    sim->send("000000000000000000000%00%99030g");
    ASSERT_TRUE(esperar([&] { return ultimoLog() > antes; }));
    const auto linhas = logDepois(antes);
    ASSERT_EQ(linhas.size(), 1u);
    EXPECT_EQ(linhas[0].mensagem.toString(), MensagemErro(1));
    parar(t);
}

// Boxes back to back: the PLC lowers and raises its identifier faster than
// its server reports, yet every box is taken once, with its own data.
TEST_F(ThreadLeituraTest, CaixasEmSequenciaUmaVezCada) {
    auto t = novaExecucao();
    t->Iniciar();
    const double antes = ultimoLog();
    QStringList enviadas;
    for (int n = 11; n <= 40; ++n) {
        const QString plc = QStringLiteral("000040101") + QString::number(1000000000 + n) + QStringLiteral("01%05%0g");
        enviadas << plc;
        sim->send(plc.toStdString());
    }
    // A last box after them: the run takes boxes in order, so once its row is
    // there every row the 30 could give (a box taken twice included) is too.
    const QString ultima = QStringLiteral("000040101") + QString::number(1000000041) + QStringLiteral("01%05%0g");
    sim->send(ultima.toStdString());
    ASSERT_TRUE(esperar([&] {
        const auto linhas = logDepois(antes);
        return !linhas.empty() && linhas.back().stringPlc.toString() == ultima;
    }, 30000));
    QStringList gravadas;
    for (const auto &l : logDepois(antes)) {
        gravadas << l.stringPlc.toString();
        EXPECT_EQ(l.mensagem.toString(), MensagemErro(2));
    }
    ASSERT_FALSE(gravadas.isEmpty());
    gravadas.removeLast();
    EXPECT_EQ(gravadas, enviadas);
    parar(t);
}

// The main thread held up past the PLC's lowering pause (a long refresh, a
// loaded machine): the box's "busy" and "ready" wait in its queue, the PLC
// keeps the identifier up on the same box, and the run must not take that
// raise for a new box (ERROR_0005, then its handshake answering the PLC's
// next box, which was lost). Each box is recorded once, none is lost.
TEST_F(ThreadLeituraTest, ThreadPrincipalAtrasadaNaoRepeteNemPerdeCaixa) {
    auto t = novaExecucao();
    t->Iniciar();
    ASSERT_TRUE(clpDisse(sim, "confirmação = \"1\""));
    sim->skipOutput();
    const double antes = ultimoLog();
    QStringList enviadas;
    for (int n = 51; n <= 53; ++n) {
        enviadas << QStringLiteral("000040101") + QString::number(1000000000 + n) + QStringLiteral("01%05%0g");
        sim->send(enviadas.back().toStdString());
    }
    // This thread does not turn its event loop while it waits here: the
    // run's posted words wait. Three times the lowering pause passes.
    EXPECT_EQ(sim->waitFor("estação ocupada", std::chrono::milliseconds(3 * EntradaPlc::kEsperaBaixaMs)), "");
    ASSERT_TRUE(esperar([&] {
        const auto linhas = logDepois(antes);
        return !linhas.empty() && linhas.back().stringPlc.toString() == enviadas.back();
    }, 30000));
    QStringList gravadas;
    for (const auto &l : logDepois(antes)) {
        gravadas << l.stringPlc.toString();
        EXPECT_EQ(l.mensagem.toString(), MensagemErro(2)) << l.stringPlc.toString().toStdString();
    }
    EXPECT_EQ(gravadas, enviadas);
    parar(t);
}

// The identifier raised with every data item empty: no box, no error; the
// station waits for the PLC again and takes the next box.
TEST_F(ThreadLeituraTest, IdentificadorSemDadosNaoEncerraAExecucao) {
    auto t = novaExecucao();
    t->Iniciar();
    auto &entrada = dynamic_cast<EntradaPlc &>(t->entrada());
    const double antes = ultimoLog();
    for (int i = 0; i <= LinkPlc::kQtdeTagLeitura; ++i) sim->send("!set " + std::to_string(i));
    sim->send("!set ident 1");
    ASSERT_TRUE(esperar([&] { return entrada.LeiturasVazias() > 0; }));
    sim->send("!set ident 0");
    sim->send("000040101199999999901%05%21400g");
    ASSERT_TRUE(esperar([&] { return ultimoLog() > antes; }));
    const auto linhas = logDepois(antes);
    ASSERT_EQ(linhas.size(), 1u);
    EXPECT_EQ(linhas[0].mensagem.toString(), MensagemErro(4));
    EXPECT_FALSE(t->Terminada());
    EXPECT_EQ(finais, 0);
    parar(t);
}

TEST_F(ThreadLeituraTest, ItemDeDadosQueNaoENumero) {
    auto t = novaExecucao();
    t->Iniciar();
    const double antes = ultimoLog();
    sim->send("!set 0 A");
    sim->send("!set ident 1");
    ASSERT_TRUE(esperar([&] { return ultimoLog() > antes; }));
    sim->send("!set ident 0");
    const auto linhas = logDepois(antes);
    ASSERT_GE(linhas.size(), 1u);
    EXPECT_EQ(linhas[0].mensagem.toString(), MensagemErro(9997));
    EXPECT_FALSE(t->Terminada());
    parar(t);
    sim->send("!set 0");
}

TEST_F(ThreadLeituraTest, ErroInesperadoEncerraAExecucao) {
    auto etapa = std::make_shared<EtapaControlada>();
    etapa->erro = QStringLiteral("falha de teste");
    etapa->soltar();
    auto t = novaExecucao(etapa);
    t->Iniciar();
    const double antes = ultimoLog();
    sim->send("000040101100000000501%05%21400g");
    ASSERT_TRUE(esperar([&] { return finais == 1; }));
    EXPECT_TRUE(t->Terminada());
    EXPECT_TRUE(campos->vErroThread);
    const auto linhas = logDepois(antes);
    ASSERT_EQ(linhas.size(), 1u);
    EXPECT_EQ(linhas[0].mensagem.toString(), MensagemErro(9999) + QStringLiteral(": falha de teste"));
    EXPECT_EQ(linhas[0].preEtiqueta.toDouble(), 1000000005.0);
    EXPECT_EQ(CorDaMensagem(linhas[0].mensagem.toString()), CorLinha::ErroGeral);
    // Its end was reported already: stopping it and waiting returns at
    // once, with no time given to wait for an end that will not come again.
    EXPECT_TRUE(t->Finalizada());
    EXPECT_TRUE(t->PararEAguardar(std::chrono::milliseconds(0)));
    EXPECT_EQ(finais, 1);
}

TEST_F(ThreadLeituraTest, PararEAguardarUmaExecucaoEmCurso) {
    auto t = novaExecucao();
    EXPECT_TRUE(t->PararEAguardar(std::chrono::milliseconds(0))); // never started: nothing to wait for
    t->Iniciar();
    ASSERT_TRUE(clpDisse(sim, "confirmação = \"1\""));
    EXPECT_FALSE(t->Finalizada());
    EXPECT_TRUE(t->PararEAguardar(std::chrono::seconds(15)));
    EXPECT_TRUE(t->Finalizada());
    EXPECT_EQ(finais, 1);
}

TEST_F(ThreadLeituraTest, ReinicioNaoMexeNaExecucaoNova) {
    auto etapa = std::make_shared<EtapaControlada>();
    auto velha = novaExecucao(etapa);
    velha->Iniciar();
    sim->send("000040101100000000601%05%21400g");
    ASSERT_TRUE(esperar([&] { return etapa->entrou(); }));
    // The 25-minute restart: the old run is told to stop in the middle of a
    // box and a new one starts.
    velha->EscreverConfirmacao(QStringLiteral("0"));
    velha->DesconectarThread();
    velha->Terminar();
    finais = 0;
    auto nova = novaExecucao();
    nova->Iniciar();
    etapa->soltar();
    ASSERT_TRUE(esperar([&] { return finais == 1; })); // the old one ended
    EXPECT_TRUE(velha->Terminada());
    EXPECT_FALSE(nova->Terminada());
    EXPECT_TRUE(nova->link()->Conectado());
    // The new run still takes boxes.
    const double antes = ultimoLog();
    sim->send("000000000000000000000%00%99030g");
    ASSERT_TRUE(esperar([&] { return ultimoLog() > antes; }));
    parar(nova);
}

TEST_F(ThreadLeituraTest, ClpReiniciadoNoMeioDaExecucao) {
    auto etapa = std::make_shared<EtapaControlada>();
    auto t = novaExecucao(etapa);
    t->Iniciar();
    // Lines left by earlier tests' boxes must not answer for this one's.
    sim->skipOutput();
    double antes = ultimoLog();
    sim->send("000000000000000000000%00%99030g");
    ASSERT_TRUE(esperar([&] { return ultimoLog() > antes; }));
    ASSERT_TRUE(clpDisse(sim, "estação confirmou"));
    // The PLC's server goes down and comes back on the same port: the run
    // goes on by itself, without a new start.
    sim->send("!restart");
    ASSERT_TRUE(clpDisse(sim, "pronto "));
    antes = ultimoLog();
    sim->send("000040101199999999901%05%21400g");
    ASSERT_TRUE(esperar([&] { return ultimoLog() > antes; }, 30000));
    auto linhas = logDepois(antes);
    ASSERT_EQ(linhas.size(), 1u);
    EXPECT_EQ(linhas[0].mensagem.toString(), MensagemErro(4));

    // The server dies while the station is busy with a box, so the "ready"
    // that ends it cannot get through. A new server on the same port knows
    // nothing of that box and hands over the next only after hearing
    // "ready": the station says it again once the link is back.
    sim->send("000040101100000000601%05%21400g");
    ASSERT_TRUE(esperar([&] { return etapa->entrou(); }));
    ASSERT_TRUE(clpMorreComCaixaEmCurso(*etapa));
    antes = ultimoLog();
    sim->send("000040101199999999901%05%21400g");
    ASSERT_TRUE(esperar([&] { return ultimoLog() > antes; }, 30000));
    linhas = logDepois(antes);
    ASSERT_EQ(linhas.size(), 1u);
    EXPECT_EQ(linhas[0].mensagem.toString(), MensagemErro(4));
    EXPECT_FALSE(t->Terminada());
    EXPECT_FALSE(campos->vErroThread);
    parar(t);
}

TEST_F(ThreadLeituraTest, CaixaCujoOcupadoSePerdeuNaoELidaDeNovo) {
    // The PLC's server dies right after handing a box over, before the
    // station's "busy" reaches it, and comes back still holding that box
    // up (its "busy" never came). The station has done the box: it says
    // "busy" and "ready" for it again instead of taking it as a new one.
    auto etapa = std::make_shared<EtapaControlada>();
    auto t = novaExecucao(etapa);
    sim->skipOutput();
    t->Iniciar();
    ASSERT_TRUE(clpDisse(sim, "confirmação = \"1\""));
    const std::string caixa = "000040101100000000601%05%21400g";
    sim->send(caixa);
    ASSERT_TRUE(etapa->entrouSemEventos());
    ASSERT_TRUE(clpMorreComCaixaEmCurso(*etapa));
    sim->send(caixa);
    ASSERT_TRUE(clpDisse(sim, "caixa 1: estação confirmou"));
    EXPECT_EQ(etapa->vezes(), 1);
    // A new box after it is read as usual.
    const double antes = ultimoLog();
    sim->send("000040101199999999901%05%21400g");
    ASSERT_TRUE(esperar([&] { return ultimoLog() > antes; }, 30000));
    EXPECT_EQ(logDepois(antes).size(), 1u);
    EXPECT_EQ(etapa->vezes(), 1);
    parar(t);
}

TEST_F(ThreadLeituraTest, PararEscreveZeroELiberaOsItens) {
    auto t = novaExecucao();
    t->Iniciar();
    ASSERT_TRUE(clpDisse(sim, "confirmação = \"1\""));
    ASSERT_EQ(t->link()->ItensAdicionados(), 34);
    parar(t);
    EXPECT_TRUE(clpDisse(sim, "confirmação = \"0\""));
    EXPECT_FALSE(t->link()->Conectado());
    EXPECT_EQ(t->link()->ItensAdicionados(), 0);
}

TEST_F(ThreadLeituraTest, FalhasDaConfiguracao) {
    // No server name: the warning, the window stopped, no row.
    apontarServidor(QString());
    {
        const double antes = ultimoLog();
        campos->vErroThread = false;
        auto t = novaExecucao();
        EXPECT_EQ(advertencias, QStringList{MensagemErro(9995)});
        EXPECT_EQ(paradas, 1);
        EXPECT_TRUE(campos->vErroThread);
        EXPECT_TRUE(logDepois(antes).empty());
        // Started all the same (the window's start clears the flag): it ends
        // at once and the window goes back to stopped.
        campos->vErroThread = false;
        t->Iniciar();
        ASSERT_TRUE(esperar([&] { return finais == 1; }));
        EXPECT_TRUE(campos->vErroThread);
    }
    apontarServidor(QString::fromStdString(sim->endpoint()));
    // A data name the server does not know: one ERROR_9996 row per item.
    teste::executarScript(QStringLiteral("UPDATE zelta_pcp.parametro_balanca SET plc_tag_read_item1 = 'ns=1;s=Nao.Existe' WHERE estacao = 'ESTACAO-DEMO'"));
    {
        const double antes = ultimoLog();
        auto t = novaExecucao();
        const auto linhas = logDepois(antes);
        ASSERT_EQ(linhas.size(), 32u);
        for (const auto &l : linhas) {
            EXPECT_EQ(l.mensagem.toString(), MensagemErro(9996));
            EXPECT_EQ(l.linha.toDouble(), 0.0);
            EXPECT_TRUE(l.preEtiqueta.isNull());
        }
        // The 32 refused, confirmation and identifier added.
        EXPECT_EQ(t->link()->ItensAdicionados(), 2);
        parar(t);
    }
    teste::executarScript(QStringLiteral("UPDATE zelta_pcp.parametro_balanca SET plc_tag_read_item1 = 'ns=1;s=Esteira.Dados' WHERE estacao = 'ESTACAO-DEMO'"));
}

} // namespace
