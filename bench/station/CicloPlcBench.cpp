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
#include "OpcTestSupport.h"
#include "core/FormatSettings.h"
#include "db/Database.h"
#include "db/Query.h"
#include "station/ciclo/ThreadLeitura.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

using namespace zelta;
using namespace zelta::estacao;

namespace {

int ambiente(const char *nome, int padrao) {
    const char *v = std::getenv(nome);
    return v ? std::atoi(v) : padrao;
}

std::unique_ptr<db::Database> g_banco;

void preparar() { g_banco = bench::criarBancoDemo("zelta_bench_ciclo"); }

void apontarServidor(const std::string &endpoint) {
    db::Query q;
    q.setSql(QStringLiteral("UPDATE zelta_pcp.parametro_balanca SET plc_tag_server = :s WHERE estacao = 'ESTACAO-DEMO'"));
    q.paramByName(QStringLiteral("s")).setText(QString::fromStdString(endpoint));
    q.execSql();
}

std::shared_ptr<TThreadLeitura> novaExecucao() {
    ContextoExecucao c;
    db::Query q;
    q.setSql(QStringLiteral("SELECT * FROM zelta_pcp.linha_producao WHERE id_linha_producao = 1"));
    q.open();
    c.linha = LerRegistros(q).front();
    c.nomeEstacao = QStringLiteral("ESTACAO-DEMO");
    c.pastaBibliotecaOpc = QStringLiteral(ZELTA_PASTA_OPC);
    c.campos = std::make_shared<CamposCompartilhados>();
    auto t = std::make_shared<TThreadLeitura>(c, EtapasPadrao());
    if (t->ConfiguracaoFalhou()) {
        std::fprintf(stderr, "bench: %s\n", t->vERRO().toUtf8().constData());
        std::exit(1);
    }
    return t;
}

void parar(const std::shared_ptr<TThreadLeitura> &t) {
    bool fim = false;
    t->aoFinalizar = [&](ExecucaoAutomacao *) { fim = true; };
    t->DesconectarThread();
    t->Terminar();
    while (!fim) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
}

// Turns the event loop (the handshake writes are posted to it) for ms.
void rodar(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

double cpuSegundos() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double percentil(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, size_t(p / 100.0 * double(v.size() - 1) + 0.5));
    return v[i];
}

void resumo(const char *nome, const std::vector<double> &ms) {
    std::printf("  %-44s p50 %7.3f ms   p99 %7.3f ms   máx %7.3f ms   (%zu amostras)\n", nome, percentil(ms, 50),
                percentil(ms, 99), ms.empty() ? 0.0 : *std::max_element(ms.begin(), ms.end()), ms.size());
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
    rodar(1000); // settle: first values, the "ready" write
    const double cpu0 = cpuSegundos();
    const auto t0 = std::chrono::steady_clock::now();
    rodar(segundos * 1000);
    const double cpu = cpuSegundos() - cpu0;
    const double parede = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("estação rodando sem caixas por %.0f s: CPU %.3f s = %.3f %% de um núcleo (processo inteiro)\n", parede,
                cpu, 100.0 * cpu / parede);
    parar(t);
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
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(30 + quantidade);
    while (int(linhas().size()) < quantidade && std::chrono::steady_clock::now() < limite) rodar(200);
    std::vector<double> reacao;
    for (int64_t ns : t->link()->ReacoesNs()) reacao.push_back(double(ns) / 1e6);
    parar(t);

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
    const int quantidade = ambiente("ZELTA_BENCH_CAIXAS", 500);
    ocioso(ambiente("ZELTA_BENCH_OCIOSO_S", 60));
    caixas("publicação padrão do simulador", {}, quantidade);
    caixas("publicação de 10 ms", {"--min-publishing-interval", "10"}, quantidade);
    AguardarFimDasThreads(10'000);
    return 0;
}
