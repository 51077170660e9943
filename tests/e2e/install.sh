#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# cmake --install into a scratch DESTDIR: the tree it makes; the installed
# game started from an empty home (its game folder made and filled, the main
# menu shown, ? giving F1's help); both executables' command lines; the
# manual page and the menu entries through their checkers; the icons; and
# the uninstall script, which leaves nothing behind.
source "$(dirname "$0")/tmux_lib.bash" "$1"
top=$(cd "$(dirname "$0")/../.." && pwd)
build=$(dirname "$FW")
cache_value() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
prefix=$(cache_value CMAKE_INSTALL_PREFIX)
version=$(cache_value CMAKE_PROJECT_VERSION)
root="$WORK/root"
installed="$root$prefix"

# The install writes its list of files into the build folder, where the
# uninstall script looks for a player's own install: that list is kept.
manifest="$build/install_manifest.txt"
[ -f "$manifest" ] && cp -p "$manifest" "$WORK/manifest.kept"
DESTDIR="$root" cmake --install "$build" >"$WORK/install.log" 2>&1
status=$?
mv "$manifest" "$WORK/manifest" 2>/dev/null
[ -f "$WORK/manifest.kept" ] && mv "$WORK/manifest.kept" "$manifest"
[ "$status" = 0 ] || fail "cmake --install: exit $status: $(cat "$WORK/install.log")"

# --- the tree --------------------------------------------------------------
id=fallwerk.game.fallwerk
window=false
[ -x "$build/fallwerk-window" ] && window=true
expected=$(
  echo games/fallwerk
  echo libexec/fallwerk/fallwerk-audio
  for f in "$build"/data/*; do echo "share/fallwerk/$(basename "$f")"; done
  echo share/man/man6/fallwerk-window.6
  echo share/man/man6/fallwerk.6
  echo "share/applications/$id.terminal.desktop"
  if $window; then
    echo games/fallwerk-window
    echo "share/applications/$id.desktop"
    echo "share/metainfo/$id.metainfo.xml"
    for size in 16 32 48 64 128 256; do echo "share/icons/hicolor/${size}x${size}/apps/$id.png"; done
  fi
)
actual=$(cd "$root" && find . -type f -o -type l | sed "s|^\./${prefix#/}/||" | LC_ALL=C sort)
[ "$actual" = "$(LC_ALL=C sort <<<"$expected")" ] || fail "installed tree:
$actual
---- expected ----
$(LC_ALL=C sort <<<"$expected")"
for f in "$build"/data/*; do
  cmp -s "$f" "$installed/share/fallwerk/$(basename "$f")" || fail "share/fallwerk/$(basename "$f") differs"
done

# --- the command lines -----------------------------------------------------
# The window needs no display for these.
for exe in fallwerk fallwerk-window; do
  [ -x "$installed/games/$exe" ] || continue
  run() { env -u DISPLAY -u WAYLAND_DISPLAY "$installed/games/$exe" "$@" >"$WORK/out" 2>"$WORK/err" </dev/null; }
  run --help
  status=$?
  [ "$status" = 0 ] && [ ! -s "$WORK/err" ] || fail "$exe --help: exit $status: $(cat "$WORK/err")"
  [ "$(head -1 "$WORK/out")" = "Usage: $exe [--data-dir=DIR] [--SETTING=VALUE ...]" ] ||
    fail "$exe --help: $(cat "$WORK/out")"
  grep -q "FALLWERK_SOUND=off" "$WORK/out" || fail "$exe --help lists no FALLWERK_SOUND"
  for setting in palette repeat-delay repeat-rate volume keys-left keys-right keys-turn keys-drop keys-pause \
    keys-level-up; do
    grep -q "$setting=" "$WORK/out" || fail "$exe --help lists no setting $setting"
  done
  run --version
  status=$?
  [ "$status" = 0 ] && [ "$(cat "$WORK/out")" = "$exe $version" ] && [ ! -s "$WORK/err" ] ||
    fail "$exe --version: exit $status: $(cat "$WORK/out" "$WORK/err")"
  for bad in --bogus play -h "--data-dir=" --palette=pink --volume; do
    run "$bad"
    status=$?
    [ "$status" = 2 ] && [ ! -s "$WORK/out" ] && [ "$(wc -l <"$WORK/err")" = 1 ] &&
      grep -q "^$exe: .*(try $exe --help)$" "$WORK/err" || fail "$exe $bad: exit $status: $(cat "$WORK/out" "$WORK/err")"
  done
done

# A game folder that cannot be made: one line, and no game.
if $window; then
  SDL_VIDEODRIVER=offscreen XDG_DATA_HOME=/dev/null/data "$installed/games/fallwerk-window" >"$WORK/out" 2>"$WORK/err"
  status=$?
  [ "$status" = 1 ] && [ ! -s "$WORK/out" ] &&
    [ "$(cat "$WORK/err")" = "fallwerk-window: cannot make the game folder /dev/null/data/fallwerk: Not a directory" ] ||
    fail "no game folder: exit $status: $(cat "$WORK/out" "$WORK/err")"
fi

# --- the manual page, the menu entries, the icons --------------------------
warnings=$(cd "$installed/share/man" && groff -ww -mandoc -z man6/fallwerk.6 man6/fallwerk-window.6 2>&1)
[ -z "$warnings" ] || fail "groff: $warnings"
MANWIDTH=80 man --warnings -M "$installed/share/man" 6 fallwerk-window >"$WORK/man" 2>"$WORK/man.err"
[ ! -s "$WORK/man.err" ] || fail "man: $(cat "$WORK/man.err")"
grep -q "fallwerk, *fallwerk-window *- *falling-block" "$WORK/man" || fail "man fallwerk-window: $(head "$WORK/man")"
entries=("$id.terminal fallwerk")
$window && entries+=("$id fallwerk-window")
for entry in "${entries[@]}"; do
  read -r name exe <<<"$entry"
  desktop="$installed/share/applications/$name.desktop"
  out=$(desktop-file-validate "$desktop" 2>&1) && [ -z "$out" ] || fail "desktop-file-validate $name: $out"
  grep -qx "Exec=\"$prefix/games/$exe\"" "$desktop" || fail "$name: $(grep Exec "$desktop")"
done
if $window; then
  for size in 16 32 48 64 128 256; do
    icon="$installed/share/icons/hicolor/${size}x${size}/apps/$id.png"
    # The PNG signature, then IHDR's width and height.
    header=$(od -An -tu1 -N24 "$icon" | tr -s ' \n' ' ')
    want=" 137 80 78 71 13 10 26 10 0 0 0 13 73 72 68 82 0 0 $((size >> 8)) $((size & 255)) 0 0 $((size >> 8)) $((size & 255)) "
    [ "$header" = "$want" ] || fail "$icon: $header"
  done
fi

# --- the installed game, from an empty home -------------------------------
mkdir -p "$WORK/home" "$WORK/cwd"
game="$WORK/home/.local/share/fallwerk"
rm -f "$WORK/status"
start "cd '$WORK/cwd' && env -u XDG_DATA_HOME HOME='$WORK/home' TERM=xterm-256color COLORTERM=truecolor LANG=C.UTF-8 LC_ALL=C.UTF-8 '$installed/games/fallwerk'; echo \$? > '$WORK/status'; exec cat"
to_main_menu
for f in "$build"/data/*; do
  cmp -s "$f" "$game/$(basename "$f")" || fail "the game folder lacks $(basename "$f")"
done
keys '?'
wait_for "Press [F1] again for more help"
keys Enter
wait_gone "Press [F1] again for more help"
wait_for "Main menu"
quit_from_menu
[ "$(exit_status)" = 0 ] || fail "exit $(cat "$WORK/status")"
wait_for "So long..."
[ -z "$(ls -A "$WORK/cwd")" ] || fail "the game wrote into the current directory: $(ls -A "$WORK/cwd")"

# --- uninstalled -----------------------------------------------------------
DESTDIR="$root" "$top/scripts/uninstall.sh" "$WORK/manifest" >"$WORK/uninstall.log" 2>&1 || fail "uninstall: $(cat "$WORK/uninstall.log")"
left=$(cd "$root" && find . -type f -o -type l -o -type d -name fallwerk)
[ -z "$left" ] || fail "left after uninstalling: $left"
[ -f "$game/FALLWERK.STP" ] || fail "uninstalling took the player's game folder"
echo "ok"
