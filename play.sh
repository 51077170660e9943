#!/usr/bin/env bash
# Builds FALLWERK if needed and starts it in this terminal, in the player's
# game folder ($XDG_DATA_HOME/fallwerk, else ~/.local/share/fallwerk).
# With --window it starts in a window of its own instead (fallwerk-window).
set -euo pipefail
top="$(cd "$(dirname "$0")" && pwd)"
program=fallwerk
packages=(cmake ninja-build g++ libsdl2-dev lld)
if [ "${1:-}" = "--window" ]; then
  program=fallwerk-window
  packages+=(console-data)  # the console font the window's VGA font is made from
elif [ $# -gt 0 ]; then
  echo "usage: play.sh [--window]" >&2
  exit 2
fi
"$top/scripts/ensure-packages.sh" "${packages[@]}"
cmake -S "$top" -B "$top/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$top/build" --target "$program" fallwerk_data >/dev/null

# The game makes the game folder where it is missing, copies in the build's
# data files that the folder lacks (never over a file of the player's) and
# plays there.
exec "$top/build/$program" --data-dir="$top/build/data"
