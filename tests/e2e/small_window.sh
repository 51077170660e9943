#!/usr/bin/env bash
# A window too small for 80 x 25 shows a notice instead of a broken picture;
# the picture comes back whole when the window grows, and a bigger window
# shows it at the top-left with the rest blank.
source "$(dirname "$0")/tmux_lib.bash" "$1"

start_fw
to_main_menu
menu=$(capture_styled)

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

quit_from_menu
status=$(exit_status)
[ "$status" = 0 ] || fail "exit status $status"
echo "ok"
