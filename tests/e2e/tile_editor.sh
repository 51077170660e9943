#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# A new tile set made in the editor in a real terminal: three belt tiles
# inserted and one recoloured, saved under a new name, found again in the
# picker and played; the file on disk holds exactly those tiles.
source "$(dirname "$0")/tmux_lib.bash" "$1"

# Bytes of a file as decimal numbers, one a line.
bytes() { od -An -v -tu1 "$1" | tr -s ' ' '\n' | sed '/^$/d'; }
# Belt tile p's record (18 bytes, one number a line).
belt_record() { bytes "$GAME/FALLWERK.ALL" | sed -n "$((18 * ($1 - 1) + 1)),$((18 * $1))p"; }

start_fw
to_main_menu
keys e
wait_for "Your tiles"
wait_for "New tiles"
keys n
wait_gone "New tiles"
wait_for "UNTITLED.TIL"

# Belt tile 1 into the empty set; an insert on a tile goes before it, so
# tile 3, then tile 6 (Ctrl-Right: three steps) go in front.
keys Enter
keys Right Right
poll has_text "  2  │   3  │   4" || fail "the belt did not move to tile 3"
keys i
keys C-Right
poll has_text "  5  │   6  │   7" || fail "Ctrl-Right did not move the belt three steps"
keys IC
keys +

keys s
wait_for "Save tiles as"
keys M Y S E T Enter
wait_gone "Save tiles as"
wait_for "MYSET.TIL"
# Saved: leaving asks nothing.
keys e
wait_for "New tiles"
lacks_text "Save it now?" || fail "the editor asked to save a saved set"
keys m
wait_gone "New tiles"
wait_for "Main menu"
has_text "MYSET.TIL" || fail "the main screen does not show the new set"

# The picker finds it.
keys l
wait_for "Use cursor-keys, PGDN, PGUP, HOME, ENTER, ESC"
has_text "MYSET.TIL" || fail "the picker does not list the new file"
keys Escape
wait_gone "Use cursor-keys"
wait_for "Main menu"

# A game with the new set.
keys s
wait_for "═ Level ═"
keys 1
wait_gone "Main menu"
keys Escape
wait_for "Continue"
keys q
wait_for "Main menu"
quit_from_menu
wait_for "So long..."
[ "$(exit_status)" = 0 ] || fail "exit status after quitting"

file="$GAME/MYSET.TIL"
[ "$(stat -c %s "$file")" = 818 ] || fail "MYSET.TIL has $(stat -c %s "$file") bytes, not 818"
{
  echo 3
  echo 0
  # Slot 0: belt tile 6 with the next colour ("+": 15 is followed by 1, 8 is skipped).
  belt_record 6 | awk 'NR == 2 { c = $1 % 15 + 1; if (c == 8) c = 9; print c; next } { print }'
  belt_record 3
  belt_record 1
  for ((i = 0; i < 9 * 18; i++)); do echo 0; done
  # Ten fresh top-five tables.
  for ((i = 0; i < 50; i++)); do
    for ((k = 0; k < 10; k++)); do echo 46; done
    echo 0
    echo 0
  done
} >"$WORK/expected"
bytes "$file" >"$WORK/actual"
cmp -s "$WORK/expected" "$WORK/actual" || fail "MYSET.TIL does not hold the inserted tiles: $(diff "$WORK/expected" "$WORK/actual" | head -5)"
[ "$(tail -c +4 "$GAME/FALLWERK.STP" | tr -d '\0')" = "MYSET.TIL" ] || fail "the setup file does not remember MYSET.TIL"
