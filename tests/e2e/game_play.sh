#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# A game in a real terminal: the level menu, the tile moving and dropping,
# the score, the pause window with View and Top Five, and Quit back to the
# main menu.
source "$(dirname "$0")/tmux_lib.bash" "$1"

set_name=$(tail -c +4 "$GAME/FALLWERK.STP" | tr -d '\0')
inode=$(stat -c %i "$GAME/$set_name")

well_is_not() { [ "$(well)" != "$1" ]; }
# The well's first column that holds a square: the tile falls by itself, so
# only its column tells a move.
tile_left() { well | LC_ALL=C awk '{ i = index($0, "█"); if (i && (m == "" || i < m)) m = i } END { print m }'; }
left_is() { [ "$(tile_left)" = "$1" ]; }
score() { capture | sed -n 19p | columns 61 5; }
score_is_not() { [ "$(score)" != "$1" ]; }

start_fw
to_main_menu
keys s
wait_for "═ Level ═"
keys 1
wait_gone "Main menu"
has_tile() { [ -n "$(tile_left)" ]; }
poll has_tile || fail "no tile in the well"
left=$(tile_left)

# A square is two cells wide.
keys a
poll left_is $((left - 2)) || fail "the tile did not move left"
keys d
poll left_is "$left" || fail "the tile did not move right"

before=$(score)
keys Space
poll score_is_not "$before" || fail "dropping the tile scored nothing"
[ "$(score | tr -d ' ')" -gt 0 ] || fail "the score is not a number above 0: '$(score)'"

# The pause window; View and Top Five open over it and come back to it.
keys p
wait_for "GAME  PAUSED"
keys v
wait_for " Rotate "
keys Escape
wait_gone " Rotate "
# The title blinks: the menu shows that the pause window is there.
has_text "Top Five" || fail "the pause window did not come back after View"
keys t
wait_for ".........."
keys Enter
wait_gone ".........."
keys c
wait_gone "Continue"

# Play goes on: the tile falls by itself.
running=$(well)
poll well_is_not "$running" || fail "the tile did not fall after Continue"

keys Escape
wait_for "GAME  PAUSED"
keys q
wait_for "Main menu"
lacks_text "G A M E   O V E R" || fail "quitting showed the game-over box"

quit_from_menu
wait_for "So long..."
[ "$(exit_status)" = 0 ] || fail "exit status after quitting"
[ "$(stat -c %i "$GAME/$set_name")" = "$inode" ] || fail "the tile file was written without a top-five entry"
