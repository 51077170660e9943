#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# From the intro through the main menu, About and the help windows, to
# quitting: the goodbye stands on the normal screen and the status is 0.
source "$(dirname "$0")/tmux_lib.bash" "$1"

start_fw
wait_for "Wellcome to FALLWERK"
wait_for "OK"

# Keys that mean nothing in a button line leave it as it is.
intro=$(capture_settled)
keys BTab C-Left KP5
keys F1
wait_for "Press [F1] again for more help"
keys Escape
wait_styled "$intro" "stray keys changed the intro"

keys Enter
wait_for "Main menu"
top=$(capture_settled)
keys Down
wait_change "$top" "Down did not move the bar"
second=$(capture_settled)
keys Up
wait_styled "$top" "Up did not bring the bar back"
keys 2
wait_styled "$second" "2 did not move the bar down"
keys 8
wait_styled "$top" "8 did not move the bar up"

# An initial letter picks its item.
keys A
wait_for "Program  : FALLWERK"
keys Enter
wait_gone "Program  : FALLWERK"
wait_for "Main menu"
menu=$(capture_settled)

keys F1
wait_for " Help "
wait_for "Press [F1] again for more help"
keys F1
wait_for "More help"
keys Escape
wait_gone "More help"
keys Escape
wait_styled "$menu" "Esc Esc did not lead back to the menu"

keys BTab C-Left KP5
keys F1
wait_for "Press [F1] again for more help"
keys Escape
wait_styled "$menu" "stray keys changed the menu"

# Down and Enter in one write (a paste, a quick typist, ssh): the picker
# takes both, so the second name is loaded.
keys L
wait_for "Use cursor-keys"
keys -H 1b 5b 42 0d
wait_gone "Use cursor-keys"
wait_for "CRAZY.TIL"

quit_from_menu
status=$(exit_status)
[ "$status" = 0 ] || fail "exit status $status"
screen=$(capture)
line=$(grep -nF "So long..." <<<"$screen" | head -n1 | cut -d: -f1)
[ -n "$line" ] || fail "no goodbye on the normal screen"
next=$(sed -n "$((line + 1))p" <<<"$screen")
[ -z "${next// /}" ] || fail "the goodbye is not followed by an empty line: '$next'"
grep -qF "Main menu" <<<"$screen" && fail "the game's screen was left behind"
echo "ok"
