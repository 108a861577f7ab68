#!/usr/bin/env bash
# Installs what is missing, configures, builds and runs every test through CTest.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build=${BUILD_DIR:-build}
gen=()
if command -v ninja >/dev/null 2>&1; then gen=(-G Ninja); fi
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" "${gen[@]}" -DCMAKE_BUILD_TYPE=Release
else
  cmake -S . -B "$build"
fi
cmake --build "$build" -j "$(nproc)"
export QT_QPA_PLATFORM=offscreen

# Frames must paint to the same bytes in every build type: the engine's pinned
# output hashes come from a Release build, so a Debug build of that test must
# reproduce them too.
debug=${build}-debug
if [ ! -f "$debug/CMakeCache.txt" ]; then
  cmake -S . -B "$debug" "${gen[@]}" -DCMAKE_BUILD_TYPE=Debug -DVELMORA_BUILD_BENCH=OFF >/dev/null
fi
cmake --build "$debug" --target test_engine_filter -j "$(nproc)" >/dev/null
"$debug/tests/filter/test_engine_filter" --gtest_filter='Filter.PinnedOutput*' --gtest_brief=1
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 600
