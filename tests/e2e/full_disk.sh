#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Saving where no new file can be made: a game folder on a full disk (a
# small tmpfs, where the test may mount one) and a folder the player cannot
# create files in (mode 555, the files writable).  The setup and a tile set
# are written in place, as DOS did; a new tile file that does not fit says
# which step failed, and nothing is left behind.  A folder whose files may
# not be written is told at the start.
source "$(dirname "$0")/tmux_lib.bash" "$1"

disk="$WORK/disk"
mounted=0
unmount() {
  tm kill-server >/dev/null 2>&1  # its panes stand in the folders
  [ "$mounted" = 1 ] && umount "$disk"
  cleanup
}
data="$(dirname "$FW")/data"
trap unmount EXIT

# The width the setup file holds (its first byte).
width_on_disk() { od -An -tu1 -N1 "$1/FALLWERK.STP" | tr -d ' '; }
leftovers() { ls -A "$1" | grep -E '^\..*\.fw-' ; }

# Runs the game in folder $1 (as user $2 when given), sets the width to 11,
# edits CLASSIC.TIL (a colour), saves it in place, and quits.
change_and_quit() {
  local folder=$1 as=${2:-}
  rm -f "$WORK/status"
  start "cd '$folder' && $as $FW_ENV '$FW'; echo \$? > '$WORK/status'; exec cat"
  to_main_menu
  keys c
  wait_for "Use cursor-keys, ENTER, ESC"
  keys Right Down Down Down Enter
  wait_gone "Use cursor-keys, ENTER, ESC"
  keys e
  wait_for "New tiles"
  keys e
  wait_gone "New tiles"
  keys +
  keys s
  wait_for "Save tiles as"
  keys Enter
  wait_gone "Save tiles as"
  has_text "Unable to" && fail "$folder: saving CLASSIC.TIL in place failed"
  keys e
  wait_for "New tiles"
  keys m
  wait_for "Main menu"
  quit_from_menu
  [ "$(exit_status)" = 0 ] || fail "$folder: exit status $(cat "$WORK/status")"
}

# --- a full disk -----------------------------------------------------------
mkdir "$disk"
if mount -t tmpfs -o size=64k tmpfs "$disk" 2>/dev/null; then
  mounted=1
  cp "$data"/* "$disk"/
  classic=$(od -An -tx1 "$disk/CLASSIC.TIL")
  dd if=/dev/zero of="$disk/FILLER" bs=1k 2>/dev/null
  [ "$(df --output=avail "$disk" | tail -1 | tr -d ' ')" = 0 ] || fail "the disk is not full"
  change_and_quit "$disk"
  [ "$(width_on_disk "$disk")" = 11 ] || fail "full disk: the setup was not written in place"
  [ "$(od -An -tx1 "$disk/CLASSIC.TIL")" != "$classic" ] || fail "full disk: CLASSIC.TIL was not saved"
  [ -z "$(leftovers "$disk")" ] || fail "full disk: left behind: $(leftovers "$disk")"

  # A new tile file has no room: the window names the step, and Abort
  # leaves nothing behind.
  rm -f "$WORK/status"
  start "cd '$disk' && $FW_ENV '$FW'; echo \$? > '$WORK/status'; exec cat"
  to_main_menu
  keys e
  wait_for "New tiles"
  keys n
  # The editor throws away keys typed before it reads its first.
  wait_for "UNTITLED.TIL"
  keys Enter s
  wait_for "Save tiles as"
  keys F U L L Enter
  wait_for "Unable to write"
  has_text "Unable to open" && fail "full disk: 'Unable to open' for a file that can be made"
  keys a
  wait_gone "Unable to write"
  keys e
  wait_for "Save it now?"
  keys n
  wait_for "New tiles"
  keys m
  wait_for "Main menu"
  quit_from_menu
  [ "$(exit_status)" = 0 ] || fail "full disk: exit status"
  ls "$disk" | grep -qi '^full' && fail "full disk: a part of FULL.TIL was left"
  [ -z "$(leftovers "$disk")" ] || fail "full disk: left behind: $(leftovers "$disk")"

else
  echo "(no tmpfs can be mounted here: the full disk is left out)"
fi

# --- a folder the player cannot create files in ----------------------------
shared="$WORK/shared"
mkdir "$shared"
cp "$data"/* "$shared"/
chmod 666 "$shared"/*
as=""
if [ "$(id -u)" = 0 ]; then
  # root writes anywhere: play as nobody, who owns the files but not the folder.
  command -v setpriv >/dev/null || fail "setpriv is needed to play as another user"
  chmod 711 "$WORK"
  chown 65534:65534 "$shared"/*
  as="setpriv --reuid=65534 --regid=65534 --clear-groups"
  # The build may lie in a folder nobody cannot enter (a clone in root's
  # home): nobody plays a copy beside the folder.
  cp "$FW" "$WORK/fallwerk"
  chmod 755 "$WORK/fallwerk"
  FW="$WORK/fallwerk"
fi
chmod 555 "$shared"
if [ -n "$as" ] && ! $as test -x "$FW" -a -x "$shared"; then
  echo "(nobody cannot reach $WORK, the temporary folder: the folder without new files is left out)"
else
  change_and_quit "$shared" "$as"
  [ "$(width_on_disk "$shared")" = 11 ] || fail "read-only folder: the setup was not written in place"
  [ -z "$(leftovers "$shared")" ] || fail "read-only folder: left behind"
fi
chmod 755 "$shared"

# --- a folder whose files may not be written -------------------------------
# Said once at the start, in an error window, and the player goes on.
locked="$WORK/locked"
mkdir "$locked"
cp "$data"/* "$locked"/
chmod 444 "$locked"/*
[ -n "$as" ] && chown 65534:65534 "$locked"/*
chmod 555 "$locked"
if [ -n "$as" ] && ! $as test -x "$FW" -a -x "$locked"; then
  echo "(nobody cannot reach $WORK, the temporary folder: the folder of locked files is left out)"
else
  rm -f "$WORK/status"
  start "cd '$locked' && $as $FW_ENV '$FW'; echo \$? > '$WORK/status'; exec cat"
  wait_for "Wellcome to FALLWERK"
  keys Enter
  wait_for "Unable to write FALLWERK.STP"
  wait_for "and scores are not saved."
  keys Enter
  wait_gone "Unable to write"
  wait_for "Main menu"
  keys v
  wait_for "Rotate"
  keys Escape
  wait_gone "Rotate"
  has_text "Unable to write" && fail "locked folder: told more than once"
fi
chmod 755 "$locked"
echo "ok"
