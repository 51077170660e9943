// SPDX-License-Identifier: GPL-2.0-or-later
// Tile files, the setup file and the belt: raw images of the memory blocks.
#include <array>
#include <cstring>
#include <string>
#include <string_view>

#include "files/file.h"
#include "platform/dos.h"
#include "shell/shell.h"
#include "tiles/tiles.h"
#include "ui/console.h"
#include "ui/scree.h"

namespace fw {

namespace {

constexpr char kSetupFile[] = "FALLWERK.STP";
constexpr char kBeltFile[] = "FALLWERK.ALL";

bool untitled() { return std::strcmp(g_filename.data(), kUntitled) == 0; }

constexpr int kTileFileBytes = kTileSetBytes + kTopFiveBytes;

// The bytes the current tile file began with when it was read or last
// written: a write-back may replace only these.
std::string g_auf_platte;

std::string as_bytes(const void* p, int n) {
  return std::string(static_cast<const char*>(p), static_cast<size_t>(n));
}

// Whether the file still begins with g_auf_platte: 1 yes, 0 no, -1 when the
// user gave up reading it.
int unveraendert(const char* datei) {
  std::array<char, kTileFileBytes> jetzt{};
  if (!file_unit(kOpen, datei, kOpenRead, nullptr, 0)) return -1;
  if (!file_unit(kRead, "", 0, jetzt.data(), kTileFileBytes)) {
    file_unit(kClose, "", 0, nullptr, 0);
    return -1;
  }
  const std::string gelesen = as_bytes(jetzt.data(), file_unit_moved());
  file_unit(kClose, "", 0, nullptr, 0);
  return gelesen == g_auf_platte ? 1 : 0;
}

void geaendert_melden(const char* datei) {
  fenster(24, 9, 56, 17, 78, 1, 1, "Error");
  gotoxy(27, 11);
  cprintf("The file %s", datei);
  gotoxy(27, 12);
  cputs("has been changed on disk.");
  gotoxy(27, 13);
  cputs("New scores are not saved.");
  menue_line(38, 16, "O", 4, 27);
  restore_fenster();
}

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

// A belt tile of colour 0 (a damaged belt file) would be drawn black on
// black, and the editor would take it for an empty slot and not recolour it:
// it is shown in light grey, the screen's own colour.  The file stays as it is.
constexpr uint8_t kColourForNone = 7;

void make_belt_visible() {
  for (int p = 0; p < kBeltTiles; ++p) {
    uint8_t& farbe = g_all[static_cast<size_t>(p * kTileBytes + 1)];
    if (farbe == 0) farbe = kColourForNone;
  }
}

void clamp_tile_count(std::array<uint8_t, kTileSetBytes>& set) {
  if (set[0] + 256 * set[1] > kSlots) {
    set[0] = kSlots;
    set[1] = 0;
  }
}

}  // namespace

void forget_tile_file() { g_auf_platte.clear(); }

int loadfile(const char* file) {
  // Both blocks are read before either replaces what is in memory; bytes a
  // short file lacks keep the values they had.
  auto tiles = g_tile_anf;
  auto tables = g_tf;
  if (!file_unit(kOpen, file, kOpenRead, nullptr, 0)) return 0;
  if (!file_unit(kRead, "", 0, tiles.data(), kTileSetBytes)) {
    file_unit(kClose, "", 0, nullptr, 0);
    return 0;
  }
  std::string gelesen = as_bytes(tiles.data(), file_unit_moved());
  if (!file_unit(kRead, "", 0, tables.data(), kTopFiveBytes)) {
    file_unit(kClose, "", 0, nullptr, 0);
    return 0;
  }
  gelesen += as_bytes(tables.data(), file_unit_moved());
  file_unit(kClose, "", 0, nullptr, 0);
  clamp_tile_count(tiles);
  g_tile_anf = tiles;
  g_tf = tables;
  g_auf_platte = std::move(gelesen);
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
  if (!file_unit(kClose, "", 0, nullptr, 0)) return 0;
  g_auf_platte = as_bytes(g_tile_anf.data(), kTileSetBytes) + as_bytes(g_tf.data(), kTopFiveBytes);
  return 1;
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
  make_belt_visible();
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
  if (g_ct != 1 || untitled()) return 1;
  switch (unveraendert(g_filename.data())) {
    case -1: return 0;
    case 0:
      geaendert_melden(g_filename.data());
      g_ct = 0;  // told once: these scores have no file left to go into
      return 0;
    default: return savefile(g_filename.data(), 0);
  }
}

}  // namespace fw
