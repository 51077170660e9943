#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The Debian package, as a distribution would judge it and a player would
# meet it: built with dpkg-buildpackage from a clean copy of the tree, naming
# the source of the font it carries (Built-Using), passed by lintian, the
# software centres' listing by appstreamcli and the menu entries by
# desktop-file-validate; then installed with apt-get, the terminal
# game's package alone first: the game started from an empty home (its game
# folder filled, the main menu shown); then the window's: the manual page,
# the window on an X server (Xvfb); and both purged,
# leaving nothing of the package behind and the player's game folder as it was.
# It installs the package into this machine, so it runs as root (or with
# sudo) and only where no fallwerk package is installed already.
#
# Usage: package.sh path/to/build/fallwerk (the build's game, for the tmux helpers)
source "$(dirname "$0")/../e2e/tmux_lib.bash" "$1"
top=$(cd "$(dirname "$0")/../.." && pwd)
skip() {
  echo "SKIP: $*"
  exit 77
}
for tool in dpkg-buildpackage dh lintian appstreamcli desktop-file-validate Xvfb xdotool xwd man git; do
  command -v "$tool" >/dev/null || fail "$tool is missing (./test.sh installs it)"
done
sudo=()
if [ "$(id -u)" -ne 0 ]; then
  sudo -n true 2>/dev/null || skip "installing a package needs root or sudo"
  sudo=(sudo -n)
fi
installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }
installed fallwerk || installed fallwerk-window &&
  skip "a fallwerk package is installed on this machine: the test would replace it"
apt() { "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -y -q -o DPkg::Lock::Timeout=300 "$@"; }

# Whatever happens, the machine is left without the package.
xvfb_pid=""
window_pid=""
finish() {
  [ -n "$window_pid" ] && kill "$window_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  dpkg-query -W fallwerk fallwerk-window >/dev/null 2>&1 && apt purge fallwerk fallwerk-window >/dev/null 2>&1
  cleanup
}
trap finish EXIT

# --- built from a clean copy ----------------------------------------------
version=$(dpkg-parsechangelog -l "$top/debian/changelog" -S Version)
src="$WORK/src/fallwerk-$version"
mkdir -p "$src"
(cd "$top" && git ls-files -z --cached --others --exclude-standard | xargs -0 cp --parents -t "$src") ||
  fail "cannot copy the tree"
(cd "$src" && DEB_BUILD_OPTIONS="parallel=4" dpkg-buildpackage -us -uc -b) >"$WORK/build.log" 2>&1 ||
  fail "dpkg-buildpackage: $(tail -30 "$WORK/build.log")"
arch=$(dpkg --print-architecture)
deb="$WORK/src/fallwerk_${version}_$arch.deb"
window_deb="$WORK/src/fallwerk-window_${version}_$arch.deb"
changes="$WORK/src/fallwerk_${version}_$arch.changes"
[ -f "$deb" ] && [ -f "$window_deb" ] && [ -f "$changes" ] || fail "not the packages: $(ls "$WORK/src")"

# --- judged ----------------------------------------------------------------
# The glyphs of console-data's font (under the GPL) are in the window and the
# icon: both name the source they were built with.
font_source=$(dpkg-query -W -f='${source:Package} (= ${source:Version})' console-data)
for package in "$deb" "$window_deb"; do
  [ "$(dpkg-deb -f "$package" Built-Using)" = "$font_source" ] ||
    fail "$(basename "$package"): Built-Using is '$(dpkg-deb -f "$package" Built-Using)', not '$font_source'"
done
lintian --pedantic --display-info "$deb" "$window_deb" "$changes" >"$WORK/lintian" 2>&1
echo "---- lintian ----"
cat "$WORK/lintian"
grep -qE '^[EW]: ' "$WORK/lintian" && fail "lintian found errors or warnings"

dpkg-deb -x "$deb" "$WORK/unpacked"
dpkg-deb -x "$window_deb" "$WORK/unpacked"
share="$WORK/unpacked/usr/share"
id=fallwerk.game.fallwerk
out=$(appstreamcli validate --pedantic --no-net "$share/metainfo/$id.metainfo.xml" 2>&1) ||
  fail "appstreamcli: $out"
echo "---- appstreamcli ----"
echo "$out"
grep -qE '^[EW]: ' <<<"$out" && fail "appstreamcli found errors or warnings"
grep -q "<release version=\"$version\"" "$share/metainfo/$id.metainfo.xml" || fail "the listing has no release $version"
# Screenshots go by web address only: given one, the listing shows the two
# pictures of docs/ and still passes.
cmake -DFW_APP_ID="$id" -DPROJECT_VERSION="$version" -DFW_METAINFO_OUT="$WORK/shots.xml" \
  -DFALLWERK_SCREENSHOTS_URL=https://pictures.example/fallwerk/ -P "$top/dist/metainfo.cmake" || fail "metainfo.cmake"
out=$(appstreamcli validate --pedantic --no-net "$WORK/shots.xml" 2>&1) && ! grep -qE '^[EW]: ' <<<"$out" ||
  fail "appstreamcli, with screenshots: $out"
[ "$(grep -c '<image type="source" width="960" height="720">https://pictures.example/fallwerk/[a-z-]*\.png</image>' \
  "$WORK/shots.xml")" = 2 ] || fail "the screenshots: $(grep image "$WORK/shots.xml")"
for entry in "$id" "$id.terminal"; do
  out=$(desktop-file-validate "$share/applications/$entry.desktop" 2>&1) && [ -z "$out" ] ||
    fail "desktop-file-validate $entry.desktop: $out"
done
grep -qx 'Terminal=true' "$share/applications/$id.terminal.desktop" || fail "the terminal game's entry"
[ -f "$share/icons/hicolor/256x256/apps/$id.png" ] || fail "no icon named $id"

# Linked dynamically, and the sound library is no part of it: the helper
# loads that at the first tone.
needed=$(readelf -d "$WORK/unpacked/usr/games/fallwerk" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
grep -qx 'libc.so.6' <<<"$needed" || fail "fallwerk is not linked against the shared C library: $needed"
# The shared C++ runtime would cost each start a millisecond of the loader's.
grep -E 'libstdc\+\+|libgcc_s' <<<"$needed" && fail "fallwerk loads the shared C++ runtime: $needed"
grep -i 'sdl\|asound\|pulse' <<<"$needed" && fail "fallwerk links the audio: $needed"

# --- installed: the terminal game alone, then the window ----------------------
apt install "$deb" >"$WORK/install.log" 2>&1 || fail "apt-get install: $(cat "$WORK/install.log")"
installed fallwerk || fail "not installed after apt-get install"
# A player's PATH on Debian has /usr/games; root's has not.
player_path=/usr/local/bin:/usr/bin:/bin:/usr/local/games:/usr/games
[ "$(env PATH=$player_path fallwerk --version)" = "fallwerk $version" ] || fail "fallwerk --version"

mkdir -p "$WORK/home" "$WORK/cwd"
game="$WORK/home/.local/share/fallwerk"
rm -f "$WORK/status"
start "cd '$WORK/cwd' && env -i PATH=$player_path HOME='$WORK/home' TERM=xterm-256color LANG=C.UTF-8 fallwerk; echo \$? > '$WORK/status'; exec cat"
to_main_menu
for f in /usr/share/games/fallwerk/*; do
  cmp -s "$f" "$game/$(basename "$f")" || fail "the game folder lacks $(basename "$f")"
done
quit_from_menu
[ "$(exit_status)" = 0 ] || fail "fallwerk: exit $(cat "$WORK/status")"

apt install "$window_deb" >"$WORK/install.log" 2>&1 || fail "apt-get install: $(cat "$WORK/install.log")"
installed fallwerk-window || fail "the window's package is not installed after apt-get install"
for page in fallwerk fallwerk-window; do
  MANWIDTH=80 man --warnings "$page" >"$WORK/man" 2>"$WORK/man.err" || fail "man $page: $(cat "$WORK/man.err")"
  [ ! -s "$WORK/man.err" ] || fail "man $page: $(cat "$WORK/man.err")"
  grep -q "fallwerk, *fallwerk-window *- *falling-block" "$WORK/man" || fail "man $page: $(head "$WORK/man")"
  grep -q "/usr/share/games/fallwerk/" "$WORK/man" || fail "man $page names another data folder"
done

# The window, on an X server of our own: shown, then left by its keys as a
# player leaves it (Enter past the welcome, Esc, Enter to the question),
# each key pressed once the picture the one before it brought stands still.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$WORK/display" 2>"$WORK/xvfb.log" &
xvfb_pid=$!
poll file_has "$WORK/display" || fail "Xvfb did not start: $(cat "$WORK/xvfb.log")"
export DISPLAY=":$(cat "$WORK/display")"
mkdir -p "$WORK/home2"
(cd "$WORK/cwd" && exec env -u XDG_DATA_HOME PATH=$player_path HOME="$WORK/home2" DISPLAY="$DISPLAY" \
  FALLWERK_SOUND=off fallwerk-window >"$WORK/window.out" 2>&1) &
window_pid=$!
# SDL may make the window anew while it starts: each step takes the one shown.
window_id() { xdotool search --onlyvisible --name '^FALLWERK$' 2>/dev/null | tail -1; }
window_shown() { [ -n "$(window_id)" ]; }
poll window_shown || fail "no window: $(cat "$WORK/window.out")"
[ -f "$WORK/home2/.local/share/fallwerk/FALLWERK.API" ] || fail "the window's game folder is not filled"
picture() {
  local id
  id=$(window_id)
  echo "$id $(xwd -id "$id" -silent 2>/dev/null | md5sum)"
}
differs() { [ "$(picture)" != "$1" ]; }
window_ended() { ! kill -0 "$window_pid" 2>/dev/null; }
# Presses a key once the picture stands still; before is that picture.
press() {
  before=$(settled picture)
  xdotool windowfocus --sync "${before%% *}" key "$1"
}
for key in Return Escape; do
  press "$key"
  poll differs "$before" || fail "the window did not answer $key"
done
press Return
poll window_ended || fail "the window did not end at its keys"
wait "$window_pid"
status=$?
window_pid=""
[ "$status" = 0 ] || fail "fallwerk-window: exit $status: $(cat "$WORK/window.out")"

# --- purged ----------------------------------------------------------------
files=$(dpkg-query -L fallwerk fallwerk-window)
apt purge fallwerk fallwerk-window >"$WORK/purge.log" 2>&1 || fail "apt-get purge: $(cat "$WORK/purge.log")"
for package in fallwerk fallwerk-window; do
  dpkg-query -W "$package" >/dev/null 2>&1 && fail "dpkg still knows $package after the purge"
done
# The folders the package shares with others stay; its own go.
left=$(while IFS= read -r path; do
  if [ -L "$path" ] || { [ -e "$path" ] && [ ! -d "$path" ]; }; then echo "$path"; fi
done <<<"$files")
for dir in /usr/share/games/fallwerk /usr/libexec/fallwerk /usr/share/doc/fallwerk /usr/share/doc/fallwerk-window; do
  [ -e "$dir" ] && left+=" $dir"
done
[ -z "${left// /}" ] || fail "left after the purge: $left"
[ -f "$game/FALLWERK.STP" ] || fail "the purge took the player's game folder"
echo "ok"
