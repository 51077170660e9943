#!/usr/bin/env bash
# Builds FALLWERK if needed and starts it in this terminal, in the player's
# game folder ($XDG_DATA_HOME/fallwerk, else ~/.local/share/fallwerk).
set -euo pipefail
top="$(cd "$(dirname "$0")" && pwd)"
"$top/scripts/ensure-packages.sh" cmake ninja-build g++
cmake -S "$top" -B "$top/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$top/build" --target fallwerk >/dev/null

game_dir="${XDG_DATA_HOME:-$HOME/.local/share}/fallwerk"
mkdir -p "$game_dir"
# Seed the game folder with the data files it lacks; never overwrite the
# player's own files.
if [ -d "$top/build/data" ]; then
  for f in "$top/build/data"/*; do
    [ -e "$f" ] || continue
    [ -e "$game_dir/$(basename "$f")" ] || cp "$f" "$game_dir/"
  done
fi
cd "$game_dir"
exec "$top/build/fallwerk"
