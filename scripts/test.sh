#!/usr/bin/env bash
# All tests: installs what is missing, builds, and runs the test suite
# against a throw-away PostgreSQL cluster (the demo database is not touched).
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
"$ROOT/scripts/deps.sh"
ZELTA_BENCH=1 "$ROOT/scripts/build.sh"
export QT_QPA_PLATFORM=offscreen
"$ROOT/tools/plc-sim/install.sh"
cd "$ROOT/build"
# Twice the cores: the programs mostly wait on the database, the PLC
# simulator and sockets (measured on 2 cores: 2 at once 113 s, 4 at once
# 92 s; 8 at once no faster than 4).
pg_virtualenv -t ctest --output-on-failure -j"$(( $(nproc) * 2 ))" "$@"
