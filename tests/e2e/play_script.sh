#!/usr/bin/env bash
# play.sh starts the build's game in the player's game folder, which the game
# makes and fills from the build's data ($XDG_DATA_HOME's, else HOME's; the
# rest of the rule is the unit tests'), and refuses arguments it does not
# know.  Building is not its part here: cmake is a stub that does nothing.
source "$(dirname "$0")/tmux_lib.bash" "$1"
top=$(cd "$(dirname "$0")/../.." && pwd)

# play.sh runs the build's own binary; this test runs the one it was given.
repo="$WORK/repo"
mkdir -p "$repo/build" "$repo/scripts" "$WORK/stub" "$WORK/cwd"
cp "$top/play.sh" "$repo/"
printf '#!/bin/sh\nexit 0\n' >"$repo/scripts/ensure-packages.sh"
ln -s "$FW" "$repo/build/fallwerk"
ln -s "$(dirname "$FW")/data" "$repo/build/data"
printf '#!/bin/sh\nexit 0\n' >"$WORK/stub/cmake"
chmod +x "$repo/scripts/ensure-packages.sh" "$WORK/stub/cmake"

# Starts play.sh in the pane from an empty folder, with only the environment
# given, and quits from the main menu.
play() {
  rm -f "$WORK/status"
  start "cd '$WORK/cwd' && env -i PATH='$WORK/stub:$PATH' TERM=xterm-256color COLORTERM=truecolor LANG=C.UTF-8 $* bash '$repo/play.sh'; echo \$? > '$WORK/status'; exec cat"
  to_main_menu
  quit_from_menu
  [ "$(exit_status)" = 0 ] || fail "play.sh $*: exit $(cat "$WORK/status")"
}

# XDG_DATA_HOME wins.
play XDG_DATA_HOME="$WORK/xdg" HOME="$WORK/home"
for f in "$(dirname "$FW")"/data/*; do
  cmp -s "$f" "$WORK/xdg/fallwerk/$(basename "$f")" || fail "the game folder lacks $(basename "$f")"
done
[ ! -e "$WORK/home" ] || fail "HOME was used although XDG_DATA_HOME is set"

play HOME="$WORK/home"
[ -f "$WORK/home/.local/share/fallwerk/FALLWERK.STP" ] || fail "the game folder was not made in HOME"
[ -z "$(ls -A "$WORK/cwd")" ] || fail "the game wrote into the current directory: $(ls -A "$WORK/cwd")"

bash "$repo/play.sh" --bogus </dev/null >"$WORK/out" 2>&1
status=$?
[ "$status" = 2 ] && grep -qx "usage: play.sh \[--window\]" "$WORK/out" || fail "play.sh --bogus: exit $status: $(cat "$WORK/out")"
echo "ok"
