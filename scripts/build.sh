#!/usr/bin/env bash
# Configures and builds into build/ (Release with debug info). Arguments are
# targets (default: all); ZELTA_BENCH=1 adds the benchmarks.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
cmake -S "$ROOT" -B "$ROOT/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZELTA_BENCH="$([ "${ZELTA_BENCH:-0}" = 1 ] && echo ON || echo OFF)" >/dev/null
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build "$ROOT/build" -j"$(nproc)" "${targets[@]}"
