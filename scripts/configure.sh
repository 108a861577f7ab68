# Sourced by the project's scripts: installs missing packages and configures
# a build folder.
#   velmora_configure <build folder> <build type> [extra cmake arguments...]
# An existing folder keeps its cache and is only re-configured.
velmora_configure() {
  local dir=$1 type=$2
  shift 2
  local gen=()
  if command -v ninja >/dev/null 2>&1; then gen=(-G Ninja); fi
  if [ ! -f "$dir/CMakeCache.txt" ]; then
    cmake -S . -B "$dir" "${gen[@]}" -DCMAKE_BUILD_TYPE="$type" "$@"
  else
    cmake -S . -B "$dir"
  fi
}

bash scripts/install-deps.sh
