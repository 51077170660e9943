#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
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

# The build says how far it has got (on one line where there is a terminal);
# one that fails shows its own errors, the whole of it stays in the log.
log="$top/build/play.log"
mkdir -p "$top/build"
failed() {
  if grep -q '^FAILED:' "$log"; then sed -n '/^FAILED:/,$p' "$log" >&2; else cat "$log" >&2; fi
  echo "play.sh: $1 failed (all of it is in $log)" >&2
  exit 1
}
progress() {
  local line done_ total shown=0
  while IFS= read -r line; do
    printf '%s\n' "$line"
    [[ $line =~ ^\[([0-9]+)/([0-9]+)\]\  ]] || continue
    # Looking at the sources' folders is no step of a build.
    [[ $line == *"Re-checking globbed directories..." ]] && continue
    done_=${BASH_REMATCH[1]} total=${BASH_REMATCH[2]}
    if [ -t 2 ]; then
      printf '\rBuilding %s: %d of %d steps (%d%%)' "$program" "$done_" "$total" $((100 * done_ / total)) >&2
    elif [ "$shown" = 0 ]; then
      echo "Building $program ($total steps)" >&2
    fi
    shown=1
  done >>"$log"
  if [ "$shown" = 1 ] && [ -t 2 ]; then printf '\n' >&2; fi
}
cmake -S "$top" -B "$top/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$log" 2>&1 || failed "setting up the build"
NINJA_STATUS='[%f/%t] ' cmake --build "$top/build" --target "$program" fallwerk_data 2>&1 | progress ||
  failed "the build"

# The game makes the game folder where it is missing, copies in the build's
# data files that the folder lacks (never over a file of the player's) and
# plays there.
exec "$top/build/$program" --data-dir="$top/build/data"
