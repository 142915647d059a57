#!/usr/bin/env bash
# The guides' pictures, made by the build: the window tests that draw what
# the guides show save their pictures in docs/img/guia (ZELTA_CAPTURAS), on
# a throw-away database, offscreen. Run after a change to the window and
# commit the pictures with it.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
PASTA="${1:-$ROOT/docs/img/guia}"
"$ROOT/scripts/deps.sh"
"$ROOT/scripts/build.sh" test_station_window test_station_demo
mkdir -p "$PASTA"
export QT_QPA_PLATFORM=offscreen ZELTA_CAPTURAS="$PASTA"
cd "$ROOT/build"
pg_virtualenv -t sh -c '
  tests/station/window/test_station_window --gtest_filter="JanelaEstacao.Captura:JanelaEstacao.ReimprimirEtiquetaDaLinhaDoLog:JanelaEstacao.ResumoDoDiaNaVisualizacao:TabelaErros.ButtonPreviewsTheTableAndReleasesTheWindow" &&
  tests/station/window/test_station_demo'
ls -1 "$PASTA"
