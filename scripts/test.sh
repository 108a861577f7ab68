#!/usr/bin/env bash
# Installs what is missing, configures, builds and runs every test through CTest.
set -euo pipefail
cd -- "$(dirname -- "$0")/.."
source scripts/configure.sh
# Absolute (a relative one from the checkout), so that no program it is
# handed to takes a name such as "--version" for an option.
build=$(realpath -m -- "${BUILD_DIR:-build}")
# One run at a time configures and builds a folder (a paint.sh run too).
velmora_claim_build "$build"
velmora_configure "$build" Release
cmake --build "$build" -j "$(nproc)"
velmora_release_build
export QT_QPA_PLATFORM=offscreen

# Frames must paint to the same bytes in every build type: the engine's pinned
# output hashes come from a Release build, so a Debug build of that test must
# reproduce them too.
debug=${build}-debug
velmora_claim_build "$debug"
velmora_configure "$debug" Debug -DVELMORA_BUILD_BENCH=OFF >/dev/null
cmake --build "$debug" --target test_engine_filter -j "$(nproc)" >/dev/null
velmora_release_build
"$debug/tests/filter/test_engine_filter" --gtest_filter='Filter.PinnedOutput*' --gtest_brief=1
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 600
