// SPDX-License-Identifier: GPL-2.0-or-later
// The checks with which the key monkey and the soak judge the files in their
// folder: each kind of damage is found, and what the program writes passes.
#include <gtest/gtest.h>

#include <string>

#include "robust/checks.h"
#include "support/game_folder.h"

namespace fw::robust {
namespace {

using test::GameFolder;

// Builds files in memory that pass the checks, spoils one thing in a copy and compares the fault
// text that comes back, where an empty string means the file passes. The first two tests hand
// bytes straight to the tile and setup checks; the last writes files into a folder and has one
// FolderCheck look at it again after each change. The tile file built here must pass first, as the
// damage cases all start from it.
void put_word(std::string& s, size_t at, unsigned v) {
  s[at] = static_cast<char>(v & 0xFF);
  // Low byte first: 999 is 0x03E7 and goes in as E7 03.
  s[at + 1] = static_cast<char>(v >> 8);
}

// Belt tiles 1..3, tables in order of score.
std::string good_tile_file() {
  std::string f(kTileFileBytes, '\0');
  put_word(f, 0, 3);
  // Each record has to be 18 bytes long, since a replacement of another length would shift all
  // that follows it.
  for (int n = 0; n < 3; ++n) f.replace(2 + 18 * n, 18, GameFolder::belt_record(n + 1));
  for (int w = 5; w <= 14; ++w)
    for (int p = 0; p < 5; ++p) {
      // The tables start behind twelve tile slots, 2 + 12 * 18 = 218, and take 5 * 12 = 60 bytes a
      // width; the fourth place of width 6 is at 218 + 60 + 36 = 314.
      const size_t at = 218 + (w - 5) * 60 + p * 12;
      f.replace(at, 10, "PLAYER    ");
      put_word(f, at + 10, static_cast<unsigned>(500 - 100 * p));
    }
  return f;
}

TEST(FolderChecks, FindEveryKindOfDamageInATileFile) {
  const std::string belt = GameFolder::belt_file();
  ASSERT_EQ(tile_file_fault(good_tile_file(), belt), "");

  struct Case {
    const char* what;
    void (*damage)(std::string&);
    const char* fault;
  };
  const Case cases[] = {
      {"short", [](std::string& f) { f.resize(817); }, "is 817 bytes long"},
      {"count", [](std::string& f) { put_word(f, 0, 13); }, "counts 13 tiles"},
      {"gap", [](std::string& f) { f.replace(2 + 18, 18, std::string(18, '\0')); }, "slot 1 has colour 0"},
      {"past the count", [](std::string& f) { f[2 + 18 * 3 + 5] = 1; },
       "slot 3 lies past the count and is not empty"},
      {"colour 8", [](std::string& f) { f[2 + 1] = 8; }, "slot 0 has colour 8"},
      {"no belt tile", [](std::string& f) { f[2 + 18 + 2] ^= 0x10; }, "slot 1 holds no tile of the belt"},
      {"table order", [](std::string& f) { put_word(f, 218 + 60 + 3 * 12 + 10, 999); },
       "the table of width 6 has 999 below 300"},
  };
  for (const Case& c : cases) {
    std::string f = good_tile_file();
    c.damage(f);
    EXPECT_EQ(tile_file_fault(f, belt), c.fault) << c.what;
  }
  // Another colour of the editor's keeps it a belt tile.
  std::string recoloured = good_tile_file();
  recoloured[2 + 1] = 15;
  EXPECT_EQ(tile_file_fault(recoloured, belt), "");
}

TEST(FolderChecks, FindEveryKindOfDamageInASetupFile) {
  struct Case {
    std::string bytes;
    const char* fault;
  };
  const std::string named = GameFolder::setup_file(10, 4, 1, "MY SET.TIL");
  std::string no_end = GameFolder::setup_file(10, 0, 1, "");
  // Thirteen letters fill bytes 3 to 15 and leave no zero to end the name.
  no_end.replace(3, 13, std::string(13, 'A'));
  // Strings holding a zero byte are built with their length, as a plain literal would stop there.
  // Three bytes pass without a name, two are too short.
  const Case cases[] = {
      {GameFolder::setup_file(14, 14, 0, "A!1\xFF.TIL"), ""},
      {GameFolder::setup_file(5, 0, 1, ""), ""},
      {std::string("\x0A\x00\x01", 3), ""},
      {named, "names \"MY SET.TIL\""},
      {GameFolder::setup_file(4, 0, 1, ""), "has width 4"},
      {GameFolder::setup_file(10, 3, 1, ""), "has handicap 3"},
      {GameFolder::setup_file(10, 0, 2, ""), "has sound 2"},
      {GameFolder::setup_file(10, 0, 1, "UNTITLED.TIL"), "names \"UNTITLED.TIL\""},
      {GameFolder::setup_file(10, 0, 1, "NINELONG1.TI"), "names \"NINELONG1.TI\""},
      {no_end, "has a name without its end"},
      {std::string("\x0A\x00", 2), "is 2 bytes long"},
  };
  for (const Case& c : cases) EXPECT_EQ(setup_file_fault(c.bytes), c.fault) << c.bytes.substr(3);
}

TEST(FolderChecks, ReadAgainOnlyWhatChangedAndNameTheDamagedFile) {
  GameFolder folder;
  const std::string belt = GameFolder::belt_file();
  folder.write("FALLWERK.STP", GameFolder::setup_file(10, 0, 1, "A.TIL"));
  folder.write("A.TIL", good_tile_file());
  folder.write("b.til", good_tile_file());
  FolderCheck check(belt);
  EXPECT_EQ(check.check(), "");
  EXPECT_EQ(check.reads(), 3);
  EXPECT_EQ(check.tile_files(), 2);
  EXPECT_EQ(check.check(), "");
  EXPECT_EQ(check.reads(), 3);

  std::string damaged = good_tile_file();
  put_word(damaged, 0, 13);
  // The length stays the same, so the change has to be noticed by something other than size.
  folder.write("b.til", damaged);
  EXPECT_EQ(check.check(), "b.til counts 13 tiles");
  folder.remove("b.til");
  EXPECT_EQ(check.check(), "");
  // A tile file may vanish without a fault, the setup file may not.
  folder.remove("FALLWERK.STP");
  EXPECT_EQ(check.check(), "FALLWERK.STP is gone");
}

}  // namespace
}  // namespace fw::robust
