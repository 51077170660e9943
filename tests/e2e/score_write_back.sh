#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# A top-five score goes back into the tile file at Quit, but never over a
# file put there while the game ran: a set the player copies over the one in
# play is kept, and the game says that the new scores are not saved.
source "$(dirname "$0")/tmux_lib.bash" "$1"

set_name=$(tail -c +4 "$GAME/FALLWERK.STP" | tr -d '\0')
other=GENTLE.TIL
[ "$set_name" != "$other" ] || fail "the setup names $other, the set this test copies in"

# Level 9, every tile dropped at once until one no longer fits; the score
# makes the empty table, under the name TERM.
play_to_the_table() {
  keys s
  wait_for "═ Level ═"
  keys 9
  wait_gone "═ Level ═"
  over() { has_text "G A M E   O V E R" || { keys 0 && false; }; }
  poll over || fail "the game did not end"
  keys Enter
  wait_for "Enter your name"
  keys T E R M Enter
  wait_for " Top Five "
  keys Enter
  wait_for "Main menu"
}

# The set's own file takes the score.
start_fw
to_main_menu
play_to_the_table
quit_from_menu
wait_for "So long..."
[ "$(exit_status)" = 0 ] || fail "exit status after quitting"
grep -qF "TERM      " "$GAME/$set_name" || fail "the score did not reach $set_name"

# A set copied over it while the game runs stays as it was copied.
start_fw
to_main_menu
play_to_the_table
cp "$GAME/$other" "$GAME/$set_name"
quit_from_menu
wait_for "has been changed on disk."
has_text "New scores are not saved." || fail "the message does not say what became of the scores"
keys Enter
wait_for "So long..."
[ "$(exit_status)" = 0 ] || fail "exit status after quitting"
cmp -s "$GAME/$other" "$GAME/$set_name" || fail "the game wrote over the set copied in"
