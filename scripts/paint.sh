#!/usr/bin/env bash
# Paints frames as oil paintings with a built-in preset and writes them as PNG.
#
#   bash scripts/paint.sh [-p PRESET] [-o OUTDIR] [--depth byte|short|float]
#                         [--engine [-t THREADS]] [--list] [--] [FRAME.png ...]
#
# By default every frame takes the road a host's frame takes: our small
# OpenFX host (tools/ofx-host) loads the bundle VelmoraVideoOFX, the plug-in
# starts the filter application VelmoraVideoMain and sends it the frame over
# the link, and the engine paints it there. --engine paints in-process
# through the engine alone (-t sets its worker threads, 0 = one per core).
#
# Without frames it paints the project's sample frames (resources/frames).
# PRESET is a name from the preset list (--list shows them), with or without
# the "SELVO " prefix, in any letter case; the default is "Default". The
# untranslated names work in every language of the filter application, as
# do the names --list shows in it (German "Standard" for "Default"). OUTDIR
# defaults to ./painted and receives <frame>.png for every frame, <frame>
# being the name the frame was given by (a symbolic link's own name, not
# its target's) without its last extension, letter case kept; with
# --engine <frame>-<preset>.png, <preset> being the preset's whole name as
# --list shows it, in lower case, every character that is not a letter or
# a digit made a dash (ladybird-1920x1080-default.png,
# f0000-selvo-abstract.png for f0000.png with -p abstract); a run in
# which a painting or render.log would be the same file as a listed frame
# is refused. --depth sets the image depth the host hands the plug-in: byte
# (8-bit, the default), short (16-bit) or float (32-bit); -t only applies
# with --engine and --depth only without it.
#
# What you see (without --engine): a line while it builds, then the path of
# OUTDIR/render.log, which collects everything the plug-in and the filter
# application write to standard error (the link's notice of its log files
# among it); one line per frame with "frame n of N", the elapsed and the
# estimated remaining time; then one summary line (frames painted, failed,
# mean time per frame, where the images are). On both roads a frame that
# is missing, not a regular file (FIFO, socket, device), not a PNG image or
# cut off, or larger than the road carries (README.md gives the sizes), or
# two frames that would be written to the same file (or to names a folder
# that ignores letter case, as FAT, cannot tell apart), stop the run before
# anything is painted, with the reason on one line ("checking N frames"
# shows when the check takes a while); so does an output folder of another
# user that others may write into (exit 2). A run refused before it paints
# (an unknown preset) leaves no folder or file that it made; an earlier
# render.log and whatever else was there stay as they were. The script's
# own lines never stop the job: with standard error closed or unwritable
# every frame is still painted and the exit status stays the same. A frame
# that fails to paint gets its reason (and the log's last lines), the other
# frames go on; so does a frame that does not fit in memory ("not enough
# memory for a 3840x2160 frame"). Every picture is written complete or not
# at all:
# a full disk or a write past ulimit -f fails the frame with the system's
# reason and the earlier picture stays whole. Ctrl-C (or SIGTERM, SIGHUP)
# stops the run at once: the frame under way is dropped, the plug-in and
# its filter application end and the link's files go; what stays is the
# output folder with the pictures painted so far and (without --engine)
# render.log. A plug-in that has not returned from its render 10 s after
# the stop is left behind: the processes it started are killed and the
# link's files removed. A stop signal the run ignores (started with nohup,
# say) ends neither it nor its filter application.
# A closed output pipe (| head -1) does not end a run: every frame is still
# painted, without its lines. Exit
# status: 0 all painted, 1 a frame failed or the plug-in did not start, 2
# bad arguments or frames, 128 + the signal's number when stopped (130 for
# Ctrl-C).
# Installs missing Debian packages and configures and builds what is needed
# first (build folder: $BUILD_DIR, default build, relative to the
# checkout), one run at a time: a run
# that finds another one building the folder waits for it and says so. A
# configure or build that fails shows the end of its output (all of it in
# <build folder>/paint-build.log) and exits 1. The painting programs (and
# the filter application the plug-in starts) run in the build folder, so a
# core file of a crash (where the system writes core files into the working
# folder) lands there, never in the checkout or among the pictures.
# TMPDIR moves only the render program's own temporary files; the link's
# mailbox files go to SELVO_RPC_DIR, else TMP, else TEMP, else /tmp.
#
# "--" ends the options: every argument after it is a frame, also one whose
# name begins with "-". A name holding a character that is not printable (a
# newline, an escape sequence) is shown quoted with it escaped, as the
# shell's printf %q shows it.
set -euo pipefail
# One line of the script's own on standard error. A line that cannot be
# shown (standard error on a full device, say) stops nothing: the job goes
# on, and its exit status stays what it would have been.
say() {
  printf '%s\n' "$1" >&2 || true
}

preset="Default"
out="painted"
threads=0
depth="byte"
engine=0
list=0
frames=()
threads_given=0
depth_given=0
# A frame's path as the user gave it, made absolute: symbolic links are not
# followed, so that a painting is named after the link and not after its
# target. Only a ".." is resolved, together with what precedes it, the way
# the system resolves it (after a link to a folder it leads into the folder
# the link names); "." and repeated slashes go. A ".." that leads nowhere
# leaves the path as given, for the painting program to refuse.
frame_path() {
  local given=$1 rest part head="" tail=""
  case "$given" in /*) ;; *) given="$PWD/$given" ;; esac
  rest=$given
  while [ -n "$rest" ]; do
    part=${rest%%/*}
    if [ "$part" = "$rest" ]; then rest=""; else rest=${rest#*/}; fi
    case "$part" in
      ''|.) ;;
      ..) head="$head$tail/.."; tail="" ;;
      *) tail="$tail/$part" ;;
    esac
  done
  if [ -n "$head" ]; then
    output_into head realpath -e -- "$head" 2>/dev/null || { printf '%s\n' "$given"; return; }
    if [ "$head" = / ]; then head=""; fi
  fi
  printf '%s\n' "${head}${tail:-/}"
}
# The output of a command ($2...) into the variable named $1, every byte of
# it but the one newline the command ends with: a name that itself ends in
# a newline keeps it, where $(...) would drop it.
output_into() {
  local into=$1 text
  shift
  text=$("$@" && printf x) || return 1
  text=${text%x}
  printf -v "$into" '%s' "${text%$'\n'}"
}
# A name as the lines show it (velmora_shown); quoted gives a plain name
# in single quotes, and one with a character that is not printable as
# velmora_shown does.
source "$(dirname -- "$0")/shown.sh"
quoted() {
  if [[ $1 == *[![:print:]]* ]]; then printf '%q' "$1"; else printf "'%s'" "$1"; fi
}
wants_value() {
  if [ $# -lt 2 ]; then say "paint.sh: $1 wants a value; --help shows the usage"; exit 2; fi
}
add_frame() {
  local frame
  output_into frame frame_path "$1"
  frames+=("$frame")
}
while [ $# -gt 0 ]; do
  case "$1" in
    -p|--preset) wants_value "$@"; preset=$2; shift 2 ;;
    -o|--out) wants_value "$@"; out=$2; shift 2 ;;
    -t|--threads) wants_value "$@"; threads=$2; threads_given=1; shift 2 ;;
    --depth) wants_value "$@"; depth=$2; depth_given=1; shift 2 ;;
    --engine) engine=1; shift ;;
    --list) list=1; shift ;;
    -h|--help) sed -n '2,/^set -euo/p' -- "$0" | sed '$d' | cut -c3-; exit 0 ;;
    --) shift; for frame in "$@"; do add_frame "$frame"; done; break ;;
    -*) say "paint.sh: unknown option $(velmora_shown "$1")"; exit 2 ;;
    *) add_frame "$1"; shift ;;
  esac
done
if [ -z "$out" ]; then
  say "paint.sh: -o wants a folder's name, not ''"; exit 2
fi
# Made absolute here, before the script moves to the checkout, and so never
# taken for an option by the programs it is handed to.
output_into out realpath -m -- "$out"

# Options of the other road are refused rather than ignored, and bad values
# before anything is built.
if [ "$engine" -eq 1 ] && [ "$depth_given" -eq 1 ]; then
  say "paint.sh: --depth sets the images handed to the plug-in; it does not apply with --engine"; exit 2
fi
if [ "$engine" -eq 0 ] && [ "$threads_given" -eq 1 ]; then
  say "paint.sh: -t sets the engine's threads; it applies only with --engine"; exit 2
fi
case "$depth" in
  byte|short|float) ;;
  *) say "paint.sh: --depth is byte, short or float, not $(quoted "$depth")"; exit 2 ;;
esac
if ! [[ "$threads" =~ ^[0-9]+$ ]] || [ "${#threads}" -gt 4 ] || [ "$((10#$threads))" -gt 1024 ]; then
  say "paint.sh: -t wants a whole number from 0 (one per core) to 1024, not $(quoted "$threads")"; exit 2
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

cd -- "$(dirname -- "$0")/.."
source scripts/configure.sh
# A relative build folder is taken from the checkout.
output_into build realpath -m -- "${BUILD_DIR:-build}"
if [ ${#frames[@]} -eq 0 ]; then
  frames=("$PWD"/resources/frames/*.png)
fi
export QT_QPA_PLATFORM=offscreen

# Runs a step of the build quietly, its output added to the log, in a
# process group of its own so that a stop reaches every process of it; when
# the step fails, the end of its output says why.
quietly() {
  local what=$1 status=0
  shift
  setsid "$@" >>"$log" 2>&1 &
  building=$!
  wait "$building" || status=$?
  building=""
  if [ "$status" -ne 0 ]; then
    say "paint.sh: $what failed; the end of its output (all of it in $(velmora_shown "$log")):"
    tail -n 30 "$log" >&2 || true
    exit 1
  fi
}

# Each road's program and the option only it takes.
if [ "$engine" -eq 1 ]; then
  target=velmora_paint
  program="$build/bench/velmora_paint"
  road=(--threads "$threads")
else
  say "building the render program, the plug-in and the filter application in $(velmora_shown "$build") (the first run takes a while)"
  target=velmora_ofx_render
  program="$build/tools/ofx-host/velmora_ofx_render"
  road=(--depth "$depth")
fi
# One run at a time configures and builds the folder; the painting itself
# runs beside other runs. setsid starts programs, so the configure function
# goes to a bash of its own.
velmora_claim_build "$build"
log="$build/paint-build.log"
: >"$log"
quietly "configuring $(velmora_shown "$build")" \
  bash -c "$(declare -f velmora_configure)"$'\n''velmora_configure "$@"' velmora_configure "$build" Release
quietly "building $target" cmake --build "$build" --target "$target" -j "$(nproc)"
velmora_release_build
# Every path handed on is absolute; the frames still come after "--".
cd -- "$build"
if [ "$list" -eq 1 ]; then exec "$program" --list; fi
exec "$program" --preset "$preset" --out "$out" "${road[@]}" -- "${frames[@]}"
