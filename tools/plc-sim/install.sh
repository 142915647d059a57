#!/usr/bin/env bash
# Installs the simulator's npm packages (node-opcua) from the lock file.
# Quick when they are already there.
set -euo pipefail
cd "$(dirname "$0")"
if ! command -v npm >/dev/null; then
  echo "plc-sim: npm não encontrado (instale nodejs e npm)" >&2
  exit 1
fi
stamp=node_modules/.package-lock.json
if [ -f "$stamp" ] && [ -d node_modules/node-opcua ] && [ "$stamp" -nt package-lock.json ]; then
  exit 0
fi
npm ci --no-audit --no-fund --loglevel=error >/dev/null
