#!/usr/bin/env bash
# Builds the Debian package build-pkg/zelta-estacao_<versão>_<arq>.deb: the
# module, the host, the OPC library, zelta-db, the simulators (the PLC's with
# its npm packages), the SQL files and the docs, under /usr (see
# cmake/Instalacao.cmake). Its own build folder, configured for the installed
# paths; ccache makes it cheap after a build of the same tree.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="$ROOT/build-pkg"
"$ROOT/scripts/deps.sh"
# dpkg-shlibdeps reads the library dependencies off the binaries.
if ! command -v dpkg-shlibdeps >/dev/null; then
  if [ "$(id -u)" -ne 0 ]; then echo "falta o pacote dpkg-dev (rode como root)" >&2; exit 1; fi
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends dpkg-dev file >/dev/null
fi
"$ROOT/tools/plc-sim/install.sh"
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZELTA_TESTS=OFF -DZELTA_BENCH=OFF -DZELTA_FUZZ=OFF \
  -DCMAKE_INSTALL_PREFIX=/usr -DZELTA_SQL_DIR=/usr/share/zelta-estacao/sql >/dev/null
cmake --build "$BUILD" -j"$(nproc)"
cd "$BUILD"
rm -f ./*.deb
cpack -G DEB >/dev/null
ls "$BUILD"/*.deb
