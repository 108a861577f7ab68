#!/usr/bin/env bash
# Builds the UI library's tests, its gallery, the About dialog pictures and
# the picture generator with AddressSanitizer and UndefinedBehaviorSanitizer
# (folder build-asan, or $BUILD_DIR) and runs every UI test as CTest does,
# offscreen and under Xvfb.
# Any sanitizer report fails its test. Leaks that belong to Qt's platform
# plug-ins and the system libraries below them are suppressed, each named in
# tests/ui/lsan-suppressions.txt; nothing of ours is.
set -euo pipefail
cd -- "$(dirname -- "$0")/.."
source scripts/configure.sh
dir=$(realpath -m -- "${BUILD_DIR:-build-asan}")
flags="-fsanitize=address,undefined -fno-omit-frame-pointer"
export ASAN_OPTIONS=detect_leaks=1
export LSAN_OPTIONS="suppressions=$PWD/tests/ui/lsan-suppressions.txt:fast_unwind_on_malloc=0:print_suppressions=0"
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
velmora_configure "$dir" Debug -DVELMORA_BUILD_BENCH=OFF \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_C_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" \
  -DCMAKE_SHARED_LINKER_FLAGS="$flags" -DCMAKE_MODULE_LINKER_FLAGS="$flags"
cmake --build "$dir" -j "$(nproc)" \
  --target test_ui_style test_ui_font test_ui_scaled test_assetgen velmora_style_gallery \
           test_picture_writes velmora_about_shots
ctest --test-dir "$dir/tests/ui" -j "$(nproc)" --timeout 900 --output-on-failure
