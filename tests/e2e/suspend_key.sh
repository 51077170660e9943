#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The Ctrl-Z key itself, under a shell with job control: the game stops as
# any terminal program does, and fg brings it back drawn and going on, in a
# game and in the tile editor.  Ctrl-C and Ctrl-\ do nothing in a game.
source "$(dirname "$0")/tmux_lib.bash" "$1"

is_running() { [ -d "/proc/$1" ] && ! is_stopped "$1"; }
well_is_not() { [ "$(well)" != "$1" ]; }

start_fw_under_job_shell

# Ctrl-Z: the shell says the job stopped and has the terminal as it was.
stop_by_key() {
  keys C-z
  wait_for "Stopped"
  poll is_stopped "$pid" || fail "$1: Ctrl-Z did not stop the game"
  same_as_before ||
    fail "$1: stopped, but the terminal settings are not the shell's"
}

# --- in a game ---------------------------------------------------------
keys s
wait_for "═ Level ═"
keys 1
wait_gone "Main menu"
wait_for "[P] or [ESC]"
stop_by_key "in a game"
wait_gone "[P] or [ESC]"
keys "fg" Enter
wait_for "[P] or [ESC]"
wait_for "Score"
poll is_running "$pid" || fail "not running after fg"
falling=$(well)
poll well_is_not "$falling" || fail "the game did not go on after fg"

# Stopped for a while, the game goes on from where it stood: it does not
# play the missed time at once (at level 1 a tile falls a row in 0.55 s).
tile_row() { well | grep -n '[^ ]' | head -1 | cut -d: -f1; }
row=$(tile_row)
stop_by_key "in a game, a while"
sleep 4  # the player, away
keys "fg" Enter
wait_for "[P] or [ESC]"
after=$(tile_row)
[ "${after:-0}" -le $((${row:-0} + 2)) ] || fail "4 s stopped, the tile fell from row $row to row $after at once"

keys C-c 'C-\'
falling=$(well)
poll well_is_not "$falling" || fail "the game stopped going on after Ctrl-C and Ctrl-\\"
is_running "$pid" || fail "Ctrl-C or Ctrl-\\ ended the game"

keys Escape
wait_for "GAME  PAUSED"
keys q
wait_for "Main menu"

# --- in the tile editor --------------------------------------------------
keys e
wait_for "New tiles"
editor=$(capture_settled)
stop_by_key "in the editor"
keys "fg" Enter
wait_styled "$editor" "the editor did not come back whole after fg"
keys m
wait_for "Main menu"

quit_from_menu
wait_for "So long..."
keys "echo \$? > status" Enter
wait_file "$WORK/status"
[ "$(cat "$WORK/status")" = 0 ] || fail "exit status $(cat "$WORK/status") after stops"
echo "ok"
