// Tile files, the setup file and the belt: raw images of the memory blocks.
#include <cstring>
#include <string_view>

#include "files/file.h"
#include "platform/dos.h"
#include "shell/shell.h"
#include "tiles/tiles.h"

namespace fw {

namespace {

constexpr char kSetupFile[] = "FALLWERK.STP";
constexpr char kBeltFile[] = "FALLWERK.ALL";

bool untitled() { return std::strcmp(g_filename.data(), kUntitled) == 0; }

// A damaged file must not lead any later step outside its tables.  A name
// written by hand in lower case is the same file to DOS; in capitals it
// compares equal with the names the program makes and the picker shows.
void make_setup_safe() {
  if (g_stp[0] < 5 || g_stp[0] > 14) g_stp[0] = kSetupDefaults[0];
  if (g_stp[1] != 0 && (g_stp[1] < 4 || g_stp[1] > 14)) g_stp[1] = kSetupDefaults[1];
  g_filename[kFileNameBytes - 1] = '\0';
  for (char& c : g_filename) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  // A name no tile file can have (control characters, a path) would be
  // printed as it stands wherever the name is shown, and kept at exit.
  const std::string_view name(g_filename.data());
  if (!pc::dos::is_8_3(name) || !name.ends_with(".TIL")) g_filename.fill('\0');
}

void clamp_tile_count(std::array<uint8_t, kTileSetBytes>& set) {
  if (set[0] + 256 * set[1] > kSlots) {
    set[0] = kSlots;
    set[1] = 0;
  }
}

}  // namespace

int loadfile(const char* file) {
  // Both blocks are read before either replaces what is in memory; bytes a
  // short file lacks keep the values they had.
  auto tiles = g_tile_anf;
  auto tables = g_tf;
  if (!file_unit(kOpen, file, kOpenRead, nullptr, 0)) return 0;
  if (!file_unit(kRead, "", 0, tiles.data(), kTileSetBytes) ||
      !file_unit(kRead, "", 0, tables.data(), kTopFiveBytes)) {
    file_unit(kClose, "", 0, nullptr, 0);
    return 0;
  }
  file_unit(kClose, "", 0, nullptr, 0);
  clamp_tile_count(tiles);
  g_tile_anf = tiles;
  g_tf = tables;
  return 1;
}

int savefile(const char* datei, int ch) {
  if (!file_unit(ch == 0 ? kOpen : kCreate, datei, kOpenWrite, nullptr, 0)) return 0;
  if (!file_unit(kWrite, "", 0, g_tile_anf.data(), kTileSetBytes) ||
      !file_unit(kWrite, "", 0, g_tf.data(), kTopFiveBytes)) {
    // The file stays as it was before the open.
    file_unit(kClose, "", 0, nullptr, 0);
    return 0;
  }
  // The close puts the new contents in the old one's place: until it has
  // succeeded, nothing is saved.
  return file_unit(kClose, "", 0, nullptr, 0);
}

int load_stp() {
  if (file_unit(kOpen, kSetupFile, kOpenRead, nullptr, 0)) {
    // A read given up leaves the built-in setup and no name, not the bytes
    // it got before it failed.
    auto setup = g_stp;
    auto name = g_filename;
    if (file_unit(kRead, "", 0, setup.data(), 3)) {
      g_stp = setup;
      if (file_unit(kRead, "", 0, name.data(), kFileNameBytes)) g_filename = name;
    }
    file_unit(kClose, "", 0, nullptr, 0);
    make_setup_safe();
  }
  if (!file_unit(kOpen, kBeltFile, kOpenRead, nullptr, 0)) return 0;
  if (!file_unit(kRead, "", 0, g_all.data(), kBeltBytes)) {
    file_unit(kClose, "", 0, nullptr, 0);
    return 0;
  }
  return file_unit(kClose, "", 0, nullptr, 0);
}

void save_stp() {
  // The setup file is rewritten in place, never created.
  if (!file_unit(kOpen, kSetupFile, kOpenWrite, nullptr, 0)) return;
  if (file_unit(kWrite, "", 0, g_stp.data(), 3) && !untitled())
    file_unit(kWrite, "", 0, g_filename.data(), kFileNameBytes);
  file_unit(kClose, "", 0, nullptr, 0);
}

int score_write_back() {
  if (g_ct == 1 && !untitled()) return savefile(g_filename.data(), 0);
  return 1;
}

}  // namespace fw
