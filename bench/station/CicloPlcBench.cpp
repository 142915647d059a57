// The station on a PLC line against the PLC simulator: the CPU of a running
// station with no boxes, the station's own reaction (the identifier's change
// reaching the OPC library → the "busy" write leaving it), the end-to-end
// handshake as the PLC sees it (raise → "0"), and the boxes per second the
// cycle sustains without the label step, with the simulator's default
// publishing interval and with 10 ms.
//
// The database is built from the migrations and the demo plant on the
// server the PG* variables name (e.g. under pg_virtualenv), or on
// ZELTA_BENCH_CONNINFO's. ZELTA_BENCH_CAIXAS (500) and ZELTA_BENCH_OCIOSO_S
// (60) size the runs.
#include "BancoBench.h"
#include "EstacaoBench.h"
#include "Medidas.h"
#include "OpcTestSupport.h"
#include "core/FormatSettings.h"
#include "core/ThreadPrincipal.h"
#include "db/Database.h"
#include "db/Query.h"
#include "station/etapas/EtapasEstacao.h"
#include "station/montagem/MontagemExecucao.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

using namespace zelta;
using namespace zelta::estacao;
using bench::parar;
using bench::resumo;
using bench::rodar;

namespace {

std::unique_ptr<db::Database> g_banco;

void preparar() { g_banco = bench::criarBancoDemo("zelta_bench_ciclo"); }

void apontarServidor(const std::string &endpoint) {
    db::Query q;
    q.setSql(QStringLiteral("UPDATE zelta_pcp.parametro_balanca SET plc_tag_server = :s WHERE estacao = 'ESTACAO-DEMO'"));
    q.paramByName(QStringLiteral("s")).setText(QString::fromStdString(endpoint));
    q.execSql();
}

std::shared_ptr<TThreadLeitura> novaExecucao() {
    ContextoExecucao c = bench::contextoDemo(1);
    c.pastaBibliotecaOpc = QStringLiteral(ZELTA_PASTA_OPC);
    c.campos = std::make_shared<CamposCompartilhados>();
    auto t = MontarThreadLeitura(c, EtapasPadrao());
    if (t->ConfiguracaoFalhou()) {
        std::fprintf(stderr, "bench: %s\n", t->vERRO().toUtf8().constData());
        std::exit(1);
    }
    return t;
}

// Turns the event loop (the run's handshake writes are posted to it) until
// the simulator prints a line with texto for which fim holds, or limite.
// The simulator's output is read on a thread of its own.
bool esperarClp(opctest::PlcSim &sim, const std::string &texto, const std::function<bool(const std::string &)> &fim,
                std::chrono::milliseconds limite) {
    QEventLoop loop;
    bool visto = false;
    const auto ate = std::chrono::steady_clock::now() + limite;
    std::thread leitor([&] {
        for (;;) {
            const auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(ate - std::chrono::steady_clock::now());
            const std::string l = resta.count() > 0 ? sim.waitFor(texto, resta) : std::string();
            if (l.empty()) break;
            if (fim(l)) {
                visto = true;
                break;
            }
        }
        PostarNaThreadPrincipal([&loop] { loop.quit(); });
    });
    loop.exec();
    leitor.join();
    return visto;
}

std::string caixa(int i) {
    const int n = 1 + i % 240; // the demo's pre-labels of line 1
    char s[40];
    std::snprintf(s, sizeof s, "%09d%010lld01%%05%%21400g", 40101 + (n - 1) % 3, 1000000000LL + n);
    return s;
}

void ocioso(int segundos) {
    opctest::PlcSim sim;
    apontarServidor(sim.endpoint());
    auto t = novaExecucao();
    t->Iniciar();
    // Settled once the run has said "ready" to the PLC.
    if (!esperarClp(sim, "confirmação = \"1\"", [](const std::string &) { return true; }, std::chrono::seconds(30))) {
        std::fprintf(stderr, "bench: a estação não escreveu \"1\" no CLP\n");
        std::exit(1);
    }
    const double cpu0 = bench::cpuSegundos();
    const auto t0 = std::chrono::steady_clock::now();
    rodar(segundos * 1000); // idle on purpose: the figure is the CPU of a run with nothing to do
    const double cpu = bench::cpuSegundos() - cpu0;
    const double parede = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("estação rodando sem caixas por %.0f s: CPU %.3f s = %.3f %% de um núcleo (processo inteiro)\n", parede,
                cpu, 100.0 * cpu / parede);
    parar(*t);
}

void caixas(const char *nome, std::vector<std::string> args, int quantidade) {
    QTemporaryDir pasta;
    const std::string arquivo = pasta.filePath(QStringLiteral("tempos.txt")).toStdString();
    args.insert(args.end(), {"--timing", arquivo});
    opctest::PlcSim sim(args);
    apontarServidor(sim.endpoint());
    auto t = novaExecucao();
    t->link()->MedirReacao(true);
    t->Iniciar();
    for (int i = 0; i < quantidade; ++i) sim.send(caixa(i));

    auto linhas = [&] {
        std::ifstream f(arquivo);
        std::vector<std::string> r;
        for (std::string l; std::getline(f, l);)
            if (!l.empty()) r.push_back(l);
        return r;
    };
    // The last box is over when the simulator says how it ended; the run
    // may have ended on its own before (its log says why).
    const std::string ultima = "caixa " + std::to_string(quantidade) + ": ";
    const bool fim = esperarClp(sim, ultima,
                                [](const std::string &l) {
                                    return l.find("confirmou") != std::string::npos ||
                                           l.find("sem confirmação") != std::string::npos ||
                                           l.find("descartada") != std::string::npos;
                                },
                                std::chrono::seconds(30 + quantidade));
    if (!fim)
        bench::falha(t->Terminada() ? "a última caixa não terminou: a execução terminou antes (veja o log do dia)"
                                    : "a última caixa não terminou");
    else if (t->Terminada())
        bench::falha("a execução terminou sozinha (veja o log do dia)");
    // The timing line is written right after that line: a directive's answer
    // comes after it.
    sim.send("!sleep 0");
    sim.waitFor("esperou 0 ms");
    std::vector<double> reacao;
    for (int64_t ns : t->link()->ReacoesNs()) reacao.push_back(double(ns) / 1e6);
    parar(*t);

    std::vector<double> pontaAPonta;
    long double primeiro = -1, ultimo = 0;
    for (const std::string &l : linhas()) {
        std::istringstream in(l);
        long long indice, subiu, viu0, viu1;
        if (!(in >> indice >> subiu >> viu0 >> viu1)) continue;
        pontaAPonta.push_back(double(viu0 - subiu) / 1e6);
        if (primeiro < 0) primeiro = subiu;
        ultimo = viu1;
    }
    std::printf("%s: %zu de %d caixas\n", nome, pontaAPonta.size(), quantidade);
    resumo("reação da estação (mudança → \"0\" saindo)", reacao);
    resumo("ponta a ponta (CLP sobe → CLP vê \"0\")", pontaAPonta);
    if (pontaAPonta.size() > 1)
        std::printf("  caixas por segundo (sem etiqueta): %.1f\n",
                    double(pontaAPonta.size()) / double((ultimo - primeiro) / 1e9L));
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    setDecimalSeparator(u',');
    preparar();
    const int quantidade = std::max(1, bench::ambiente("ZELTA_BENCH_CAIXAS", bench::tamanho(500, 5)));
    ocioso(bench::ambiente("ZELTA_BENCH_OCIOSO_S", bench::tamanho(60, 1)));
    caixas("publicação padrão do simulador", {}, quantidade);
    caixas("publicação de 10 ms", {"--min-publishing-interval", "10"}, quantidade);
    AguardarFimDasThreads(10'000);
    g_banco.reset();
    return bench::statusSaida();
}
