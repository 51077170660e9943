// SPDX-License-Identifier: GPL-2.0-or-later
// Every byte string as the belt file, read at start-up as the game reads it:
// no window, and the belt is the file's bytes over what memory held (a short
// file leaves the rest as it was; bytes past the 116 tiles are not read), but
// a colour 0 is light grey.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "files/file.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/game_folder_pc.h"
#include "shell/shell.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace fw;
  const fuzz::InGameFolder in_game_folder;
  static bool setup_there = [] {
    const std::array<uint8_t, 16> setup{10, 0, 1};
    fuzz::put_file("FALLWERK.STP", setup.data(), setup.size());
    return true;
  }();
  (void)setup_there;
  fuzz::reset_program_blocks();
  g_all.fill(0x5A);
  fuzz::put_file("FALLWERK.ALL", data, size);

  std::array<uint8_t, kBeltBytes> expected = g_all;
  std::copy_n(data, std::min(size, expected.size()), expected.begin());
  for (size_t colour = 1; colour < expected.size(); colour += 18)
    if (expected[colour] == 0) expected[colour] = 7;

  fuzz::require(fuzz::run_loader(load_stp) == 1, "a readable belt file did not load");
  fuzz::require(g_all == expected, "the belt is not the file's");
  return 0;
}
