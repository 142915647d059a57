// Reopening the station's log grid for one line and day (and for every
// line), and opening the day summary, with a million log rows in the table: a year of production on
// forty lines, four in five rows a recorded box, the rest errors without a
// pre-label. The database is built from the repository's migrations on the
// server the PG* variables name (e.g. under pg_virtualenv), or on
// ZELTA_BENCH_CONNINFO's; the plan of the statement is printed first.
// ZELTA_BENCH_FUMACA=1: 20,000 rows and short runs (the test suite's smoke
// pass).
#include "BancoBench.h"
#include "Benchmarks.h"
#include "Medidas.h"
#include "core/DateTime.h"
#include "db/Database.h"
#include "db/Query.h"
#include "station/core/ConsultasJanela.h"
#include "station/core/Registro.h"
#include "station/core/ResumoDia.h"
#include "station/window/ModeloLogProducao.h"
#include "station/window/RelatorioResumoDia.h"

#include <QDate>
#include <QGuiApplication>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

using namespace zelta;

namespace {

constexpr int kLinhas = 40;
constexpr int kDias = 365;
const int kRegistros = bench::tamanho(1'000'000, 20'000);
const double kTempo = bench::segundos(3.0, 0.05);
const QDate kUltimoDia(2026, 12, 14);

std::unique_ptr<db::Database> g_banco;

// Log rows are spread evenly: row g falls on day g % 365 and on line
// (g / 365) % 40, so every line has about 68 rows every day.
const char *kDados = R"SQL(
INSERT INTO zelta_fis.empresa (codigo_empresa, razao_social) VALUES (1, 'Bench');
INSERT INTO zelta_pcp.linha_producao (id_linha_producao, codigo_empresa, descricao, ativa,
       utiliza_esteira_automatizada, fornecedor_esteira_automat)
SELECT g, 1, 'Linha ' || g, 1, 1, 'Asuan' FROM generate_series(1, 40) g;
INSERT INTO zelta_ven.linha (codigo_linha, descricao, origem) VALUES (1, 'Bovinos', 'P');
INSERT INTO zelta_mat.material (codigo_material, descricao) VALUES (1, 'Carne');
INSERT INTO zelta_ven.produto (sequencial_produto, codigo_produto, descricao, codigo_linha, codigo_material,
       tara_producao)
SELECT g, 1000 + g, 'Produto ' || g, 1, 1, 0 FROM generate_series(1, 50) g;
CREATE TEMP TABLE bench_log AS
SELECT g, ((g / 365) % 40) + 1 AS linha,
       timestamp '2026-12-14 06:00' - (g % 365) * interval '1 day' + (g % 960) * interval '1 minute' AS quando,
       g % 5 <> 0 AS caixa
  FROM generate_series(1, %REGISTROS%) g;
INSERT INTO zelta_pcp.pre_etiqueta (id_pre_etiqueta, id_linha_producao, sequencial_produto, peso_liquido,
       data_criacao)
SELECT g, linha, (g % 50) + 1, 20 + (g % 7), quando FROM bench_log WHERE caixa;
INSERT INTO zelta_pcp.lote_entrada (id_lote_entrada, numero_caixa, sequencial_produto, peso, quantidade,
       tara_total, id_pre_etiqueta, id_linha_producao, data_criacao)
SELECT g, lpad(g::text, 9, '0'), (g % 50) + 1, 20 + (g % 7), 10, 1.5, g, linha, quando FROM bench_log WHERE caixa;
INSERT INTO zelta_pcp.producao_automatica (id_producao_automatica, id_linha_producao, id_pre_etiqueta,
       id_lote_entrada, data_criacao, mensagem_erro)
SELECT g, linha, CASE WHEN caixa THEN g END, CASE WHEN caixa THEN g END, quando,
       CASE WHEN caixa THEN 'Gerado Lote Entrada' ELSE 'ERROR_0001: Não leitura de pré-etiqueta na balança' END
  FROM bench_log;
DROP TABLE bench_log;
ANALYZE;
)SQL";

void preparar() {
    const std::string info = bench::criarBanco("zelta_bench_log");
    PGconn *c = bench::conectar(info);
    std::fprintf(stderr, "gerando %d registros do log...\n", kRegistros);
    bench::executar(c, QString::fromUtf8(kDados).replace(QStringLiteral("%REGISTROS%"), QString::number(kRegistros)).toStdString());
    PQfinish(c);
    g_banco = std::make_unique<db::Database>(QStringLiteral("Data_Base"));
    g_banco->setParams({QStringLiteral("SERVER NAME=") + QString::fromStdString(info)});
}

// The grid's reload: the statement, the rows kept as values, the model.
void reabrir(estacao::ModeloLogProducao &modelo, const QDate &dia, double linha) {
    db::Query q;
    q.setSql(QString::fromUtf8(estacao::sql::MainTable));
    q.paramByName(QStringLiteral("data_criacao")).setDateTime(DateTime::fromDate(dia));
    q.paramByName(QStringLiteral("id_linha_producao")).setFloat(linha);
    q.open();
    modelo.definirLinhas(estacao::LerRegistros(q));
}

void imprimirPlano() {
    db::Query q;
    q.setSql(QStringLiteral("EXPLAIN (ANALYZE, BUFFERS OFF, COSTS OFF) ") + QString::fromUtf8(estacao::sql::MainTable));
    q.paramByName(QStringLiteral("data_criacao")).setDateTime(DateTime::fromDate(kUltimoDia.addDays(-100)));
    q.paramByName(QStringLiteral("id_linha_producao")).setFloat(7);
    q.open();
    std::fprintf(stderr, "plano (uma linha, um dia):\n");
    for (; !q.eof(); q.next()) std::fprintf(stderr, "  %s\n", q.field(0).asString().toUtf8().constData());
}

void BM_LogUmaLinhaDia(benchmark::State &state) {
    estacao::ModeloLogProducao modelo;
    int i = 0;
    for (auto _ : state) {
        reabrir(modelo, kUltimoDia.addDays(-(i % kDias)), (i % kLinhas) + 1);
        ++i;
    }
    state.counters["linhas"] = modelo.rowCount();
}
BENCHMARK(BM_LogUmaLinhaDia)->Unit(benchmark::kMillisecond)->MinTime(kTempo);

void BM_LogTodasLinhasDia(benchmark::State &state) {
    estacao::ModeloLogProducao modelo;
    int i = 0;
    for (auto _ : state) {
        reabrir(modelo, kUltimoDia.addDays(-(i % kDias)), 0);
        ++i;
    }
    state.counters["linhas"] = modelo.rowCount();
}
BENCHMARK(BM_LogTodasLinhasDia)->Unit(benchmark::kMillisecond)->MinTime(kTempo);

// The day summary as its button opens it: the statement, the report laid
// out and its first page drawn at screen resolution.
void abrirResumo(benchmark::State &state, double linha) {
    int i = 0, paginas = 0;
    qint64 caixas = 0;
    for (auto _ : state) {
        const estacao::ResumoDia r = estacao::LerResumoDia(kUltimoDia.addDays(-(i % kDias)), linha ? (i % kLinhas) + 1 : 0);
        const relatorio::RelatorioBandas rel = estacao::relatorioResumoDia(r, QStringLiteral("Linha"), QImage());
        paginas = rel.quantidadePaginas();
        benchmark::DoNotOptimize(rel.renderizarPagina(0, 96));
        caixas = r.caixas;
        ++i;
    }
    state.counters["caixas"] = double(caixas);
    state.counters["paginas"] = paginas;
}
void BM_ResumoUmaLinhaDia(benchmark::State &state) { abrirResumo(state, 1); }
void BM_ResumoTodasLinhasDia(benchmark::State &state) { abrirResumo(state, 0); }
BENCHMARK(BM_ResumoUmaLinhaDia)->Unit(benchmark::kMillisecond)->MinTime(kTempo);
BENCHMARK(BM_ResumoTodasLinhasDia)->Unit(benchmark::kMillisecond)->MinTime(kTempo);

} // namespace

int main(int argc, char **argv) {
    // The summary lays out text: fonts need a GUI application (offscreen).
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    preparar();
    imprimirPlano();
    const int status = bench::rodarBenchmarks();
    benchmark::Shutdown();
    g_banco.reset();
    return status;
}
