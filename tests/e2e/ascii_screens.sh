#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Without UTF-8 (LANG=C) the screens are drawn in ASCII, each character as
# the closest look: the main screen's value boxes in brackets, the frames in
# lines and corners, the belt's keys as arrows.
source "$(dirname "$0")/tmux_lib.bash" "$1"

FW_ENV="env TERM=xterm-256color COLORTERM=truecolor LANG=C LC_ALL=C"
start_fw
to_main_menu
wait_for "Score .... [     0 ]"
has_text "+==== Main menu =====+" || fail "the menu's frame: $(capture | grep 'Main menu')"
keys e
wait_for "[<][>]          move belt"
keys Escape
wait_gone "move belt"
wait_for "Main menu"
quit_from_menu
[ "$(exit_status)" = 0 ] || fail "exit status $(cat "$WORK/status")"
echo "ok"
