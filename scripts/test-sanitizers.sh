#!/usr/bin/env bash
# The whole test suite under AddressSanitizer + UndefinedBehaviorSanitizer,
# leak checking included, against a throw-away PostgreSQL cluster. Builds into
# build-asan/ only the test programs and the benchmarks (whose smoke passes
# are part of the suite) and what they depend on; no fuzz targets. Extra
# arguments go to ctest (-R opc).
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="$ROOT/build-asan"
"$ROOT/scripts/deps.sh"

# Unoptimised: about a third less compile time than -O1, which is most of
# this suite's cost (the tests wait on the database and sockets, not the CPU).
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O0 -g -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O0 -g -DNDEBUG" \
  -DZELTA_SANITIZE=ON -DZELTA_TESTS=ON -DZELTA_BENCH=ON -DZELTA_FUZZ=OFF >/dev/null

# The test programs and what they depend on (the module, the OPC library,
# the device simulators).
cmake --build "$BUILD" -j"$(nproc)" --target zelta_testes zelta_benchmarks

"$ROOT/tools/plc-sim/install.sh"
export QT_QPA_PLATFORM=offscreen
# Stop at the first error with a full stack; leaks are errors too. Programs
# that are not instrumented (node, the PostgreSQL server) ignore these.
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=0:detect_leaks=1:print_stacktrace=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1:detect_odr_violation=2"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$ROOT/scripts/lsan.supp:print_suppressions=0"
cd "$BUILD"
# The simulator's own test runs only node: nothing of ours to instrument.
# The soak (label "soak") is left out: under the sanitizers it takes many
# times longer and its memory figures say nothing.
if [ $# -eq 0 ]; then set -- -E '^plc_sim_test$' -LE soak; fi
# As the plain suite: twice the cores (the programs mostly wait).
pg_virtualenv -t ctest --output-on-failure -j"$(( $(nproc) * 2 ))" "$@"
