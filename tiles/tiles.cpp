// SPDX-License-Identifier: GPL-2.0-or-later
#include "tiles/tiles.h"

#include "shell/shell.h"
#include "ui/console.h"

namespace fw {

// Turns slot and belt numbers into addresses within the shared tile buffers and draws their masks
// as text cells; slots count from 0 behind the two-byte count word, belt tiles from 1.
uint8_t* tile_slot(int n) { return g_tile_anf.data() + 2 + kTileBytes * n; }

const uint8_t* belt_tile(int p) { return g_all.data() + kTileBytes * (p - 1); }

int tile_count() { return tile_word(g_tile_anf.data()); }

void quickshow(int left, int top, int farbe, const uint8_t* ptr) {
  const uint16_t mask = tile_word(ptr);
  textattr(farbe);
  int bit = 0;
  for (int i = 0; i < 3; ++i) {
    gotoxy(left, top + i);
    // The bit number runs on across rows, so row 1 starts at bit 3.
    for (int j = 0; j < 3; ++j, ++bit) cputs((mask >> bit) & 1 ? "\xDB\xDB" : "  ");
  }
}

void show_all() {
  for (int n = 0; n < kSlots; ++n) {
    const uint8_t* record = tile_slot(n);
    quickshow(40 + 9 * (n % 4), 6 + 6 * (n / 4), record[1], record + 2);
  }
}

}  // namespace fw
