#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Makes the README's pictures of the window (docs/main-menu.png, docs/game.png)
# with the program itself on SDL's offscreen video driver, and of the web page
# on a phone (docs/page-upright.png, docs/page-on-its-side.png) in headless
# Chromium, after building it with web.sh.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
"$top/scripts/ensure-packages.sh" cmake ninja-build g++ libsdl2-dev console-data zlib1g-dev
cmake -S "$top" -B "$top/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$top/build" --target screenshots >/dev/null
mkdir -p "$top/docs"
"$top/build/screenshots" "$top/build/data" "$top/docs"
"$top/web.sh" >/dev/null
"$top/scripts/ensure-packages.sh" chromium python3
python3 "$top/tools/page_screenshots.py" "$top/build-web" "$top/docs"
