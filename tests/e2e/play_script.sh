#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# play.sh starts the build's game in the player's game folder, which the game
# makes and fills from the build's data ($XDG_DATA_HOME's, else HOME's; the
# rest of the rule is the unit tests'), and refuses arguments it does not
# know, and says how far the build has got (nothing when there is nothing to
# build) and what broke it.  cmake is a
# stub that only tells of a build ($STUB_BUILD: none, some steps, a failure).
source "$(dirname "$0")/tmux_lib.bash" "$1"
top=$(cd "$(dirname "$0")/../.." && pwd)

# play.sh runs the build's own binary; this test runs the one it was given.
repo="$WORK/repo"
mkdir -p "$repo/build" "$repo/scripts" "$WORK/stub" "$WORK/cwd"
cp "$top/play.sh" "$repo/"
printf '#!/bin/sh\nexit 0\n' >"$repo/scripts/ensure-packages.sh"
ln -s "$FW" "$repo/build/fallwerk"
ln -s "$(dirname "$FW")/data" "$repo/build/data"
cat >"$WORK/stub/cmake" <<'EOF'
#!/bin/sh
[ "$1" = --build ] || exit 0
case ${STUB_BUILD:-} in
  steps) printf '[1/3] Building CXX object a.o\n[2/3] Building CXX object b.o\n[3/3] Linking CXX executable fallwerk\n' ;;
  broken)
    printf '[1/2] Building CXX object a.o\nFAILED: a.o\na.cpp:7:3: error: expected a ; here\nninja: build stopped: subcommand failed.\n'
    exit 1 ;;
  recheck) printf '[0/2] Re-checking globbed directories...\nninja: no work to do.\n' ;;
  *) echo "ninja: no work to do." ;;
esac
EOF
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

play HOME="$WORK/home" STUB_BUILD=steps
has_text "Building fallwerk: 3 of 3 steps (100%)" || fail "the build's progress was not shown"
[ -f "$WORK/home/.local/share/fallwerk/FALLWERK.STP" ] || fail "the game folder was not made in HOME"
[ -z "$(ls -A "$WORK/cwd")" ] || fail "the game wrote into the current directory: $(ls -A "$WORK/cwd")"

# Nothing to build (ninja only looks at the sources' folders): nothing said.
play HOME="$WORK/home" STUB_BUILD=recheck
has_text "Building" && fail "a build with nothing to do was shown: $(capture | grep Building)"

# A broken build: its own error, and no game.
STUB_BUILD=broken PATH="$WORK/stub:$PATH" bash "$repo/play.sh" </dev/null >"$WORK/out" 2>&1
status=$?
[ "$status" = 1 ] || fail "a broken build: exit $status"
grep -qF "a.cpp:7:3: error: expected a ; here" "$WORK/out" || fail "a broken build's error not shown: $(cat "$WORK/out")"
grep -q "Building CXX object a.o" "$WORK/out" && fail "the steps are not the error: $(cat "$WORK/out")"

bash "$repo/play.sh" --bogus </dev/null >"$WORK/out" 2>&1
status=$?
[ "$status" = 2 ] && grep -qx "usage: play.sh \[--window\]" "$WORK/out" || fail "play.sh --bogus: exit $status: $(cat "$WORK/out")"
echo "ok"
