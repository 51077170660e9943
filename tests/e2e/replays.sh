#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Recorded games in a real terminal: a game played and kept, listed with
# --replays, watched with --replay (paused, faster, to the end's summary,
# left), its line played as a challenge that ends printing the line of the
# new game, and a file that is no recording refused.
source "$(dirname "$0")/tmux_lib.bash" "$1"

start_fw
to_main_menu
keys s
wait_for "═ Level ═"
keys 9
for _ in $(seq 1 60); do
  has_text "G A M E   O V E R" && break
  keys Space
  sleep 0.1
done
wait_for "G A M E   O V E R"
keys Enter
wait_for "Enter your name"
keys Z E D Enter
wait_for "═ Top Five ═"
keys Enter
wait_gone "═ Top Five ═"
wait_for "Main menu"
quit_from_menu
wait_for "So long..."
[ "$(exit_status)" = 0 ] || fail "exit status after quitting"
[ -s "$GAME/GAME0001.FWR" ] || fail "the game was not kept"

list=$(cd "$GAME" && "$FW" --replays) || fail "--replays failed"
grep -q "^GAME0001.FWR .*width 10  level 9 .*ZED" <<<"$list" || fail "--replays lists: $list"

# Watched: the mark in the title row, paused, faster, to the end.
rm -f "$WORK/status"
start "cd '$GAME' && $FW_ENV '$FW' --replay GAME0001.FWR; echo \$? > '$WORK/status'; exec cat"
wait_for "REPLAY 1"
keys Space
wait_for "REPLAY paused"
keys Space + + + + +
wait_for "The game as it was played."
has_text "Tiles/minute" || fail "no summary"
keys Escape
[ "$(exit_status)" = 0 ] || fail "exit status after watching"

# Its line as a challenge: the same start, then the new game's line.
line="FWR$(basenc --base64url -w0 "$GAME/GAME0001.FWR" | tr -d =)"
rm -f "$WORK/status"
start "cd '$GAME' && $FW_ENV '$FW' --challenge '$line'; echo \$? > '$WORK/status'; exec cat"
wait_for "Level"
keys Escape
wait_for "GAME  PAUSED"
keys q
wait_for "Your game, to share: FWR"
[ "$(exit_status)" = 0 ] || fail "exit status after the challenge"
[ -s "$GAME/GAME0002.FWR" ] || fail "the challenge's game was not kept"

# Not a recording: told, and nothing starts.
out=$(cd "$GAME" && "$FW" --replay FALLWERK.STP 2>&1)
[ $? = 2 ] || fail "a setup file was taken for a recording"
grep -q "no FALLWERK recording" <<<"$out" || fail "refused without its reason: $out"
echo "ok"
