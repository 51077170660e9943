// SPDX-License-Identifier: GPL-2.0-or-later
// Every byte string as the setup file, read at start-up as the game reads it:
// no window; a width of 5 to 14 and a handicap of none or 4 to 14, the file's
// own where it holds such a value and the built-in one otherwise; the sound
// byte as the file has it; a name that ends within its 13 bytes: the file's
// letters up to its end in capitals where they make a tile file's 8.3 name,
// else none.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "files/file.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/game_folder_pc.h"
#include "shell/shell.h"

namespace {

bool valid_width(int w) { return w >= 5 && w <= 14; }
bool valid_handicap(int h) { return h == 0 || (h >= 4 && h <= 14); }
char upper(uint8_t c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c); }

// One to eight characters DOS allows in a name, then .TIL.
bool tile_file_name(const std::string& name) {
  const size_t dot = name.find('.');
  if (dot == std::string::npos || dot == 0 || dot > 8 || name.substr(dot) != ".TIL") return false;
  for (size_t i = 0; i < dot; ++i) {
    const auto c = static_cast<uint8_t>(name[i]);
    const bool allowed = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c >= 128 ||
                         (c != 0 && std::strchr("!#$%&'()-@^_`{}~", c) != nullptr);
    if (!allowed) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace fw;
  const fuzz::InGameFolder in_game_folder;
  static bool belt_there = [] {
    const std::array<uint8_t, kBeltBytes> belt{};
    fuzz::put_file("FALLWERK.ALL", belt.data(), belt.size());
    return true;
  }();
  (void)belt_there;
  fuzz::reset_program_blocks();
  fuzz::put_file("FALLWERK.STP", data, size);

  fuzz::require(fuzz::run_loader(load_stp) == 1, "the setup and the belt did not load");

  fuzz::require(valid_width(g_stp[0]), "the width is outside 5 to 14");
  fuzz::require(valid_handicap(g_stp[1]), "the handicap is neither none nor 4 to 14");
  const int width = size > 0 && valid_width(data[0]) ? data[0] : kSetupDefaults[0];
  const int handicap = size > 1 && valid_handicap(data[1]) ? data[1] : kSetupDefaults[1];
  const int sound = size > 2 ? data[2] : kSetupDefaults[2];
  fuzz::require(g_stp[0] == width, "a width in range is not the file's, or one out of range not the default");
  fuzz::require(g_stp[1] == handicap, "a handicap in range is not the file's, or one out of range not none");
  fuzz::require(g_stp[2] == sound, "the sound byte is not the file's");

  fuzz::require(strnlen(g_filename.data(), kFileNameBytes) < kFileNameBytes,
                "the file name does not end within its 13 bytes");
  // The file's name part: what lies after the setup, up to its terminator,
  // at most twelve characters, in capitals.
  std::string in_file;
  for (size_t i = 3; i < size && i < 3 + kFileNameBytes - 1 && data[i] != 0; ++i) in_file += upper(data[i]);
  const std::string want = tile_file_name(in_file) ? in_file : "";
  fuzz::require(std::string(g_filename.data()) == want,
                "the file name is not the file's in capitals, or one no tile file has is kept");
  return 0;
}
