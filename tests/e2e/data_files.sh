#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The data files in a player's folder: the main picture with the program's
# path, the remembered tile set and the width; the viewer; the setup file
# rewritten in place at the exit; and what a missing file does.
source "$(dirname "$0")/tmux_lib.bash" "$1"

set_name=$(tail -c +4 "$GAME/FALLWERK.STP" | tr -d '\0')
[ -n "$set_name" ] && [ -f "$GAME/$set_name" ] || fail "the setup names no shipped set: '$set_name'"

# Bytes beyond the setup record must survive the rewrite.
printf 'JUNK' >>"$GAME/FALLWERK.STP"
before=$(od -An -tx1 "$GAME/FALLWERK.STP")
stamp=$(stat -c %y "$GAME/FALLWERK.STP")
inode=$(stat -c %i "$GAME/$set_name")

start_fw
to_main_menu
title=$(capture | head -n 1)
[[ "$title" == " ${FW:0:40}"* ]] || fail "the title row does not show the program's path: '$title'"
has_text "$set_name" || fail "the file-name field does not show $set_name"
row6=$(capture | sed -n 6p)
[ "$(LC_ALL=C.UTF-8 bash -c 'printf %s "${1:74:2}"' _ "$row6")" = "10" ] || fail "no width at column 75 of row 6"

# The viewer shows the tiles and turns them; the fourth turn is the first picture.
keys v
wait_for " Rotate "
first=$(capture_settled)
keys r
wait_change "$first" "Rotate did not turn the tiles"
# One key at a time: the button line throws away keys typed ahead.
for turn in 2 3; do
  shown=$(capture_settled)
  keys r
  wait_change "$shown" "turn $turn did not turn the tiles"
done
keys r
wait_styled "$first" "four turns did not bring the tiles back"
keys Escape
wait_gone " Rotate "

quit_from_menu
wait_for "So long..."
[ "$(exit_status)" = 0 ] || fail "exit status after quitting"
[ "$(od -An -tx1 "$GAME/FALLWERK.STP")" = "$before" ] || fail "the setup file changed its contents"
[ "$(stat -c %y "$GAME/FALLWERK.STP")" != "$stamp" ] || fail "the setup file was not written"
[ "$(stat -c %i "$GAME/$set_name")" = "$inode" ] || fail "the tile file was rewritten without a new score"

# Without the setup file: the failure window, the built-in setup, no tile set;
# at the exit the window again, and no file is made.
rm "$GAME/FALLWERK.STP"
start_fw
wait_for "Unable to open"
wait_for "file FALLWERK.STP"
keys a
to_main_menu
has_text "$set_name" && fail "a tile set was loaded without a setup file"
keys s
wait_for "There are no current tiles."
keys Enter
# The menu's title stays in sight beside the message: only the message's
# going shows that the menu reads keys again.
wait_gone "There are no current tiles."
wait_for "Main menu"
quit_from_menu
wait_for "file FALLWERK.STP"
keys a
wait_for "So long..."
[ "$(exit_status)" = 0 ] || fail "exit status without a setup file"
[ ! -e "$GAME/FALLWERK.STP" ] || fail "the setup file was created"

# Without the belt the program cannot start: the window, then an empty line,
# and exit status 1.
mv "$GAME/FALLWERK.ALL" "$GAME/belt.saved"
start_fw
wait_for "file FALLWERK.STP"
keys a
wait_for "file FALLWERK.ALL"
keys a
[ "$(exit_status)" = 1 ] || fail "exit status without the belt: a failure, for a script to tell"
has_text "Main menu" && fail "the game's screen was left behind"
has_text "So long..." && fail "a missing belt ended with the farewell"
echo "ok"
