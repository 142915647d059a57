#!/usr/bin/env bash
# The demo: installs what is missing, builds, starts the local database with
# its demo data and runs the stand-in host against it.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
"$ROOT/scripts/deps.sh"
"$ROOT/scripts/build.sh"
"$ROOT/scripts/db.sh" start
echo
echo "== host: verificação das rotinas compartilhadas =="
"$ROOT/build/host/zelta-host" --empresa 1 "$("$ROOT/scripts/db.sh" conninfo)"
