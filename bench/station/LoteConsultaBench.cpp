// The lot step's look-up under the product's lock (Q_PreEtiquetaUltimaDoLote,
// the server's walk that the lot step's locked read Q_LoteCaixaTravada also
// runs): its plan and its time as a production day fills, with statistics
// taken when the day was young (stale) and taken again (fresh), next to the
// look-up it replaced; and the whole locked read. Four products share the day's lot numbering; each lot
// holds seven boxes of order 1; pre-labels printed ahead wait outside lots.
//
// Cases: order 1 (its boxes are in the newest lot: the usual box) and
// order 2 (no box in any lot of the day: the first box of an order, which
// walks every lot of the product and day).
//
// Run: pg_virtualenv -t build/bench/station/bench_lote_consulta
//      ZELTA_BENCH_LOTES (default 1200) lots on the day, all products.
// ZELTA_BENCH_FUMACA=1: a small day, a few runs.
#include "BancoBench.h"
#include "Medidas.h"
#include "db/Database.h"
#include "db/NamedParams.h"
#include "db/Query.h"
#include "station/core/ConsultasLote.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

using namespace zelta;

namespace {

// The look-up before the index of the day's lots by sequence: every lot of
// the product and day summed, then the newest kept.
constexpr const char *kAntiga = R"SQL(
SELECT s.id_lote_separacao, p.data_criacao, p.total_peso_liquido, p.ultima_sequencia,
       p.total_amostra_automatica, p.media_peso_liquido
  FROM zelta_pcp.lote_separacao s
 CROSS JOIN LATERAL (
       SELECT count(*) AS caixas,
              sum(t.peso_liquido) AS total_peso_liquido,
              max(t.sequencia_etiqueta) AS ultima_sequencia,
              sum(t.amostra_automatica) AS total_amostra_automatica,
              round(sum(t.peso_liquido) / nullif(count(*), 0), 2) AS media_peso_liquido,
              (array_agg(t.data_criacao ORDER BY t.sequencia_etiqueta DESC))[1] AS data_criacao
         FROM zelta_pcp.pre_etiqueta t
        WHERE t.id_lote_separacao = s.id_lote_separacao
          AND (:ID_PRE_ETIQUETA = 0 OR t.id_pre_etiqueta = :ID_PRE_ETIQUETA)
          AND (:ID_TABELA_PCP = 0 OR t.id_tabela_pcp = :ID_TABELA_PCP)) p
 WHERE (:SEQUENCIAL_PRODUTO = 0 OR s.sequencial_produto = :SEQUENCIAL_PRODUTO)
   AND s.data_lote >= :DATA_PRODUCAO::date
   AND s.data_lote < :DATA_PRODUCAO::date + 1
   AND p.caixas > 0
 ORDER BY s.sequencia_lote DESC
 LIMIT 1
)SQL";

constexpr const char *kDia = "2026-03-10";
const QString kBanco = QStringLiteral("Data_Base");

// Lots [de, ate] of the day's numbering (products rotate), seven boxes of
// order 1 each, and as many pre-labels outside lots; plus the same day's
// worth on the day before, so the day is a part of the table.
void encherLotes(PGconn *c, int de, int ate, const char *dia) {
    char sql[2048];
    std::snprintf(sql, sizeof sql, R"SQL(
INSERT INTO zelta_pcp.lote_separacao (id_lote_separacao, codigo_empresa, data_lote, sequencial_produto,
       sequencia_lote, peso_limite_lote, peso_produzido, total_amostras, situacao)
SELECT s + (DATE '%s' - DATE '2026-01-01') * 100000, 1, DATE '%s', 1001 + s %% 4, s, 100, 100, 0, 'F'
  FROM generate_series(%d, %d) s;
INSERT INTO zelta_pcp.pre_etiqueta (id_pre_etiqueta, id_linha_producao, sequencial_produto, id_tabela_pcp,
       data_criacao, peso_liquido, tara, pecas, id_lote_separacao, sequencia_etiqueta, amostra_automatica)
SELECT l.id_lote_separacao * 10 + b, 1, l.sequencial_produto, 1,
       DATE '%s' + interval '6 hours' + l.sequencia_lote * interval '20 seconds' + b * interval '2 seconds',
       14.2, 1.4, 5, l.id_lote_separacao, b, 0
  FROM zelta_pcp.lote_separacao l, generate_series(1, 7) b
 WHERE l.data_lote = DATE '%s' AND l.sequencia_lote BETWEEN %d AND %d;
INSERT INTO zelta_pcp.pre_etiqueta (id_pre_etiqueta, id_linha_producao, sequencial_produto, id_tabela_pcp, data_criacao)
SELECT 9000000000 + (DATE '%s' - DATE '2026-01-01') * 1000000 + s * 10 + b, 1, 1001 + s %% 4, 1, DATE '%s'
  FROM generate_series(%d, %d) s, generate_series(1, 7) b;
)SQL",
                  dia, dia, de, ate, dia, dia, de, ate, dia, dia, de, ate);
    bench::executar(c, sql);
}

std::vector<db::BoundValue> valores(const db::ParsedSql &p, int ordem) {
    std::vector<db::BoundValue> v;
    for (const std::string &n : p.names) {
        if (n == "SEQUENCIAL_PRODUTO") v.push_back({1700, false, "1001"});
        else if (n == "ID_PRE_ETIQUETA") v.push_back({1700, false, "0"});
        else if (n == "ID_TABELA_PCP") v.push_back({1700, false, std::to_string(ordem)});
        else v.push_back({1114, false, std::string(kDia) + " 00:00:00"});
    }
    return v;
}

// The plan the server runs for these values (a custom plan, as a one-shot
// statement gets) and, forced, the generic plan a prepared one may settle on.
void mostrarPlano(const char *nome, const char *sql, int ordem) {
    db::Database &db = db::Database::byName(kBanco);
    const db::ParsedSql p = db::parseNamedParams(sql);
    for (const char *modo : {"force_custom_plan", "force_generic_plan"}) {
        db.executeScript(std::string("SET plan_cache_mode = ") + modo);
        db.execute("PREPARE zelta_bench_plano AS " + p.sql, {}, false);
        std::string exec = "EXPLAIN (ANALYZE, COSTS OFF, TIMING OFF, SUMMARY OFF) EXECUTE zelta_bench_plano(";
        const auto v = valores(p, ordem);
        for (size_t i = 0; i < v.size(); ++i)
            exec += (i ? ", '" : "'") + v[i].text + "'";
        exec += ")";
        db::ResultPtr r = db.execute(exec, {}, false);
        std::printf("    plano de %s, ordem %d, %s:\n", nome, ordem, modo);
        for (int i = 0; i < PQntuples(r.get()); ++i) std::printf("      %s\n", PQgetvalue(r.get(), i, 0));
        db.executeScript("DEALLOCATE zelta_bench_plano; RESET plan_cache_mode");
    }
}

// Runs as the lot step does (the query layer prepares it from its second
// run); p50 and p99 in ms.
void medir(const char *nome, const char *sql, int ordem, int vezes) {
    std::vector<double> ms;
    for (int i = 0; i < vezes; ++i) {
        db::Query q(kBanco);
        q.setSql(QString::fromUtf8(sql));
        q.paramByName(QStringLiteral("SEQUENCIAL_PRODUTO")).setFloat(1001);
        q.paramByName(QStringLiteral("ID_PRE_ETIQUETA")).setFloat(0);
        q.paramByName(QStringLiteral("ID_TABELA_PCP")).setFloat(ordem);
        q.paramByName(QStringLiteral("DATA_PRODUCAO")).setDateTime(*DateTime::fromIso(std::string(kDia) + " 00:00:00"));
        const auto t0 = std::chrono::steady_clock::now();
        q.open();
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        if (ordem == 1 && q.isEmpty()) bench::falha("a ordem 1 tem caixas no lote mais novo e nada foi achado");
    }
    std::printf("    %-8s ordem %d: p50 %.3f ms   p99 %.3f ms\n", nome, ordem, bench::percentil(ms, 50),
                bench::percentil(ms, 99));
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    auto banco = bench::criarBancoDemo("zelta_bench_lote_consulta");
    PGconn *c = bench::conectar(banco->paramValue(QStringLiteral("SERVER NAME")).toStdString());
    // Statistics change only when this program says so.
    bench::executar(c, "ALTER TABLE zelta_pcp.lote_separacao SET (autovacuum_enabled = false);"
                       "ALTER TABLE zelta_pcp.pre_etiqueta SET (autovacuum_enabled = false)");
    const int lotes = bench::tamanho(bench::ambiente("ZELTA_BENCH_LOTES", 1200), 40);
    const int vezes = bench::tamanho(300, 5);
    encherLotes(c, 1, lotes, "2026-03-09");
    encherLotes(c, 1, 8, kDia);
    bench::executar(c, "ANALYZE zelta_pcp.lote_separacao; ANALYZE zelta_pcp.pre_etiqueta");
    const char *const sqls[][2] = {{"antiga", kAntiga}, {"nova", estacao::sql::Q_PreEtiquetaUltimaDoLote}};
    auto rodada = [&](int marco, bool frescas) {
        std::printf("%d lotes no dia (%d do produto), estatísticas %s\n", marco, marco / 4,
                    frescas ? "frescas (ANALYZE agora)" : "do começo do dia (8 lotes)");
        for (const auto &s : sqls)
            for (int ordem : {1, 2}) medir(s[0], s[1], ordem, vezes);
        // The lot step's whole locked read (the lock, the pre-label, the
        // newest lot, its samples and this look-up), uncontended.
        for (int ordem : {1, 2}) medir("travada", estacao::sql::Q_LoteCaixaTravada, ordem, vezes);
        if (marco == lotes)
            for (const auto &s : sqls) mostrarPlano(s[0], s[1], 1);
    };
    // The day fills with the statistics of its start, then they are taken again.
    int feitos = 8;
    for (int marco : {lotes / 10, lotes / 2, lotes}) {
        if (marco <= feitos) continue;
        encherLotes(c, feitos + 1, marco, kDia);
        feitos = marco;
        rodada(marco, false);
    }
    bench::executar(c, "ANALYZE zelta_pcp.lote_separacao; ANALYZE zelta_pcp.pre_etiqueta");
    rodada(lotes, true);
    PQfinish(c);
    return bench::statusSaida();
}
