// SPDX-License-Identifier: GPL-2.0-or-later
// Every byte string as a tile file: it either loads as a tile set the game
// can play (the file's bytes, at most twelve tiles, each with a colour on
// black and four shapes inside the 3 x 3 box), or it is refused in a window that changes nothing in memory or
// on disk. Nothing else asks the user about a readable file.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "files/file.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/game_folder_pc.h"
#include "shell/shell.h"
#include "tiles/tiles.h"
#include "ui/key.h"

namespace {

std::string read_back(const char* name) {
  std::string bytes;
  if (std::FILE* f = std::fopen(name, "rb")) {
    std::array<char, 1024> buffer{};
    size_t n = 0;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), f)) > 0) bytes.append(buffer.data(), n);
    std::fclose(f);
  }
  return bytes;
}

bool playable(int slot) {
  const uint8_t* rec = fw::tile_slot(slot);
  if (rec[1] == 0 || rec[1] > 15) return false;
  for (int c = 0; c < 4; ++c) {
    const uint16_t shape = fw::tile_word(rec + 2 + 4 * c);
    if (shape == 0 || shape > 0x1FF || fw::tile_word(rec + 4 + 4 * c) > 0x1FF) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace fw;
  const fuzz::InGameFolder in_game_folder;
  fuzz::reset_program_blocks();
  // Another set was loaded before: a refused file leaves it as it was.
  g_tile_anf.fill(0xA5);
  g_tf.fill(0x5A);
  const auto tiles_before = g_tile_anf;
  const auto tables_before = g_tf;
  fuzz::put_file("FUZZ.TIL", data, size);
  const std::string file(reinterpret_cast<const char*>(data), size);

  fuzz::type_key(kKeyEnter);
  const int loaded = fuzz::run_loader([] { return loadfile("FUZZ.TIL"); });
  const bool answered = fuzz::typed_key_read();
  fuzz::require(read_back("FUZZ.TIL") == file, "the tile file changed on disk");

  if (loaded == 0) {
    fuzz::require(answered && tile_file_refused(), "a readable tile file failed without its window");
    fuzz::require(g_tile_anf == tiles_before && g_tf == tables_before, "a refused file changed memory");
    return 0;
  }
  fuzz::require(!answered && !tile_file_refused(), "a loaded tile file showed a window");
  fuzz::require(size == kTileSetBytes + kTopFiveBytes, "a file of another length loaded");
  fuzz::require(std::equal(g_tile_anf.begin(), g_tile_anf.end(), data), "the tile set is not the file's");
  fuzz::require(std::equal(g_tf.begin(), g_tf.end(), data + kTileSetBytes),
                "the top-five tables are not the file's");
  const int count = tile_count();
  fuzz::require(count >= 0 && count <= kSlots, "the tile count leads past the twelve slots");
  for (int n = 0; n < count; ++n)
    fuzz::require(playable(n), "a tile of the set cannot be seen or leaves its box");
  return 0;
}
