#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Builds FALLWERK's web page into build-web/: fallwerk.html with its script
# (fallwerk.js), the WebAssembly module (fallwerk.wasm), the shipped files
# (fallwerk.data), and what makes it an app that plays offline: its manifest,
# icons and service worker (fallwerk-sw.js).  Installs what the build needs
# first (Debian's emscripten, and what the data files, the VGA font and the
# icon are made with).  A browser loads
# the page from a web server, not from a file: serve build-web/, e.g.
#   python3 -m http.server -d build-web 8000
# and open http://localhost:8000/fallwerk.html.
set -euo pipefail
top="$(cd "$(dirname "$0")" && pwd)"
"$top/scripts/ensure-packages.sh" cmake ninja-build g++ emscripten console-data libsdl2-dev zlib1g-dev
# Emscripten's tools run on node, and look for its modules (acorn) where
# Debian keeps them, which a node not of Debian's does not search.
export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"
cmake -S "$top" -B "$top/build-web" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$top/frontend/web/toolchain.cmake" >/dev/null
cmake --build "$top/build-web"
echo "web.sh: the page is in $top/build-web/fallwerk.html; a browser needs it served, e.g."
echo "  python3 -m http.server -d '$top/build-web' 8000   # then open http://localhost:8000/fallwerk.html"
