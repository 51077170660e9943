# SPDX-License-Identifier: GPL-2.0-or-later
# Shared by the window's end-to-end scripts (sourced, not a test of its own):
# the fallwerk-window beside the given fallwerk, a work folder, and polling
# with a bound.  A script starts Xvfb into $xvfb and the window into $window;
# both are ended on the way out.
#
# Usage in a script:  source "$(dirname "$0")/window_lib.bash" "$1"
set -u
if [ $# -lt 1 ] || [ ! -x "$1" ]; then
  echo "usage: $0 path/to/fallwerk" >&2
  exit 1
fi
WINDOW="$(dirname "$(readlink -f "$1")")/fallwerk-window"
if [ ! -x "$WINDOW" ]; then
  echo "skipped: no fallwerk-window was built"
  exit 77
fi
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed" >&2; exit 1; }
done

WORK=$(mktemp -d)
xvfb=""
window=""
cleanup() {
  [ -n "$window" ] && kill -KILL "$window" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
# Polls a check for at most 30 s: a loaded machine starts a window slowly.
poll() {
  local i
  for ((i = 0; i < 600; i++)); do
    "$@" && return 0
    sleep 0.05
  done
  return 1
}
