#!/usr/bin/env bash
# The threaded tests (OPC library and station) under ThreadSanitizer, against
# a throw-away PostgreSQL cluster. Builds into build-tsan/ only those test
# programs and what they depend on. Extra arguments go to ctest; without any,
# the tests run are -R 'opc|station'. Not part of CI: the build is long.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="$ROOT/build-tsan"
JOBS="${ZELTA_JOBS:-2}"
"$ROOT/scripts/deps.sh"

# Unoptimised, as the ASan suite: compile time is most of the cost.
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O0 -g -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O0 -g -DNDEBUG" \
  -DZELTA_TSAN=ON -DZELTA_SANITIZE=OFF -DZELTA_TESTS=ON -DZELTA_BENCH=OFF -DZELTA_FUZZ=OFF >/dev/null
cmake --build "$BUILD" -j"$JOBS" --target zelta_testes_threads

"$ROOT/tools/plc-sim/install.sh"
export QT_QPA_PLATFORM=offscreen
# A report fails the test (exit code 66); the suppressions cover third-party
# libraries only. node and the PostgreSQL server are not instrumented.
export TSAN_OPTIONS="halt_on_error=0:exitcode=66:second_deadlock_stack=1:history_size=4:suppressions=$ROOT/scripts/tsan.supp:print_suppressions=0"
cd "$BUILD"
if [ $# -eq 0 ]; then set -- -R 'opc|station'; fi
pg_virtualenv -t ctest --output-on-failure -j"$JOBS" "$@"
