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
HOST="$ROOT/build/bin/zelta-host"
# The demo opens on the PLC line, running; options given to run.sh come
# after these and win (e.g. --linha 2).
DEMO=(--linha 1 --iniciar)
echo
if [ -n "${DISPLAY:-}" ]; then
  "$HOST" "${DEMO[@]}" "$@" "$CONN"
else
  CAPTURA="$ROOT/build/captura-estacao.png"
  echo "(sem display: abrindo em tela virtual)"
  xvfb-run -a -s "-screen 0 1280x800x24" "$HOST" --captura "$CAPTURA" --fechar-apos 3000 "${DEMO[@]}" "$@" "$CONN" 2>/dev/null
fi
