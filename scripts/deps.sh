#!/usr/bin/env bash
# Installs the Debian packages the build, the demo and the tests need.
# Quick when all are present; never upgrades a package that is installed
# (a running PostgreSQL stays on its version).
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev libgl-dev
  qt6-serialport-dev
  libpq-dev postgresql-15 postgresql-client-15 postgresql-common
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  xvfb xauth
  nodejs
  poppler-utils libasound2-dev fonts-liberation
  python3 python3-pil zbar-tools
  cups-daemon cups-client libcups2-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "faltam pacotes: ${missing[*]} (rode como root para instalá-los)" >&2
  exit 1
fi
echo "instalando: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
# The server package's set-up may try to start its default cluster; in a
# container without an init system that is allowed to fail quietly.
apt-get install -y -qq --no-install-recommends --no-upgrade "${missing[@]}" >/dev/null
