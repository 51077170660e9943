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

# Where the player's data lives; without HOME (a service, a bare env -i),
# the home the password database names.
data_home="${XDG_DATA_HOME:-}"
if [ -z "$data_home" ]; then
  home="${HOME:-$( (getent passwd "$(id -u)" || true) | cut -d: -f6)}"
  if [ -z "$home" ]; then
    echo "play.sh: neither XDG_DATA_HOME nor HOME is set, and your account names no home:" >&2
    echo "play.sh: set one of them to say where your game folder should be." >&2
    exit 1
  fi
  data_home="$home/.local/share"
fi
game_dir="$data_home/fallwerk"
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
exec "$top/build/$program"
