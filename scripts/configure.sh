# Sourced by the project's scripts: installs missing packages and configures
# a build folder.
#   velmora_configure <build folder> <build type> [extra cmake arguments...]
# An existing folder keeps its cache and is only re-configured. The folder
# goes to cmake as an absolute path, so that a name such as "--version" is
# never read as an option.
velmora_configure() {
  local dir type=$2
  dir=$(realpath -m -- "$1")
  shift 2
  local gen=()
  if command -v ninja >/dev/null 2>&1; then gen=(-G Ninja); fi
  if [ ! -f "$dir/CMakeCache.txt" ]; then
    cmake -S . -B "$dir" "${gen[@]}" -DCMAKE_BUILD_TYPE="$type" "$@"
  else
    cmake -S . -B "$dir"
  fi
}

# Two runs that configure or build one folder at once break each other's
# generated files, so a run takes the folder for itself first:
#   velmora_claim_build <build folder>
# holds it until velmora_release_build or the shell's end (also a killed
# one: the lock goes with its open file). A second run waits here and says
# so; it looks again every moment, so that a stop signal's trap runs soon.
velmora_claim_build() {
  mkdir -p -- "$1"
  exec {velmora_build_lock}>"$1/build.lock"
  if flock -n "$velmora_build_lock"; then return 0; fi
  # Said if it can be: a line that cannot be shown does not stop the run.
  echo "waiting for another run to finish building in $(velmora_shown "$(realpath -- "$1")")" >&2 || true
  until flock -n "$velmora_build_lock"; do sleep 0.2; done
}
velmora_release_build() {
  exec {velmora_build_lock}>&-
}

source "$(dirname -- "${BASH_SOURCE[0]}")/shown.sh"

bash scripts/install-deps.sh
