# SPDX-License-Identifier: GPL-2.0-or-later
# Shared by the end-to-end scripts (sourced, not a test of its own): a tmux
# server of our own, never the user's, and screen polling with a bound.
#
# Usage in a script:  source "$(dirname "$0")/tmux_lib.bash" "$1"
set -u

if [ $# -lt 1 ] || [ ! -x "$1" ]; then
  echo "usage: $0 path/to/fallwerk" >&2
  exit 1
fi
FW=$(readlink -f "$1")
if ! command -v tmux >/dev/null; then
  echo "tmux is not installed" >&2
  exit 1
fi

SOCK="fw-e2e-$$-$RANDOM"
WORK=$(mktemp -d)
# The work folder is the game folder: it holds the data files the build made,
# as a player's folder does.
GAME="$WORK"
cp "$(dirname "$FW")"/data/* "$GAME"/ 2>/dev/null || { echo "no data files beside $FW" >&2; exit 1; }
# A terminal of our choosing, whatever the caller's is.
FW_ENV="env TERM=xterm-256color COLORTERM=truecolor LANG=C.UTF-8 LC_ALL=C.UTF-8"

tm() { tmux -L "$SOCK" -f /dev/null "$@"; }

cleanup() {
  tm kill-server >/dev/null 2>&1
  rm -rf "$WORK"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  echo "---- screen ----" >&2
  tm capture-pane -p -t fw >&2 2>/dev/null
  echo "----------------" >&2
  exit 1
}

# Runs a shell command line in a fresh 80 x 25 pane that stays when it ends.
start() {
  if tm has-session -t fw 2>/dev/null; then
    tm resize-window -t fw -x 80 -y 25
    tm respawn-pane -k -t fw "$1"
  else
    tm new-session -d -s fw -x 80 -y 25 "cat" \; set-option -g remain-on-exit on \; respawn-pane -k -t fw "$1"
  fi
}

# Runs fallwerk in the pane; a shell stays behind it, showing what it left
# on the normal screen, and notes its exit status (tmux 3.3 does not always
# have #{pane_dead_status} once a pane is dead).
start_fw() {
  rm -f "$WORK/status"
  start "cd '$GAME' && $FW_ENV '$FW'; echo \$? > '$WORK/status'; exec cat"
}

# The exit status of the fallwerk started by start_fw, once it has ended.
exit_status() {
  poll file_has "$WORK/status" || fail "the program did not end"
  cat "$WORK/status"
}

capture() { tm capture-pane -p -t fw; }
# The screen with its colours, one label per change of look.  Only what
# shows counts: a blank's foreground is left out, black is black whether
# set or the default, and trailing blanks are dropped as tmux drops them.
capture_styled() { tm capture-pane -e -p -t fw | LC_ALL=C awk -v solid=0 "$CAPTURE_AWK"; }
# The screen's characters, where a blank on a colour shows as the full block
# it stands for: the tiles are such blanks.
capture_solid() { tm capture-pane -e -p -t fw | LC_ALL=C awk -v solid=1 "$CAPTURE_AWK"; }
CAPTURE_AWK='
    function sgr(list,   n, p, i) {
      n = split(list, p, ";")
      if (list == "") { n = 1; p[1] = 0 }
      for (i = 1; i <= n; i++) {
        if (p[i] == "" || p[i] == 0) { fg = "d"; bg = "d"; other = "" }
        else if (p[i] == 38 || p[i] == 48) {
          v = (p[i + 1] == 2) ? p[i + 2] "," p[i + 3] "," p[i + 4] : "p" p[i + 2]
          if (p[i] == 38) fg = v; else bg = (v == "0,0,0" || v == "p0") ? "d" : v
          i += (p[i + 1] == 2) ? 4 : 2
        }
        else if (p[i] == 39) fg = "d"
        else if (p[i] == 49) bg = "d"
        else if ((p[i] >= 30 && p[i] <= 37) || (p[i] >= 90 && p[i] <= 97)) fg = "c" p[i]
        else if (p[i] == 40) bg = "d"
        else if ((p[i] >= 41 && p[i] <= 47) || (p[i] >= 100 && p[i] <= 107)) bg = "c" p[i]
        else other = other "+" p[i]
      }
    }
    # tmux carries the colours over from one line to the next.
    BEGIN { fg = "d"; bg = "d"; other = "" }
    {
      shown = ""; out = ""
      line = $0
      while (length(line) > 0) {
        c = substr(line, 1, 1)
        if (c == "\033" && substr(line, 2, 1) == "[") {
          rest = substr(line, 3)
          end = match(rest, /[@-~]/)
          if (substr(rest, end, 1) == "m") sgr(substr(rest, 1, end - 1))
          line = substr(rest, end + 1)
          continue
        }
        if (solid) {
          out = out ((c == " " && bg != "d") ? "\342\226\210" : c)
        } else {
          look = (c == " ") ? "bg=" bg other : "fg=" fg ",bg=" bg other
          if (look != shown) { out = out "{" look "}"; shown = look }
          out = out c
        }
        line = substr(line, 2)
      }
      if (!solid) sub(/\{bg=d\} *$/, "", out)
      print out
    }'
keys() { tm send-keys -t fw "$@"; }
# Columns of a row, counted in characters (the picture is not ASCII).
columns() { LC_ALL=C.UTF-8 bash -c 'while IFS= read -r l; do printf "%s\n" "${l:$1:$2}"; done' _ "$1" "$2"; }
# The well of width 10 (rows 4 to 22, columns 22 to 41), tiles as blocks.
well() { capture_solid | sed -n 4,22p | columns 21 20; }
pane() { tm display-message -p -t fw "$1"; }

# Runs "$@" until it succeeds, in 50 ms steps, 30 s at most: a machine busy
# with other work may take that long, and a wait that is met ends at once.
poll() {
  local end=$((SECONDS + 30))
  while :; do
    if "$@"; then return 0; fi
    [ $SECONDS -lt $end ] || return 1
    sleep 0.05
  done
}

# What the command "$@" prints once it prints the same twice in a row, 10 s
# at most.
settled() {
  local last now i
  last=$("$@")
  for ((i = 0; i < 100; i++)); do
    sleep 0.1
    now=$("$@")
    [ "$now" = "$last" ] && break
    last=$now
  done
  printf '%s\n' "$last"
}

# The screen with its colours once it stands still.  A picture reaches tmux
# in more than one piece, and a capture between two of them holds part of
# each: a picture kept to compare with later is taken this way.
capture_settled() { settled capture_styled; }

has_text() { capture | grep -qF -- "$1"; }
lacks_text() { ! has_text "$1"; }
styled_is() { [ "$(capture_styled)" = "$1" ]; }
styled_is_not() { [ "$(capture_styled)" != "$1" ]; }
file_has() { [ -s "$1" ]; }

wait_for() { poll has_text "$1" || fail "never showed: $1"; }
wait_gone() { poll lacks_text "$1" || fail "did not go away: $1"; }
wait_styled() { poll styled_is "$1" || fail "${2:-the screen did not come back as it was}"; }
wait_change() { poll styled_is_not "$1" || fail "${2:-the screen did not change}"; }
wait_file() { poll file_has "$1" || fail "no $1"; }

# From the intro's OK into the main menu.
to_main_menu() {
  wait_for "Wellcome to FALLWERK"
  keys Enter
  wait_for "Main menu"
}

# From the main menu out: Esc asks whether to quit, Enter says OK.
quit_from_menu() {
  keys Escape
  wait_for "Sure to quit ?"
  keys Enter
}

# The pane's terminal settings against those noted in $WORK/before, and
# whether process $1 is stopped.
settings_of_pane() { stty -g -F "$(pane '#{pane_tty}')"; }
same_as_before() { [ "$(settings_of_pane)" = "$(cat "$WORK/before")" ]; }
differs_from_before() { ! same_as_before; }
is_stopped() { [ "$(awk '{print $3}' "/proc/$1/stat")" = T ]; }

# Starts fallwerk from an interactive bash with job control, after noting the
# terminal's settings in $WORK/before; in the main menu, $pid is the game's.
start_fw_under_job_shell() {
  rm -f "$WORK/before" "$WORK/after" "$WORK/status"
  start "cd '$WORK' && exec env -i PATH='$PATH' HOME='$WORK' HISTFILE=/dev/null PS1='$ ' bash --norc --noprofile --noediting -i"
  poll has_text '$' || fail "no shell prompt"
  keys "stty -g > before" Enter
  wait_file "$WORK/before"
  keys "$FW_ENV '$FW'" Enter
  to_main_menu
  pid=$(program_pid)
  [ "$(cat "/proc/$pid/comm")" = fallwerk ] || fail "the shell's child is not fallwerk (pid $pid)"
}

# The pid of the pane's process (or of its only child, when it is a shell).
program_pid() {
  local shell_pid child
  shell_pid=$(pane '#{pane_pid}')
  child=$(cat "/proc/$shell_pid/task/$shell_pid/children" 2>/dev/null)
  echo "${child:-$shell_pid}" | awk '{print $1}'
}
