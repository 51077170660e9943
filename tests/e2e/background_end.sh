#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# A game sent on in the background (Ctrl-Z or a stop from outside, then bg)
# and ended there while another program holds the terminal: vim keeps its
# raw mode and its alternate screen, and the game still writes its setup.
source "$(dirname "$0")/tmux_lib.bash" "$1"
command -v vim >/dev/null || { echo "vim is not installed" >&2; exit 1; }

is_running() { [ -d "/proc/$1" ] && ! is_stopped "$1"; }
gone() { [ ! -d "/proc/$1" ] || grep -q '^State:.*Z' "/proc/$1/status" 2>/dev/null; }
alternate_on() { [ "$(pane '#{alternate_on}')" = 1 ]; }
vim_holds() { alternate_on && has_text "HELD" && differs_from_before; }
# Written since it was aged.
written() { [ "$(stat -c %Y "$1")" -gt 1000000 ]; }

for stop in key signal; do
  start_fw_under_job_shell
  touch -d @1000000 "$GAME/FALLWERK.STP"
  if [ $stop = key ]; then
    keys C-z
  else
    kill -STOP "$pid"
  fi
  wait_for "Stopped"
  keys "bg" Enter
  poll is_running "$pid" || fail "$stop: not running on in the background"

  keys "TERM=screen vim -u NONE -i NONE -N -c 'normal iHELD'" Enter
  poll vim_holds || fail "$stop: vim did not take the terminal"
  held=$(settings_of_pane)
  shown=$(capture_settled)

  kill -TERM "$pid"
  poll gone "$pid" || fail "$stop: the game did not end"
  written "$GAME/FALLWERK.STP" || fail "$stop: the game ended without writing its setup"
  [ "$(settings_of_pane)" = "$held" ] || fail "$stop: the game changed vim's terminal settings"
  alternate_on || fail "$stop: the game left vim's alternate screen"
  [ "$(capture_settled)" = "$shown" ] || fail "$stop: the game drew over vim"

  keys Escape ":q!" Enter
  poll same_as_before || fail "$stop: vim did not leave"
  keys "exit" Enter
done
echo "ok"
