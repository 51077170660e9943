// SPDX-License-Identifier: GPL-2.0-or-later
// Every byte string as a tile file: it loads without a window; the tile set
// and the tables are the file's bytes over what memory held (a short file
// leaves the rest as it was), and the tile count never leads past the
// twelve slots.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "files/file.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/game_folder_pc.h"
#include "shell/shell.h"
#include "tiles/tiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace fw;
  const fuzz::InGameFolder in_game_folder;
  fuzz::reset_program_blocks();
  // Another set was loaded before; its count word reads as far too many
  // tiles, so a file too short to bring its own count must still be clamped.
  g_tile_anf.fill(0xA5);
  g_tf.fill(0x5A);
  fuzz::put_file("FUZZ.TIL", data, size);

  std::array<uint8_t, kTileSetBytes + kTopFiveBytes> expected{};
  std::copy(g_tile_anf.begin(), g_tile_anf.end(), expected.begin());
  std::copy(g_tf.begin(), g_tf.end(), expected.begin() + kTileSetBytes);
  std::copy_n(data, std::min(size, expected.size()), expected.begin());

  fuzz::require(fuzz::run_loader([] { return loadfile("FUZZ.TIL"); }) == 1,
                "a readable tile file did not load");
  fuzz::require(tile_count() >= 0 && tile_count() <= kSlots, "the tile count leads past the twelve slots");
  const bool clamped = tile_word(expected.data()) > kSlots;
  fuzz::require(clamped ? tile_count() == kSlots : tile_count() == tile_word(expected.data()),
                "the tile count is not the file's, nor twelve for a count above twelve");
  fuzz::require(std::equal(g_tile_anf.begin() + 2, g_tile_anf.end(), expected.begin() + 2),
                "the tile records are not the file's");
  fuzz::require(std::equal(g_tf.begin(), g_tf.end(), expected.begin() + kTileSetBytes),
                "the top-five tables are not the file's");
  return 0;
}
