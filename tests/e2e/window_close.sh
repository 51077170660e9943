#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The window on a real X display (Xvfb) closed from outside as a session
# ends: a hang-up, a hang-up with SIGTERM as a logout sends them, and the
# X server ended under it.  Each time the program ends as at Quit and writes
# its setup (a damaged width it read comes back whole), drawing nothing once
# the display has gone.
source "$(dirname "$0")/window_lib.bash" "$1"
has_display() { [ -s "$WORK/display" ]; }
shown() { xdotool search --name '^FALLWERK$' >/dev/null 2>&1; }
gone() { ! kill -0 "$window" 2>/dev/null || grep -q '^State:.*Z' /proc/"$window"/status 2>/dev/null; }
# No signal waits for the process any more (the mask's hex digits all 0).
taken() { ! grep -Eq '^ShdPnd:[[:space:]]*0*[1-9a-fA-F]' /proc/"$window"/status 2>/dev/null; }

cp "$(dirname "$(readlink -f "$1")")"/data/* "$WORK"/ || fail "no data files beside $1"
damaged=$(printf '\036\005\000CLASSIC.TIL' | od -An -tx1)
whole=$(printf '\012\005\000CLASSIC.TIL' | od -An -tx1)

for ending in TERM HUP TERM+HUP HUP+HUP x-server-ended; do
  printf '\036\005\000CLASSIC.TIL\000' >"$WORK/FALLWERK.STP"
  rm -f "$WORK/display"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$WORK/display" 2>"$WORK/xvfb.log" &
  xvfb=$!
  poll has_display || fail "Xvfb did not start: $(cat "$WORK/xvfb.log")"
  export DISPLAY=":$(head -1 "$WORK/display")"
  (cd "$WORK" && exec env FALLWERK_SOUND=off "$WINDOW" >"$WORK/out" 2>"$WORK/err") &
  window=$!
  poll shown || fail "$ending: no window: $(cat "$WORK/err")"
  # The window shows before the program starts: let it read its setup (a
  # close before that has nothing to keep).
  sleep 1

  case $ending in
    x-server-ended) kill "$xvfb" ;;
    *)
      for sig in ${ending//+/ }; do
        kill -"$sig" "$window" 2>/dev/null
        # The second once the first is taken (two pending at once are one),
        # and at once, while the close goes on.
        for ((i = 0; i < 1000000; i++)); do taken && break; done
      done
      ;;
  esac
  poll gone || fail "$ending: the window did not end"
  wait "$window"
  status=$?
  window=""
  [ "$status" = 0 ] || fail "$ending: exit $status: $(cat "$WORK/err")"
  grep -q "So long" "$WORK/out" || fail "$ending: it did not end as at Quit: $(cat "$WORK/out") $(cat "$WORK/err")"
  written=$(head -c 14 "$WORK/FALLWERK.STP" | od -An -tx1)
  [ "$written" = "$whole" ] || fail "$ending: the setup was not written ($written)"
  kill "$xvfb" 2>/dev/null
  wait "$xvfb" 2>/dev/null
  xvfb=""
done
echo "ok"
