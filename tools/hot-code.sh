#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Writes tools/hot-code.txt: the functions fallwerk runs from its start
# through a game at level 1, in the order the linker is to put them first.
# Code that runs is then packed together, so the few pages a game touches
# do not pull the rest of the program into memory with them.
#
#   tools/hot-code.sh [build/fallwerk]
#
# Needs valgrind and tmux.  Run it again when the program's code has moved
# a lot; a stale list only costs memory, never correctness.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
binary="$(realpath "${1:-$top/build/fallwerk}")"
work="$(mktemp -d)"
sock="fw-hot-$$"
trap 'tmux -L "$sock" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
cp "$(dirname "$binary")"/data/* "$work/"

tm() { tmux -L "$sock" -f /dev/null "$@"; }
shows() { tm capture-pane -p -t fw | grep -q "$1"; }
wait_for() {
  for _ in $(seq 600); do shows "$1" && return 0; sleep 0.1; done
  echo "hot-code.sh: no '$1' on the screen" >&2
  exit 1
}

tm new-session -d -s fw -x 80 -y 25 -c "$work" \
  "env TERM=xterm-256color LANG=C.UTF-8 valgrind --tool=callgrind --demangle=no --callgrind-out-file=$work/cg.out $binary"
wait_for "to get help"
tm send-keys -t fw Enter
wait_for "Main menu"
tm send-keys -t fw s
wait_for "Level"
tm send-keys -t fw 1
sleep 5  # some falls
tm send-keys -t fw Escape
wait_for "Continue"
tm send-keys -t fw q
wait_for "Main menu"
tm send-keys -t fw Escape
wait_for "Sure to quit"
tm send-keys -t fw Enter
for _ in $(seq 300); do [ -s "$work/cg.out" ] && ! tm has-session -t fw 2>/dev/null && break; sleep 0.1; done

# Every function callgrind saw, mangled; addresses and pseudo-names left out.
grep -oE '^c?fn=\([0-9]+\) .*' "$work/cg.out" | sed -E "s/^c?fn=\([0-9]+\) //; s/'[0-9]+\$//" |
  grep -v -e '^0x' -e '^(below main)' | sort -u >"$top/tools/hot-code.txt"
echo "tools/hot-code.txt: $(wc -l <"$top/tools/hot-code.txt") functions"
