// The query layer against raw libpq on the same statements, the same server
// and the same connection: the layer opens it and raw libpq borrows its
// handle, since two connections alone differ by up to a quarter. The two
// sides alternate statement by statement, in several rounds; each round is a
// row of the report and the medians over the rounds are the figures to read.
// Connection from the PG* environment (e.g. under pg_virtualenv) or from
// ZELTA_BENCH_CONNINFO. ZELTA_BENCH_FUMACA=1: one short round each (the test
// suite's smoke pass).
#include "Benchmarks.h"
#include "Medidas.h"
#include "db/Database.h"
#include "db/Query.h"
#include "db/Transacao.h"

#include <QByteArray>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <string>

using namespace zelta;

namespace {

std::string conninfo() {
    const char *c = std::getenv("ZELTA_BENCH_CONNINFO");
    return c ? c : "";
}

PGconn *g_raw = nullptr;
db::Database *g_db = nullptr;
int64_t g_nextId = 1'000'000;

const char *kSelect = "select id, produto, peso, data_producao from public.bench_lote where id = :id";
const char *kSelectRaw = "select id, produto, peso, data_producao from public.bench_lote where id = $1";
const char *kInsert = "insert into public.bench_lote (id, produto, peso, data_producao) values (:id, :produto, :peso, :data)";
const char *kInsertRaw = "insert into public.bench_lote (id, produto, peso, data_producao) values ($1, $2, $3, $4)";

void exec(const char *sql) {
    PGresult *r = PQexec(g_raw, sql);
    if (PQresultStatus(r) != PGRES_COMMAND_OK && PQresultStatus(r) != PGRES_TUPLES_OK) {
        std::fprintf(stderr, "%s\n", PQresultErrorMessage(r));
        std::exit(1);
    }
    PQclear(r);
}

void setup() {
    g_db = new db::Database(QStringLiteral("Data_Base"));
    g_db->setParams({QStringLiteral("SERVER NAME=") + QString::fromStdString(conninfo())});
    try {
        g_db->open();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "bench: %s\n", e.what());
        std::exit(1);
    }
    g_raw = g_db->handle();
    PQsetNoticeProcessor(g_raw, [](void *, const char *) {}, nullptr);
    exec("drop table if exists public.bench_lote");
    exec("create table public.bench_lote (id numeric primary key, produto varchar(20), peso numeric(12,3), "
         "data_producao timestamp(0))");
    exec("insert into public.bench_lote select g, 'PRD' || (g % 97), g * 0.125, "
         "timestamp '2026-12-15' + g * interval '1 second' from generate_series(1, 10000) g");
    exec("analyze public.bench_lote");
}

void selectLayer(int64_t id) {
    db::Query q;
    q.setSql(QString::fromLatin1(kSelect));
    q.paramByName(QStringLiteral("id")).setFloat(double(id));
    q.open();
    benchmark::DoNotOptimize(q.fieldByName(QStringLiteral("PRODUTO")).asString());
    benchmark::DoNotOptimize(q.fieldByName(QStringLiteral("PESO")).asFloat());
    benchmark::DoNotOptimize(q.fieldByName(QStringLiteral("DATA_PRODUCAO")).asDateTime());
}

void selectRaw(int64_t id) {
    const Oid types[1] = {1700};
    const std::string v = std::to_string(id);
    const char *vals[1] = {v.c_str()};
    PGresult *r = PQexecParams(g_raw, kSelectRaw, 1, types, vals, nullptr, nullptr, 0);
    benchmark::DoNotOptimize(PQgetvalue(r, 0, 1));
    benchmark::DoNotOptimize(std::strtod(PQgetvalue(r, 0, 2), nullptr));
    benchmark::DoNotOptimize(PQgetvalue(r, 0, 3));
    PQclear(r);
}

void insertLayer() {
    db::Query q;
    q.setSql(QString::fromLatin1(kInsert));
    q.paramByName(QStringLiteral("id")).setFloat(double(g_nextId++));
    q.paramByName(QStringLiteral("produto")).setText(QStringLiteral("PRD01"));
    q.paramByName(QStringLiteral("peso")).setFloat(12.345);
    q.paramByName(QStringLiteral("data")).setDateTime(DateTime{46371.5});
    q.execSql();
}

void insertRaw() {
    const Oid types[4] = {1700, 0, 1700, 1114};
    const std::string id = std::to_string(g_nextId++);
    const char *vals[4] = {id.c_str(), "PRD01", "12.345", "2026-12-15 12:00:00.000000"};
    PQclear(PQexecParams(g_raw, kInsertRaw, 4, types, vals, nullptr, nullptr, 0));
}

// Both sides in turn within one loop (A B, then B A, and so on), so that
// drift of the machine and the position in the pair weigh on both alike.
template <typename Raw, typename Layer>
void alternado(benchmark::State &st, Raw raw, Layer layer) {
    using relogio = std::chrono::steady_clock;
    double tRaw = 0, tLayer = 0;
    int64_t id = 1;
    bool rawFirst = true;
    for (auto _ : st) {
        auto t0 = relogio::now();
        if (rawFirst) raw(id); else layer(id);
        auto t1 = relogio::now();
        if (rawFirst) layer(id); else raw(id);
        auto t2 = relogio::now();
        const double first = std::chrono::duration<double, std::nano>(t1 - t0).count();
        const double second = std::chrono::duration<double, std::nano>(t2 - t1).count();
        tRaw += rawFirst ? first : second;
        tLayer += rawFirst ? second : first;
        rawFirst = !rawFirst;
        id = id % 10000 + 1;
    }
    const double n = double(st.iterations());
    st.counters["raw_ns"] = tRaw / n;
    st.counters["layer_ns"] = tLayer / n;
    st.counters["layer_over_raw"] = tLayer / tRaw;
}

void BM_Select_Alternado(benchmark::State &st) { alternado(st, selectRaw, selectLayer); }
void BM_Insert_Alternado(benchmark::State &st) {
    alternado(st, [](int64_t) { insertRaw(); }, [](int64_t) { insertLayer(); });
}

// A unit of three inserts: each committing on its own, against one
// transaction scope (BEGIN, the inserts, COMMIT) that holds the lock
// throughout. Alternated like the others; the ratio is the figure to read.
void BM_Escopo_Alternado(benchmark::State &st) {
    using relogio = std::chrono::steady_clock;
    const auto solto = [] {
        for (int i = 0; i < 3; ++i) insertLayer();
    };
    const auto escopo = [] {
        db::Transacao t(*g_db);
        for (int i = 0; i < 3; ++i) insertLayer();
        t.commit();
    };
    double tSolto = 0, tEscopo = 0;
    bool soltoPrimeiro = true;
    for (auto _ : st) {
        auto t0 = relogio::now();
        if (soltoPrimeiro) solto(); else escopo();
        auto t1 = relogio::now();
        if (soltoPrimeiro) escopo(); else solto();
        auto t2 = relogio::now();
        const double first = std::chrono::duration<double, std::nano>(t1 - t0).count();
        const double second = std::chrono::duration<double, std::nano>(t2 - t1).count();
        tSolto += soltoPrimeiro ? first : second;
        tEscopo += soltoPrimeiro ? second : first;
        soltoPrimeiro = !soltoPrimeiro;
    }
    const double n = double(st.iterations());
    st.counters["autocommit_ns"] = tSolto / n;
    st.counters["scope_ns"] = tEscopo / n;
    st.counters["scope_over_autocommit"] = tEscopo / tSolto;
}

// Rounds: one report row each, then mean, median and spread over them.
const int kRodadas = bench::tamanho(8, 1);
const double kTempo = bench::segundos(1.0, 0.01);
BENCHMARK(BM_Select_Alternado)->MinTime(kTempo)->Repetitions(kRodadas);
BENCHMARK(BM_Insert_Alternado)->MinTime(kTempo)->Repetitions(kRodadas);
BENCHMARK(BM_Escopo_Alternado)->MinTime(kTempo)->Repetitions(kRodadas);

} // namespace

int main(int argc, char **argv) {
    setup();
    benchmark::Initialize(&argc, argv);
    const int status = bench::rodarBenchmarks();
    benchmark::Shutdown();
    exec("drop table if exists public.bench_lote");
    delete g_db; // closes the one connection
    return status;
}
