// One box through the whole cycle after its data arrived (string, pre-label
// and line checks, order and product, weights, sample lot, recording, and
// the label request: a label run started and waited for, whose print step
// prints nothing and whose confirmation pause is off), on the demo plant's
// PLC line: the time of each cycle and the
// statements it sent, for one station and for four stations at once (each
// on its own connection, as workstations are), all on the same products and
// day. Boxes rotate over the line's four products, one of which joins the
// export destination's 100 kg sample lots.
//
// Run: pg_virtualenv -t build/bench/station/bench_ciclo_caixa
//      ZELTA_BENCH_CAIXAS (default 1000) boxes per run.
#include "BancoBench.h"
#include "Medidas.h"
#include "core/ThreadsContadas.h"
#include "db/Database.h"
#include "db/Query.h"
#include "station/ciclo/CicloProducao.h"
#include "station/core/ConsultasJanela.h"
#include "station/etapas/EtapasEstacao.h"

#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

using namespace zelta;
using namespace zelta::estacao;

namespace {

constexpr qint64 kPrimeiraPreEtiqueta = 1001000000;
std::string g_conninfo;
std::atomic<qint64> g_proxima{kPrimeiraPreEtiqueta};

// The conveyor: a box is there whenever the cycle asks, until the run's
// share is done.
class EntradaFila : public EntradaCaixa {
public:
    explicit EntradaFila(int caixas) : restantes_(caixas) {}
    bool LinhaComClp() const override { return true; }
    QString LerDadosEsteira(EstadoCaixa &) override {
        if (restantes_-- <= 0) return {};
        const qint64 preEtiqueta = g_proxima++;
        // The demo's four products of line 1: pieces and gross weight that
        // pass their limits.
        static const char *const kProdutos[][3] = {
            {"000040101", "05", "21400"}, {"000040102", "01", "12131"},
            {"000040103", "01", "124000"}, {"000040104", "12", "16440"}};
        const auto &p = kProdutos[preEtiqueta % 4];
        return QString::fromLatin1(p[0]) + QString::number(preEtiqueta) + QStringLiteral("01%") +
               QString::fromLatin1(p[1]) + u'%' + QString::fromLatin1(p[2]) + u'g';
    }
    void Aguardando() override {}
    void Sincronizar() override {}
    void EscreverConfirmacao(const QString &) override {}
    void Parar() override {}
    void DesconectarThread() override {}

private:
    int restantes_;
};

std::vector<Registro> ler(const QString &banco, const char *sql, const char *param, const Variant &valor) {
    db::Query q(banco);
    q.setSql(QString::fromUtf8(sql));
    q.paramByName(QString::fromLatin1(param)).setValue(valor);
    q.open();
    return LerRegistros(q);
}

struct Medidas {
    std::mutex m;
    std::vector<double> ms;          // cycles that recorded their box
    std::vector<double> comandos;    // statements of those cycles
    std::map<QString, int> desfechos;
};

void estacao(int k, int caixas, Medidas &medidas) {
    const QString nome = QStringLiteral("estacao_bench_%1").arg(k);
    db::Database banco(nome);
    banco.setParams({QStringLiteral("SERVER NAME=") + QString::fromStdString(g_conninfo)});
    ContextoExecucao execucao;
    execucao.nomeBanco = nome;
    execucao.nomeEstacao = nome;
    execucao.linha = ler(nome, "SELECT * FROM zelta_pcp.linha_producao WHERE id_linha_producao = :l", "l", 1).front();
    execucao.parametros = ler(nome, sql::Q_Parametros, "codigo_empresa", 1).front();
    execucao.processos = ler(nome, sql::Q_Processo, "ID_LINHA_PRODUCAO", 1);
    ContextoCiclo contexto{execucao, true};
    EntradaFila entrada(caixas);
    const CriadorEtiqueta semImpressao = [](const etiquetas::TEtiqueta &etq) {
        etiquetas::TGeraEtiquetaTesteira::Ligacoes l;
        l.pausaConfirmacao = std::chrono::milliseconds(0);
        l.imprimir = [](etiquetas::TGeraEtiquetaTesteira &t, bool) { return t.etiquetaImpressa = true; };
        return etiquetas::TGeraEtiquetaTesteira::CriarEtq(etq, false, l);
    };
    CicloProducao ciclo(contexto, entrada, EtapasComEtiquetas(semImpressao), [](const std::function<void()> &) {},
                        0);

    std::vector<double> ms, comandos;
    std::map<QString, int> desfechos;
    for (;;) {
        const uint64_t c0 = banco.comandos();
        const auto t0 = std::chrono::steady_clock::now();
        if (!ciclo.Executar()) break;
        const double dt = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        const EstadoCaixa &e = ciclo.estado();
        if (e.temErro()) {
            ++desfechos[QStringLiteral("ERROR_%1").arg(e.codigoErro, 4, 10, QChar(u'0'))];
        } else {
            ++desfechos[QStringLiteral("registrada")];
            ms.push_back(dt);
            comandos.push_back(double(banco.comandos() - c0));
        }
    }
    std::lock_guard g(medidas.m);
    medidas.ms.insert(medidas.ms.end(), ms.begin(), ms.end());
    medidas.comandos.insert(medidas.comandos.end(), comandos.begin(), comandos.end());
    for (const auto &[d, n] : desfechos) medidas.desfechos[d] += n;
}

void rodada(int estacoes, int caixas) {
    using bench::percentil;
    Medidas m;
    const auto t0 = std::chrono::steady_clock::now();
    std::vector<std::thread> fios;
    for (int k = 0; k < estacoes; ++k) fios.emplace_back(estacao, k, caixas / estacoes, std::ref(m));
    for (auto &f : fios) f.join();
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    double media = 0;
    for (double c : m.comandos) media += c;
    if (!m.comandos.empty()) media /= double(m.comandos.size());
    std::printf("%d estaç%s, %d caixas em %.1f s (%.0f caixas/s no total)\n", estacoes, estacoes == 1 ? "ão" : "ões",
                caixas, s, double(caixas) / s);
    std::printf("  caixa registrada: p50 %.2f ms   p99 %.2f ms   máx %.2f ms\n", percentil(m.ms, 50),
                percentil(m.ms, 99), bench::maximo(m.ms));
    std::printf("  comandos por caixa registrada: média %.1f, mín %.0f, máx %.0f\n", media, percentil(m.comandos, 0),
                percentil(m.comandos, 100));
    if (m.ms.empty()) bench::falha("nenhuma caixa registrada");
    std::printf("  desfechos:");
    for (const auto &[d, n] : m.desfechos) std::printf(" %s %d;", d.toUtf8().constData(), n);
    std::printf("\n");
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    auto banco = bench::criarBancoDemo("zelta_bench_ciclo_caixa");
    g_conninfo = banco->paramValue(QStringLiteral("SERVER NAME")).toStdString();
    const int caixas = std::max(4, bench::ambiente("ZELTA_BENCH_CAIXAS", bench::tamanho(1000, 8)));
    PGconn *c = bench::conectar(g_conninfo);
    // Pre-labels of line 1 for every box of the two runs, each naming the
    // product its string carries.
    bench::executar(c, "INSERT INTO zelta_pcp.pre_etiqueta (id_pre_etiqueta, id_linha_producao, sequencial_produto, "
                       "id_tabela_pcp) SELECT " +
                           std::to_string(kPrimeiraPreEtiqueta) + " + n, 1, 1001 + n % 4, 1 FROM generate_series(0, " +
                           std::to_string(2 * caixas + 8) + ") n; ANALYZE");
    PQfinish(c);
    rodada(1, caixas);
    rodada(4, caixas);
    AguardarFimDasThreads(10'000);
    return bench::statusSaida();
}
