// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/tile_set.h"

#include <cstring>

#include "game/game.h"
#include "shell/shell.h"
#include "tiles/tiles.h"

namespace fw::test {

namespace {

void put_word(uint8_t* p, uint16_t w) {
  p[0] = static_cast<uint8_t>(w & 0xFF);
  p[1] = static_cast<uint8_t>(w >> 8);
}

}  // namespace

// The explicit {} makes all four turn masks 0 instead of the struct's default of the full box.
Tile still(uint16_t mask, uint8_t farbe) { return Tile{0, farbe, {mask, mask, mask, mask}, {}}; }

void set_tile_set(std::initializer_list<Tile> tiles, const char* name) {
  g_tile_anf.fill(0);
  put_word(g_tile_anf.data(), static_cast<uint16_t>(tiles.size()));
  int n = 0;
  for (const Tile& t : tiles) {
    // Slots beyond the list stay zero from the fill above. The list must not be longer than the
    // set has slots.
    uint8_t* r = tile_slot(n++);
    r[0] = t.turns;
    r[1] = t.farbe;
    for (int c = 0; c < 4; ++c) {
      // Mask and turn mask alternate from byte 2; orientation 3 ends at byte 17, the 18-byte
      // layout of belt_record().
      put_word(r + 2 + 4 * c, t.masks[c]);
      put_word(r + 4 + 4 * c, t.turn_masks[c]);
    }
  }
  for (int entry = 0; entry < kTopFiveBytes / 12; ++entry) {
    // Ten dots and a zero score word mark an empty entry.
    std::memset(&g_tf[entry * 12], '.', 10);
    g_tf[entry * 12 + 10] = 0;
    g_tf[entry * 12 + 11] = 0;
  }
  g_filename.fill('\0');
  std::strncpy(g_filename.data(), name, kFileNameBytes - 1);
}

void forget_game() {
  std::memcpy(g_stp.data(), kSetupDefaults, 3);
  g_filename.fill('\0');
  g_tile_anf.fill(0);
  g_ct = 0;
  // The name field is blanked with spaces, not NULs.
  std::memset(enter_name.data(), ' ', kNameBytes);
}

// The tile set comes first and the tables follow, the order tile_file() uses.
std::string memory_file() {
  return std::string(reinterpret_cast<const char*>(g_tile_anf.data()), kTileSetBytes) +
         std::string(reinterpret_cast<const char*>(g_tf.data()), kTopFiveBytes);
}

}  // namespace fw::test
