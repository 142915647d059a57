#!/usr/bin/env bash
# Installs the simulator's npm packages (node-opcua) from the lock file.
# Quick when they are already there.
set -euo pipefail
cd "$(dirname "$0")"
# Some nodejs builds carry npm; Debian's own needs the separate package.
if ! command -v npm >/dev/null; then
  if [ "$(id -u)" -eq 0 ]; then
    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends npm >/dev/null
  else
    echo "plc-sim: npm não encontrado (instale o pacote npm)" >&2
    exit 1
  fi
fi
stamp=node_modules/.package-lock.json
if [ -f "$stamp" ] && [ -d node_modules/node-opcua ] && [ "$stamp" -nt package-lock.json ]; then
  exit 0
fi
npm ci --no-audit --no-fund --loglevel=error >/dev/null
