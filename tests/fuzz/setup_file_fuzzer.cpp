// Every byte string as the setup file, read at start-up as the game reads it:
// no window; a width of 5 to 14 and a handicap of none or 4 to 14, the file's
// own where it holds such a value and the built-in one otherwise; the sound
// byte as the file has it; a name that ends within its 13 bytes, in capitals,
// the file's letters up to its end.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "files/file.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/game_folder_pc.h"
#include "shell/shell.h"

namespace {

bool valid_width(int w) { return w >= 5 && w <= 14; }
bool valid_handicap(int h) { return h == 0 || (h >= 4 && h <= 14); }
char upper(uint8_t c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c); }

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

  const size_t length = strnlen(g_filename.data(), kFileNameBytes);
  fuzz::require(length < kFileNameBytes, "the file name does not end within its 13 bytes");
  // The file's name part: what lies after the setup, up to its terminator,
  // at most twelve characters.
  size_t file_length = 0;
  while (file_length < kFileNameBytes - 1 && 3 + file_length < size && data[3 + file_length] != 0)
    ++file_length;
  fuzz::require(length == file_length, "the file name is not as long as the file's");
  for (size_t i = 0; i < length; ++i) {
    fuzz::require(g_filename[i] == upper(data[3 + i]), "the file name is not the file's, in capitals");
  }
  return 0;
}
