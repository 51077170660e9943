#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# A window too small for 80 x 25 shows a notice instead of a broken picture;
# the picture comes back whole when the window grows, and a bigger window
# shows it at the top-left with the rest blank.  Meanwhile the PC stands
# still: a game goes on where it stopped.  Ctrl-C at the notice quits.
source "$(dirname "$0")/tmux_lib.bash" "$1"

start_fw
to_main_menu
menu=$(capture_settled)

tm resize-window -t fw -x 60 -y 20
wait_for "FALLWERK needs a terminal of 80 x 25"
wait_for "(now 60 x 20)"
has_text "Main menu" && fail "picture and notice mixed"

# Keys still work while the notice shows.
keys Down
tm resize-window -t fw -x 79 -y 25
wait_for "(now 79 x 25)"
keys Up

tm resize-window -t fw -x 80 -y 25
wait_styled "$menu" "the picture did not come back whole at 80 x 25"

tm resize-window -t fw -x 100 -y 30
wide_is_menu() {
  local screen
  screen=$(capture_styled)
  [ "$(head -n 25 <<<"$screen")" = "$menu" ] && [ -z "$(tail -n +26 <<<"$screen" | tr -d '\n')" ]
}
poll wide_is_menu || fail "a bigger window does not show the picture at the top-left and the rest blank"

# A game stands still while the notice shows, and goes on where it stopped.
# At level 1 a tile falls a row every 9 ticks (494 ms).  While the picture
# can be seen it may fall a row for each such stretch and one more at either
# end, whatever time a busy machine takes for the steps; a game that ran on
# unseen would fall some 6 rows more while the notice shows.
now_ms() {
  local t=$EPOCHREALTIME
  echo $((${t%.*} * 1000 + 10#${t#*.} / 1000))
}
keys s
wait_for "═ Level ═"
keys 1
wait_gone "Main menu"
tile_row() { well | grep -n '█' | head -1 | cut -d: -f1; }
has_tile() { [ -n "$(tile_row)" ]; }
poll has_tile || fail "no tile in the well"
seen_from=$(now_ms)
before=$(tile_row)
tm resize-window -t fw -x 60 -y 20
wait_for "(now 60 x 20)"
unseen_from=$(now_ms)
unseen_for() { # the notice stays for $1 seconds
  local end=$((SECONDS + $1))
  while [ $SECONDS -lt $end ]; do has_text "(now 60 x 20)" || return 1; sleep 0.2; done
}
unseen_for 3 || fail "the notice went away by itself"
seen_again=$(now_ms)
tm resize-window -t fw -x 80 -y 25
poll has_tile || fail "the game did not come back"
after=$(tile_row)
seen_ms=$((unseen_from - seen_from + $(now_ms) - seen_again))
allowed=$((seen_ms / 494 + 2))
[ $((after - before)) -le $allowed ] ||
  fail "the tile fell from row $before to row $after while nobody could see it (seen for $seen_ms ms)"
keys Escape
wait_for "GAME  PAUSED"
keys q
wait_for "Main menu"

quit_from_menu
status=$(exit_status)
[ "$status" = 0 ] || fail "exit status $status"

# Ctrl-C at the notice quits as "Quit to DOS" does; a changed set in the
# editor first gets its question, which waits for the larger window.
start_fw
to_main_menu
keys e
wait_for "New tiles"
keys n
wait_for "UNTITLED.TIL"
empty=$(capture_settled)
keys Enter
wait_change "$empty" "no tile was put into the new set"
tm resize-window -t fw -x 60 -y 20
wait_for "or press Ctrl-C to quit."
keys C-c
sleep 0.5
has_text "or press Ctrl-C to quit." || fail "the question did not wait for the window"
[ -f "$WORK/status" ] && fail "ended without asking about the changed set"
tm resize-window -t fw -x 80 -y 25
wait_for "Save it now?"
keys n
status=$(exit_status)
[ "$status" = 0 ] || fail "Ctrl-C at the notice: exit status $status"
has_text "So long..." || fail "Ctrl-C at the notice did not end as Quit to DOS"
ls "$GAME" | grep -qi '^untitled' && fail "the set was saved although No was answered"
echo "ok"
