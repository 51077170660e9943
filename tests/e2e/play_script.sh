#!/usr/bin/env bash
# play.sh finds the game folder without HOME (the account's home), seeds it
# with the data files, and says clearly when there is no home at all.
# Building is not its part here: cmake is a stub that does nothing.
set -u
FW=$(readlink -f "$1")
top=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# play.sh runs the build's own binary; this test runs the one it was given.
mkdir -p "$work/repo/build" "$work/repo/scripts" "$work/stub"
cp "$top/play.sh" "$work/repo/"
printf '#!/bin/sh\nexit 0\n' >"$work/repo/scripts/ensure-packages.sh"
ln -s "$FW" "$work/repo/build/fallwerk"
ln -s "$(dirname "$FW")/data" "$work/repo/build/data"
printf '#!/bin/sh\nexit 0\n' >"$work/stub/cmake"
chmod +x "$work/repo/scripts/ensure-packages.sh" "$work/stub/cmake"
play() { env -i PATH="$work/stub:$PATH" "$@" bash "$work/repo/play.sh" </dev/null >"$work/out" 2>&1; }

# No HOME, no XDG_DATA_HOME: the account's home from the password database.
printf '#!/bin/sh\necho "player:x:1:1::%s:/bin/sh"\n' "$work/home" >"$work/stub/getent"
chmod +x "$work/stub/getent"
play
status=$?
[ "$status" = 2 ] && grep -q "needs a terminal" "$work/out" || fail "no game started (status $status): $(cat "$work/out")"
[ -f "$work/home/.local/share/fallwerk/FALLWERK.STP" ] || fail "the game folder was not made in the account's home"

# Nor that: a clear message, and nothing started.
printf '#!/bin/sh\nexit 2\n' >"$work/stub/getent"
play
status=$?
[ "$status" = 1 ] || fail "status $status without any home"
grep -q "neither XDG_DATA_HOME nor HOME is set" "$work/out" || fail "message: $(cat "$work/out")"
grep -q "unbound variable" "$work/out" && fail "the shell's own error: $(cat "$work/out")"

# XDG_DATA_HOME wins.
play XDG_DATA_HOME="$work/xdg" HOME="$work/home2"
[ -f "$work/xdg/fallwerk/FALLWERK.STP" ] || fail "XDG_DATA_HOME was not used"
[ ! -e "$work/home2" ] || fail "HOME was used although XDG_DATA_HOME is set"
echo "ok"
