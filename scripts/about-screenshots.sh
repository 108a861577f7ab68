#!/usr/bin/env bash
# Writes pictures of the filter application's About dialog, for people to
# look at: about-<language>-<scale in percent>.png for each language and UI
# scale, drawn on a 2560 x 1600 Xvfb screen (large enough for scale 1.5).
#
#   bash scripts/about-screenshots.sh [output folder] [languages] [scales]
#
# Defaults: build-shots/about-shots, "en,de", "1.0,1.5". Languages are the
# interface codes (en de fr es it pt jp ru). Builds the picture program in
# the build folder given by BUILD_DIR (default: build-shots).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
build=$(realpath -m -- "${BUILD_DIR:-$root/build-shots}")
out=$(realpath -m -- "${1:-$build/about-shots}")
languages="${2:-en,de}"
scales="${3:-1.0,1.5}"
source scripts/configure.sh
velmora_configure "$build" Release
cmake --build "$build" --target velmora_about_shots -j "${JOBS:-4}"
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 2560x1600x24 -dpi 96" \
  "$build/tests/app/velmora_about_shots" "$out" "$languages" "$scales"
