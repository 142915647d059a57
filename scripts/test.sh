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
pg_virtualenv -t ctest --output-on-failure -j"$(nproc)" "$@"
