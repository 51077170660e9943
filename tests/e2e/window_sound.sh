#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The window on a real X display (Xvfb, keys through XTEST) whose sound
# device does not answer, as with a wedged sound server: SDL's file driver
# on a FIFO that nobody opens for reading blocks in its opening, and on one
# that is open but never read, in its writing once the FIFO is full.  The
# game goes on past the level's beeps, and the window closes at once, after
# the device was to close too.
source "$(dirname "$0")/window_lib.bash" "$1"

cp "$(dirname "$(readlink -f "$1")")"/data/* "$WORK"/ || fail "no data files beside $1"

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$WORK/display" 2>"$WORK/xvfb.log" &
xvfb=$!
has_display() { [ -s "$WORK/display" ]; }
poll has_display || fail "Xvfb did not start: $(cat "$WORK/xvfb.log")"
export DISPLAY=":$(head -1 "$WORK/display")"

shown() { xdotool search --name '^FALLWERK$' >/dev/null 2>&1; }
# Ended: a zombie has, and so has one that the shell reaped while we looked.
gone() {
  ! kill -0 "$window" 2>/dev/null || grep -q '^State:.*Z' /proc/"$window"/status 2>/dev/null ||
    ! kill -0 "$window" 2>/dev/null
}

# A thread of the window waits in the device: the FIFO's opening, or its
# writing.
device_blocks() {
  grep -Eqx "$1" /proc/"$window"/task/*/wchan 2>/dev/null
}

for wedge in unopened unread; do
  rm -f "$WORK/speaker.raw"
  mkfifo "$WORK/speaker.raw"
  if [ "$wedge" = unread ]; then
    exec 4<>"$WORK/speaker.raw"
    blocked="(anon_)?pipe_write"
  else
    blocked=wait_for_partner
  fi
  (cd "$WORK" && exec env SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$WORK/speaker.raw" "$WINDOW" >"$WORK/out" 2>&1) &
  window=$!
  if ! poll shown; then
    kill -0 "$window" 2>/dev/null && state="running" || state="ended"
    fail "$wedge: no window (the program $state): $(cat "$WORK/out") $(tail -3 "$WORK/xvfb.log")"
  fi
  # No window manager gives it the focus: the keys go to the focused window.
  xdotool search --name '^FALLWERK$' windowfocus >/dev/null 2>&1

  # Past the intro and the main menu to level 1, then up a level, whose
  # beeps open the device.  A window throws away keys typed before it reads
  # its first, so the keys go again until the device blocks; wherever they
  # find the program, they lead on to the beeps.
  for ((round = 0; round < 10; round++)); do
    for key in Return s 1 8; do
      xdotool key "$key"
      sleep 0.4
      device_blocks "$blocked" && break 2
    done
  done
  poll device_blocks "$blocked" || fail "$wedge: the device never blocked"

  # The device is to close 1 s after the last tone, and does not; the window
  # goes on, and a close from outside ends it.
  sleep 1.5
  kill -0 "$window" 2>/dev/null || fail "$wedge: the window ended by itself: $(cat "$WORK/out")"
  kill -TERM "$window"
  ended=""
  for ((i = 0; i < 40; i++)); do
    if gone; then
      ended=yes
      break
    fi
    sleep 0.05
  done
  [ -n "$ended" ] || fail "$wedge: the window was still there 2 s after the close"
  wait "$window"
  status=$?
  window=""
  [ "$status" = 0 ] || fail "$wedge: exit $status: $(cat "$WORK/out")"
  grep -q "So long" "$WORK/out" || fail "$wedge: it did not end as at Quit: $(cat "$WORK/out")"
  exec 4>&-
done
echo "ok"
