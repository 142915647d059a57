#!/usr/bin/env bash
# The demo: installs what is missing, builds, starts the local database with
# its demo data and opens the station through the stand-in host. With a
# display the window stays until closed; without one it runs under a
# virtual display and a screenshot is saved.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
"$ROOT/scripts/deps.sh"
"$ROOT/scripts/build.sh"
"$ROOT/scripts/db.sh" start
CONN="$("$ROOT/scripts/db.sh" conninfo)"
# The demo plant's peripheral and PLC parameters belong to this workstation
# name (NomeEstacao reads ClientName before the computer's name).
export ClientName="${ClientName:-ESTACAO-DEMO}"
"$ROOT/tools/plc-sim/install.sh"
HOST="$ROOT/build/bin/zelta-host"
# The line's PLC: the simulator on the demo plant's endpoint (loopback 4840)
# hands over the demo boxes one by one as the station answers the handshake.
PLC_LOG="$ROOT/build/plc-sim.log"
node "$ROOT/tools/plc-sim/plc-sim.js" --port 4840 --no-exit "$ROOT/scripts/demo/caixas-linha1.txt" >"$PLC_LOG" 2>&1 &
PLC_PID=$!
trap 'kill "$PLC_PID" 2>/dev/null || true' EXIT
for _ in $(seq 100); do grep -q '^pronto' "$PLC_LOG" && break; sleep 0.1; done
# The demo opens on the PLC line, running; options given to run.sh come
# after these and win (e.g. --linha 2).
DEMO=(--linha 1 --iniciar)
echo
if [ -n "${DISPLAY:-}" ]; then
  "$HOST" "${DEMO[@]}" "$@" "$CONN"
else
  CAPTURA="$ROOT/build/captura-estacao.png"
  echo "(sem display: abrindo em tela virtual)"
  xvfb-run -a -s "-screen 0 1280x800x24" "$HOST" --captura "$CAPTURA" --fechar-apos 8000 "${DEMO[@]}" "$@" "$CONN" 2>/dev/null
fi
# What the station did with the demo boxes today.
echo
echo "Caixas entregues pelo CLP simulado: $(grep -c 'identificador = 1' "$PLC_LOG" || true)"
echo "Log da estação hoje (mensagem: linhas):"
psql "$CONN" -Atq -F ': ' -c "SELECT coalesce(mensagem_erro, '(sem mensagem)'), count(*) FROM zelta_pcp.producao_automatica
  WHERE data_criacao >= current_date GROUP BY 1 ORDER BY 2 DESC" | sed 's/^/  /'
