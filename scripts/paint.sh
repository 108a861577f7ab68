#!/usr/bin/env bash
# Paints frames as oil paintings with a built-in preset and writes them as PNG.
#
#   bash scripts/paint.sh [-p PRESET] [-o OUTDIR] [--depth byte|short|float]
#                         [--engine [-t THREADS]] [--list] [FRAME.png ...]
#
# By default every frame takes the road a host's frame takes: our small
# OpenFX host (tools/ofx-host) loads the bundle VelmoraVideoOFX, the plug-in
# starts the filter application VelmoraVideoMain and sends it the frame over
# the link, and the engine paints it there. --engine paints in-process
# through the engine alone (-t sets its worker threads, 0 = one per core).
#
# Without frames it paints the project's sample frames (resources/frames).
# PRESET is a name from the preset list (--list shows them), with or without
# the "SELVO " prefix, in any letter case; the default is "Default". OUTDIR
# defaults to ./painted and receives <frame>.png for every frame
# (<frame>-<preset>.png with --engine); a run in which a painting or
# render.log would be the same file as a listed frame is refused. --depth
# sets the image depth the host hands the plug-in: byte (8-bit, the
# default), short (16-bit) or
# float (32-bit); -t only applies with --engine and --depth only without it.
#
# What you see (without --engine): a line while it builds, then the path of
# OUTDIR/render.log, which collects everything the plug-in and the filter
# application write to standard error (the link's notice of its log files
# among it); one line per frame with "frame n of N", the elapsed and the
# estimated remaining time; then one summary line (frames painted, failed,
# mean time per frame, where the images are). On both roads a frame that
# is missing, not a PNG image or cut off, or larger than the road carries
# (README.md gives the sizes), or two frames that would be written to the
# same file, stop the run before anything is painted, with the reason on
# one line ("checking N frames" shows when the check takes a while); a
# frame that fails to paint gets its reason (and the log's last lines),
# the other frames go on. Every picture is written
# complete or not at all. Ctrl-C (or SIGTERM, SIGHUP) stops the run at
# once and leaves nothing behind. Exit status: 0 all painted, 1 a frame
# failed or the plug-in did not start, 2 bad arguments or frames, 128 + the
# signal's number when stopped (130 for Ctrl-C).
# Installs missing Debian packages and builds what is needed first (build
# folder: $BUILD_DIR, default build); a build that fails shows the end of
# its output (all of it in <build folder>/paint-build.log) and exits 1.
set -euo pipefail

preset="Default"
out="painted"
threads=0
depth="byte"
engine=0
list=0
frames=()
threads_given=0
depth_given=0
value_of() {
  if [ $# -lt 2 ]; then echo "paint.sh: $1 wants a value; --help shows the usage" >&2; exit 2; fi
  printf '%s' "$2"
}
while [ $# -gt 0 ]; do
  case "$1" in
    -p|--preset) preset="$(value_of "$@")"; shift 2 ;;
    -o|--out) out="$(value_of "$@")"; shift 2 ;;
    -t|--threads) threads="$(value_of "$@")"; threads_given=1; shift 2 ;;
    --depth) depth="$(value_of "$@")"; depth_given=1; shift 2 ;;
    --engine) engine=1; shift ;;
    --list) list=1; shift ;;
    -h|--help) sed -n '2,/^set -euo/p' "$0" | sed '$d' | cut -c3-; exit 0 ;;
    -*) echo "paint.sh: unknown option $1" >&2; exit 2 ;;
    *) frames+=("$(realpath -m "$1")"); shift ;;
  esac
done
out="$(realpath -m "$out")"

# Options of the other road are refused rather than ignored, and bad values
# before anything is built.
if [ "$engine" -eq 1 ] && [ "$depth_given" -eq 1 ]; then
  echo "paint.sh: --depth sets the images handed to the plug-in; it does not apply with --engine" >&2; exit 2
fi
if [ "$engine" -eq 0 ] && [ "$threads_given" -eq 1 ]; then
  echo "paint.sh: -t sets the engine's threads; it applies only with --engine" >&2; exit 2
fi
case "$depth" in
  byte|short|float) ;;
  *) echo "paint.sh: --depth is byte, short or float, not '$depth'" >&2; exit 2 ;;
esac
if ! [[ "$threads" =~ ^[0-9]+$ ]] || [ "${#threads}" -gt 4 ] || [ "$((10#$threads))" -gt 1024 ]; then
  echo "paint.sh: -t wants a whole number from 0 (one per core) to 1024, not '$threads'" >&2; exit 2
fi

# A stop signal (Ctrl-C, SIGTERM, SIGHUP) while something is built ends the
# build as well, also when only this script was signalled, and the script
# with 128 + the signal's number, as the painting programs do. The painting
# programs replace this script (exec) and take such signals themselves.
building=""
stop_build() {
  trap - INT TERM HUP
  if [ -n "$building" ]; then
    kill -TERM -- "-$building" 2>/dev/null || kill -TERM "$building" 2>/dev/null || true
    wait "$building" 2>/dev/null || true
  fi
  exit "$1"
}
trap 'stop_build 130' INT
trap 'stop_build 143' TERM
trap 'stop_build 129' HUP

cd "$(dirname "$0")/.."
source scripts/configure.sh
build=${BUILD_DIR:-build}
velmora_configure "$build" Release >/dev/null
if [ ${#frames[@]} -eq 0 ]; then
  frames=("$PWD"/resources/frames/*.png)
fi
export QT_QPA_PLATFORM=offscreen

# Builds a target quietly; when the build fails, its last lines say why.
build_target() {
  local log
  mkdir -p "$build"
  log="$(realpath -m "$build")/paint-build.log"
  # In a process group of its own, so that a stop reaches every compiler.
  setsid cmake --build "$build" --target "$1" -j "$(nproc)" >"$log" 2>&1 &
  building=$!
  local status=0
  wait "$building" || status=$?
  building=""
  if [ "$status" -ne 0 ]; then
    echo "paint.sh: building $1 failed; the end of its output (all of it in $log):" >&2
    tail -n 30 "$log" >&2
    exit 1
  fi
}

# Each road's program and the option only it takes.
if [ "$engine" -eq 1 ]; then
  target=velmora_paint
  program="$build/bench/velmora_paint"
  road=(--threads "$threads")
else
  echo "building the render program, the plug-in and the filter application in $build (the first run takes a while)" >&2
  target=velmora_ofx_render
  program="$build/tools/ofx-host/velmora_ofx_render"
  road=(--depth "$depth")
fi
build_target "$target"
if [ "$list" -eq 1 ]; then exec "$program" --list; fi
exec "$program" --preset "$preset" --out "$out" "${road[@]}" "${frames[@]}"
