#!/usr/bin/env bash
# The whole-box bench (bench_ciclo_caixa) on a throw-away cluster that keeps
# statement statistics (pg_stat_statements, planning time included), then
# the statements that took the server's time.
#
#   bench/station/comandos_por_caixa.sh [bench_ciclo_caixa binary] [fsync on|off]
#
# ZELTA_BENCH_CAIXAS boxes per run (default 1000); ZELTA_CONFIG a settings
# file for the station's query layer (e.g. [banco] preparar_comandos=0).
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
BIN="${1:-$ROOT/build/bench/station/bench_ciclo_caixa}"
FSYNC="${2:-on}"
CONSULTA="$(mktemp)"
trap 'rm -f "$CONSULTA"' EXIT
cat >"$CONSULTA" <<'SQL'
CREATE EXTENSION IF NOT EXISTS pg_stat_statements;
WITH s AS (
  SELECT calls, plans, total_plan_time, total_exec_time,
         left(btrim(regexp_replace(query, '\s+', ' ', 'g')), 80) AS q
    FROM pg_stat_statements
   WHERE dbid = (SELECT oid FROM pg_database WHERE datname = current_database()))
SELECT round((total_plan_time + total_exec_time)::numeric, 1) AS total_ms,
       round((100 * (total_plan_time + total_exec_time) / nullif(sum(total_plan_time + total_exec_time) OVER (), 0))::numeric, 1) AS pct,
       calls, plans,
       round((total_plan_time / nullif(plans, 0))::numeric, 3) AS plan_ms,
       round((total_exec_time / nullif(calls, 0))::numeric, 3) AS exec_ms, q
  FROM s ORDER BY total_plan_time + total_exec_time DESC LIMIT 40;
-- Tables the boxes make grow, read by scanning them whole (seq_tup_read:
-- rows so read) or by index.
SELECT relname, seq_scan, seq_tup_read, idx_scan, n_live_tup
  FROM pg_stat_user_tables
 WHERE relname IN ('pre_etiqueta', 'lote_separacao', 'lote_entrada', 'producao_automatica')
 ORDER BY relname;
SELECT sum(calls) AS statements, sum(plans) AS plans, round(sum(total_plan_time)::numeric, 1) AS plan_ms,
       round(sum(total_exec_time)::numeric, 1) AS exec_ms
  FROM pg_stat_statements
 WHERE dbid = (SELECT oid FROM pg_database WHERE datname = current_database());
SQL
export BIN CONSULTA
exec pg_virtualenv -t -o shared_preload_libraries=pg_stat_statements -o pg_stat_statements.track_planning=on \
  -o pg_stat_statements.max=5000 -o "fsync=$FSYNC" \
  sh -c '"$BIN" && psql -X -q -P pager=off -d zelta_bench_ciclo_caixa -f "$CONSULTA"'
