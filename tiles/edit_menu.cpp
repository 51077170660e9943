// SPDX-License-Identifier: GPL-2.0-or-later
// The edit menu around the tile editor, and new tile sets.
#include <array>
#include <cstring>

#include "files/commands.h"
#include "files/file.h"
#include "game/game.h"
#include "platform/machine.h"
#include "shell/pages.h"
#include "shell/shell.h"
#include "tiles/editor.h"
#include "tiles/tiles.h"
#include "ui/console.h"
#include "ui/scree.h"

namespace fw {

void edit() {
  // Scores that could not be written stay marked, for the next write-back.
  if (score_write_back() != 0) g_ct = 0;
  restore_fenster();
  // Page 1 keeps the main screen as the editor found it.
  movedata(pc::kVideoSegment, 0, pc::kVideoSegment, pc::kPageStride, pc::kPageBytes);
  restore(3);
  schfilnam(1);
  show_all();
  // The belt display at belt position 1, which each editor run starts from.
  std::array<uint8_t, 20 * 5 * 2> bild{};
  gettext(14, 4, 33, 8, bild.data());

  bool leave = false;
  while (!leave) {
    fenster(30, 7, 50, 18, 110, 1, 0, "");
    bool window_open = true;
    while (window_open) {
      const int choice = menue("Edit     Load     New tilesSave     Rename   Delete   View     Main menu",
                               "ELNSRDVM", 36, 9, 44, 1, 6, 14);
      switch (choice) {
        case 1:
          restore_fenster();
          puttext(14, 4, 33, 8, bild.data());
          edit_now();
          window_open = false;
          break;
        case 2:
          restore_fenster();
          if (load() != 0) {
            schfilnam(1);
            show_all();
          }
          window_open = false;
          break;
        case 3:
          restore_fenster();
          puttext(14, 4, 33, 8, bild.data());
          new_tiles();
          window_open = false;
          break;
        case 4:
          save(0);
          schfilnam(1);
          break;
        case 5:
          restore_fenster();
          umbenennen();
          window_open = false;
          break;
        case 6:
          restore_fenster();
          delete_();
          window_open = false;
          break;
        case 7:
          view();
          break;
        default:
          restore_fenster();
          window_open = false;
          leave = true;
          break;
      }
    }
  }

  restore(1);
  schfilnam(0);
  // The game's number fields would show the last game's values.
  showbalken(65, 15, 1, 0, 4);
  showbalken(63, 17, 1, 0, 6);
  showbalken(62, 19, 1, 0, 7);
  showbalken(62, 21, 1, 0, 7);
}

void new_tiles() {
  g_filename.fill('\0');
  std::strcpy(g_filename.data(), kUntitled);
  schfilnam(1);
  g_tile_anf.fill(0);
  reset_topfive();
  show_all();
  edit_now();
}

}  // namespace fw
