#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Stopped, continued and killed from outside: the terminal is each time given
# back exactly as it was (same stty settings, the normal screen).
source "$(dirname "$0")/tmux_lib.bash" "$1"

# A shell that notes the terminal settings before and after the program.
# Run by tmux directly, its process group is orphaned: a stop is ignored there.
run_in_shell() {
  rm -f "$WORK/before" "$WORK/after" "$WORK/status"
  start "cd '$WORK' && stty -g > before; $FW_ENV '$FW'; echo \$? > status; stty -g > after; exec cat"
  to_main_menu
}

# --- killed by signals ---------------------------------------------------
for sig in TERM HUP INT QUIT; do
  run_in_shell
  kill -"$sig" "$(program_pid)"
  wait_file "$WORK/after"
  expected=$((128 + $(kill -l "$sig")))
  [ "$(cat "$WORK/status")" = "$expected" ] || fail "SIG$sig: status $(cat "$WORK/status"), not death by the signal"
  [ "$(cat "$WORK/after")" = "$(cat "$WORK/before")" ] || fail "SIG$sig: terminal settings not restored"
  has_text "Main menu" && fail "SIG$sig: the game's screen was left behind"
done

# --- a stop that cannot stop (orphaned process group) ----------------------
run_in_shell
menu=$(capture_settled)
pid=$(program_pid)
tm pipe-pane -O -t fw "cat > '$WORK/raw'"
left_and_came_back() { [[ "$(cat "$WORK/raw")" == *$'\e[?1049l'*$'\e[?1049h'* ]]; }
kill -TSTP "$pid"
poll left_and_came_back || fail "an ignored stop did not restore the terminal and take it again"
tm pipe-pane -t fw
wait_styled "$menu" "after an ignored stop the picture is not whole"
is_stopped "$pid" && fail "stopped in an orphaned process group"
differs_from_before || fail "running on in cooked mode after an ignored stop"
quit_from_menu
wait_file "$WORK/after"
[ "$(cat "$WORK/status")" = 0 ] || fail "exit status $(cat "$WORK/status") after an ignored stop"

# --- stop and continue under a shell with job control ---------------------
start_fw_under_job_shell
menu=$(capture_settled)
kill -TSTP "$pid"
wait_for "Stopped"
wait_gone "Main menu"
poll is_stopped "$pid" || fail "not stopped"
same_as_before || fail "stopped, but the terminal settings are not the old ones"

keys "fg" Enter
wait_styled "$menu" "the picture did not come back whole after fg"
poll differs_from_before || fail "continued, but not in raw mode again"

# --- stopped and continued from outside: the job is in the background ------
# A paused game blinks, so a program that drew in the background would
# show it.  kill -STOP cannot be caught: the shell takes the terminal.
keys s
wait_for "═ Level ═"
keys 1
wait_gone "Main menu"
keys p
wait_for "GAME  PAUSED"
kill -STOP "$pid"
wait_for "Stopped"
kill -CONT "$pid"
is_running() { ! is_stopped "$pid"; }
poll is_running || fail "not continued"
# The line typed does not hold the word its output shows.
keys "echo mar''ker" Enter
wait_for "marker"
shown=$(capture_settled)
quiet_for() { # the screen stays as the shell left it for $1 seconds
  local end=$((SECONDS + $1))
  while [ $SECONDS -lt $end ]; do [ "$(capture_styled)" = "$shown" ] || return 1; sleep 0.1; done
}
quiet_for 2 || fail "the game drew over the shell from the background"
# Sent TSTP in the background, it stops quietly and fg brings it back for good.
kill -TSTP "$pid"
poll is_stopped "$pid" || fail "not stopped by TSTP in the background"
keys "fg" Enter
wait_gone "marker"
wait_for "GAME  PAUSED"
sleep 0.5
is_stopped "$pid" && fail "stopped again at once after fg"
poll differs_from_before || fail "back, but not in raw mode"
keys q
wait_for "Main menu"

quit_from_menu
wait_for "So long..."
keys "echo \$? > status; stty -g > after" Enter
wait_file "$WORK/after"
[ "$(cat "$WORK/status")" = 0 ] || fail "exit status $(cat "$WORK/status") after a stop"
[ "$(cat "$WORK/after")" = "$(cat "$WORK/before")" ] || fail "settings differ after a normal exit"
echo "ok"
