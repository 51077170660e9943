// SPDX-License-Identifier: GPL-2.0-or-later
// Load, Save, Rename and Delete of tile files, and the overwrite question.
#include "files/commands.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "files/file.h"
#include "files/picker.h"
#include "game/game.h"
#include "platform/dos.h"
#include "shell/pages.h"
#include "shell/shell.h"
#include "tiles/tiles.h"
#include "ui/console.h"
#include "ui/key.h"
#include "ui/scree.h"

namespace fw {

namespace {

using Name = std::array<char, kFileNameBytes>;

void set_filename(const char* name) {
  g_filename.fill('\0');
  std::memcpy(g_filename.data(), name, strnlen(name, kFileNameBytes - 1));
}

// Makes a file name of what was typed into a 12-cell field.  The line input
// admits only blanks (stored as 255), "!", letters and digits, so the result
// is always a plain NAME.TIL of the game folder; a "." can only come from a
// suggested name, and its extension goes.  false: the command is cancelled.
bool name_rules(int answer, Name& name) {
  rtrim(name.data());
  if (answer == kKeyEsc || name[0] == '\0') return false;
  if (char* dot = std::strchr(name.data(), '.')) *dot = '\0';
  name[8] = '\0';
  std::strcat(name.data(), ".TIL");
  return true;
}

// The window that says a removal or a renaming failed, with its OK.
void error_box(int left, int right, int x1, const char* line1, int x2, const char* line2, int hilfe) {
  fenster(left, 9, right, 16, 78, 1, 1, "Error");
  gotoxy(x1, 11);
  cputs(line1);
  gotoxy(x2, 12);
  cputs(line2);
  menue_line(39, 15, "O", 4, hilfe);
  restore_fenster();
}

}  // namespace

int load() {
  Name fn{};
  if (file_suchen(fn.data(), "Load") == 0) return 0;
  if (loadfile(fn.data()) == 0) return 0;
  set_filename(fn.data());
  g_ct = 0;
  return 1;
}

int save(char geaendert) {
  if (no_file() == 0) return 0;
  Name fname{};
  if (std::strcmp(g_filename.data(), kUntitled) != 0) std::memcpy(fname.data(), g_filename.data(), kFileNameBytes);
  fname[kFileNameBytes - 1] = '\0';

  fenster(29, 10, 51, 16, 112, 1, 0, "Save");
  gotoxy(34, 12);
  cputs("Save tiles as");
  const int answer = eingabe(34, 14, 12, fname.data(), 16);
  _setcursortype(NOCURSOR);
  window(1, 1, 80, 25);
  if (!name_rules(answer, fname)) {
    restore_fenster();
    return 0;
  }
  const bool other_name = std::strcmp(fname.data(), g_filename.data()) != 0;
  if (other_name && exist(fname.data()) == 0) {
    restore_fenster();
    return 0;
  }
  int ch = 0;
  if (geaendert != 0 || other_name) {
    reset_topfive();
    ch = 1;
  }
  restore_fenster();
  if (savefile(fname.data(), ch) == 0) return 0;
  set_filename(fname.data());
  return 1;
}

int exist(const char* file) {
  pc::dos::ffblk blk;
  bool found = false;
  if (!suche_start(blk, found)) return 0;
  for (; found; found = pc::dos::findnext(&blk) == 0) {
    if (std::strcmp(blk.ff_name, file) != 0) continue;
    fenster(27, 7, 54, 16, 78, 1, 1, "");
    gotoxy(31, 9);
    cprintf("The file %s", file);
    gotoxy(31, 10);
    cputs("already exists.");
    gotoxy(31, 11);
    cputs("Do you wish to write");
    gotoxy(31, 12);
    cputs("over then old file?");
    const int answer = menue_line(30, 15, "ONHC", 4, 23);
    restore_fenster();
    return answer == 1 ? 1 : 0;
  }
  return 1;
}

void delete_() {
  Name fn{};
  if (file_suchen(fn.data(), "Delete") == 0) return;
  fenster(27, 9, 54, 16, 78, 1, 1, "");
  gotoxy(32, 11);
  cputs("Are you sure to");
  gotoxy(32, 12);
  cprintf("delete %s?", fn.data());
  const int answer = menue_line(35, 15, "OC", 4, 19);
  restore_fenster();
  if (answer != 1) return;

  if (pc::dos::remove(fn.data()) == -1) {
    error_box(32, 49, 35, "Can't delete", 37, fn.data(), 22);
    return;
  }
  if (std::strcmp(fn.data(), g_filename.data()) == 0) {
    g_filename.fill('\0');
    schfilnam(1);
    g_tile_anf.fill(0);
    g_tf.fill(0);
    show_all();
  }
}

void umbenennen() {
  Name fn{};
  if (file_suchen(fn.data(), "Rename") == 0) return;
  Name fnn{};
  fenster(27, 10, 53, 16, 112, 1, 0, "Rename");
  gotoxy(30, 12);
  cprintf("Rename %s as", fn.data());
  const int answer = eingabe(34, 14, 12, fnn.data(), 16);
  _setcursortype(NOCURSOR);
  restore_fenster();
  window(1, 1, 80, 25);
  if (!name_rules(answer, fnn)) return;
  if (std::strcmp(fnn.data(), fn.data()) == 0) return;
  if (exist(fnn.data()) == 0) return;

  // The file the user agreed to overwrite goes in the same step as the
  // renaming, so a renaming that fails leaves both files as they were.
  if (pc::dos::replace(fn.data(), fnn.data()) == -1) {
    std::array<char, 32> line1{};
    std::array<char, 32> line2{};
    std::snprintf(line1.data(), line1.size(), "Can't rename %s", fn.data());
    std::snprintf(line2.data(), line2.size(), "to %s.", fnn.data());
    error_box(25, 55, 28, line1.data(), 28, line2.data(), 21);
    return;
  }
  if (std::strcmp(fn.data(), g_filename.data()) == 0) {
    set_filename(fnn.data());
    schfilnam(1);
  }
}

}  // namespace fw
