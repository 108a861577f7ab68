#!/usr/bin/env bash
# Paints frames as oil paintings with a built-in preset and writes them as PNG.
#
#   bash scripts/paint.sh [-p PRESET] [-o OUTDIR] [--depth byte|short|float]
#                         [--engine [-t THREADS]] [--list] [FRAME.png ...]
#
# By default every frame takes the road a host's frame takes: a test host
# loads the OpenFX bundle VelmoraVideoOFX, the plug-in starts the filter
# application VelmoraVideoMain and sends it the frame over the link, and the
# engine paints it there. --engine paints in-process through the engine alone
# (-t sets its worker threads, 0 = one per core).
#
# Without frames it paints the project's sample frames (resources/frames).
# PRESET is a name from the preset list (--list shows them), with or without
# the "SELVO " prefix; the default is "Default". OUTDIR defaults to ./painted.
# Installs missing Debian packages and builds what is needed first (build
# folder: $BUILD_DIR, default build).
set -euo pipefail

preset="Default"
out="painted"
threads=0
depth="byte"
engine=0
list=0
frames=()
while [ $# -gt 0 ]; do
  case "$1" in
    -p|--preset) preset="$2"; shift 2 ;;
    -o|--out) out="$2"; shift 2 ;;
    -t|--threads) threads="$2"; shift 2 ;;
    --depth) depth="$2"; shift 2 ;;
    --engine) engine=1; shift ;;
    --list) list=1; shift ;;
    -h|--help) sed -n '2,17p' "$0"; exit 0 ;;
    -*) echo "paint.sh: unknown option $1" >&2; exit 2 ;;
    *) frames+=("$(realpath "$1")"); shift ;;
  esac
done
out="$(realpath -m "$out")"

cd "$(dirname "$0")/.."
source scripts/configure.sh
build=${BUILD_DIR:-build}
velmora_configure "$build" Release >/dev/null
if [ ${#frames[@]} -eq 0 ]; then
  frames=("$PWD"/resources/frames/*.png)
fi
export QT_QPA_PLATFORM=offscreen

if [ "$engine" -eq 1 ]; then
  cmake --build "$build" --target velmora_paint -j "$(nproc)" >/dev/null
  if [ "$list" -eq 1 ]; then exec "$build/bench/velmora_paint" --list; fi
  exec "$build/bench/velmora_paint" --preset "$preset" --out "$out" --threads "$threads" "${frames[@]}"
fi

cmake --build "$build" --target velmora_ofx_render -j "$(nproc)" >/dev/null
if [ "$list" -eq 1 ]; then exec "$build/tools/ofx-host/velmora_ofx_render" --list; fi
exec "$build/tools/ofx-host/velmora_ofx_render" --preset "$preset" --depth "$depth" --out "$out" "${frames[@]}"
