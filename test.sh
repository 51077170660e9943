#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Builds FALLWERK and its tests if needed and runs every test: once in a plain
# build (unit tests, end-to-end runs of the real binary in tmux), once built
# with AddressSanitizer and UndefinedBehaviorSanitizer; then each fuzzer
# (clang's libFuzzer, with both sanitizers) for a few seconds; then the web
# page (web.sh) in headless Chromium.
set -euo pipefail
top="$(cd "$(dirname "$0")" && pwd)"
# zlib1g-dev for the window's icon; groff-base, man-db and desktop-file-utils
# check the manual page and the desktop entry of the installed tree;
# emscripten and chromium build and show the web page; xvfb and xdotool
# give the window a display and keys; dpkg-dev, debhelper, lintian and
# appstream build and judge the Debian package, x11-apps takes pictures of
# its window; vim holds the terminal while a game ends in the background.
"$top/scripts/ensure-packages.sh" cmake ninja-build g++ libgtest-dev tmux libsdl2-dev lld console-data \
  zlib1g-dev groff-base man-db desktop-file-utils emscripten chromium python3 xvfb xdotool \
  build-essential dpkg-dev debhelper lintian appstream x11-apps vim
jobs="$(nproc)"

cmake -S "$top" -B "$top/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$top/build"
ctest --test-dir "$top/build" --output-on-failure -j "$jobs"

cmake -S "$top" -B "$top/build-asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DFALLWERK_SANITIZE=ON \
  -DFALLWERK_BENCH=OFF >/dev/null
cmake --build "$top/build-asan"
ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS="suppressions=$top/tests/lsan.supp" UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir "$top/build-asan" --output-on-failure -j "$jobs"

"$top/tests/fuzz/run.sh" --build
ctest --test-dir "$top/build-fuzz" --output-on-failure -j "$jobs"

"$top/web.sh"
ctest --test-dir "$top/build-web" --output-on-failure
