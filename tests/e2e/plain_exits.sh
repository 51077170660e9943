#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The ways out before any game: no terminal at all (exit 2, one line on
# stderr), and a terminal without colours (the monochrome adapter: one line
# on stdout, exit 1, the screen and its modes untouched), and Abort at a
# missing picture file (exit 1).
source "$(dirname "$0")/tmux_lib.bash" "$1"

# --- not a terminal ------------------------------------------------------
"$FW" </dev/null >"$WORK/out" 2>"$WORK/err"
status=$?
[ "$status" = 2 ] || fail "stdin not a tty: exit $status"
[ ! -s "$WORK/out" ] || fail "stdin not a tty: wrote to stdout"
[ "$(wc -l <"$WORK/err")" = 1 ] && grep -q "needs a terminal" "$WORK/err" || fail "stderr: $(cat "$WORK/err")"

# stdin a terminal, stdout not.
start "'$FW' > '$WORK/out2' 2> '$WORK/err2'; echo \$? > '$WORK/status2'; exec cat"
wait_file "$WORK/status2"
[ "$(cat "$WORK/status2")" = 2 ] || fail "stdout not a tty: exit $(cat "$WORK/status2")"
[ ! -s "$WORK/out2" ] || fail "stdout not a tty: wrote to stdout"
grep -q "needs a terminal" "$WORK/err2" || fail "stdout not a tty: stderr: $(cat "$WORK/err2")"

# --- no colours ----------------------------------------------------------
# A compiled terminfo entry of our own: 14 numbers, max_colors (the 14th) 2.
mkdir -p "$WORK/terminfo/f"
{
  printf '\032\001\010\000\000\000\016\000\000\000\000\000fw-mono\000'
  for _ in $(seq 13); do printf '\377\377'; done
  printf '\002\000'
} >"$WORK/terminfo/f/fw-mono"

for term in "TERM=dumb" "-u TERM" "TERM=fw-mono TERMINFO=$WORK/terminfo"; do
  # The last round's files would end this round's waits at once.
  rm -f "$WORK/raw" "$WORK/before" "$WORK/after" "$WORK/status"
  # Waits for Enter so that every byte the program sends is recorded.
  start "cd '$WORK' && stty -g > before; read _; env $term COLORTERM=truecolor LANG=C.UTF-8 '$FW'; echo \$? > status; stty -g > after; exec cat"
  wait_file "$WORK/before"
  tm pipe-pane -O -t fw "cat > '$WORK/raw'"
  keys Enter
  wait_file "$WORK/after"
  wait_for "FALLWERK requires a color monitor."
  [ "$(cat "$WORK/status")" = 1 ] || fail "$term: exit $(cat "$WORK/status")"
  [ "$(cat "$WORK/after")" = "$(cat "$WORK/before")" ] || fail "$term: terminal settings changed"
  expected=$(printf '\r\nFALLWERK requires a color monitor.\r\n\r\n' | od -c)
  got() { [ "$(od -c <"$WORK/raw")" = "$expected" ]; }
  poll got || fail "$term: the terminal got more than the message: $(od -c <"$WORK/raw")"
  tm pipe-pane -t fw
done

# --- started in an empty folder: Abort at the missing pictures ------------
mkdir -p "$WORK/empty"
start "cd '$WORK/empty' && '$FW'; echo \$? > '$WORK/status3'; exec cat"
wait_for "file FALLWERK.API"
keys a
wait_file "$WORK/status3"
[ "$(cat "$WORK/status3")" = 1 ] || fail "Abort at a missing FALLWERK.API: exit $(cat "$WORK/status3")"
echo "ok"
