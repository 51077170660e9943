// SPDX-License-Identifier: GPL-2.0-or-later
// Tile files, the setup file and the belt: what is read and written, byte
// for byte, and what a damaged or failing file does.
#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "files/file.h"
#include "platform/dos.h"
#include "shell/shell.h"
#include "support/emulator.h"
#include "support/game_folder.h"
#include "ui/key.h"
#include "ui/scree.h"

namespace fw {
namespace {

using pc::dos::Op;
using pc::dos::inject_failure;
using test::Emulator;
using test::GameFolder;

std::string memory() {
  return std::string(reinterpret_cast<const char*>(g_tile_anf.data()), kTileSetBytes) +
         std::string(reinterpret_cast<const char*>(g_tf.data()), kTopFiveBytes);
}

void set_memory(const std::string& bytes) {
  std::memcpy(g_tile_anf.data(), bytes.data(), kTileSetBytes);
  std::memcpy(g_tf.data(), bytes.data() + kTileSetBytes, kTopFiveBytes);
}

class DataFiles : public ::testing::Test {
 protected:
  DataFiles() {
    folder.install();
    pc::dos::harderr(handler);
    std::memcpy(g_stp.data(), kSetupDefaults, 3);
    g_filename.fill('\0');
    g_ct = 0;
  }
  template <typename Body>
  int run(Body body) {
    int result = -1;
    EXPECT_TRUE(e.call([&] { result = body(); }));
    return result;
  }
  void name(const char* n) {
    g_filename.fill('\0');
    std::strncpy(g_filename.data(), n, kFileNameBytes - 1);
  }
  GameFolder folder;
  Emulator e;
};

TEST_F(DataFiles, ATileFileLoadsBothBlocks) {
  set_memory(std::string(818, 'x'));
  EXPECT_EQ(run([] { return loadfile("TEST.TIL"); }), 1);
  EXPECT_EQ(memory(), GameFolder::tile_file(4));
}

TEST_F(DataFiles, AShortTileFileLoadsWhatItHasAndTheRestStays) {
  folder.write("SHORT.TIL", GameFolder::tile_file(4).substr(0, 500));
  set_memory(std::string(818, 'x'));
  EXPECT_EQ(run([] { return loadfile("SHORT.TIL"); }), 1);
  EXPECT_EQ(memory(), GameFolder::tile_file(4).substr(0, 500) + std::string(318, 'x'));
}

TEST_F(DataFiles, AFailedLoadChangesNothingInMemory) {
  const std::string before = GameFolder::tile_file(2, 1000);
  for (int skip : {0, 1}) {  // the tile-set block, then the tables fail
    SCOPED_TRACE(skip);
    set_memory(before);
    inject_failure(Op::read, EACCES, 1, skip);
    e.host.key('A');
    EXPECT_EQ(run([] { return loadfile("TEST.TIL"); }), 0);
    EXPECT_EQ(memory(), before);
  }
  e.host.key('A');
  EXPECT_EQ(run([] { return loadfile("NONE.TIL"); }), 0);
  EXPECT_EQ(memory(), before);
}

TEST_F(DataFiles, ATileCountAboveTwelveIsCutToTwelve) {
  std::string file = GameFolder::tile_file(12);
  file[0] = static_cast<char>(0x34);
  file[1] = static_cast<char>(0x12);
  folder.write("BAD.TIL", file);
  EXPECT_EQ(run([] { return loadfile("BAD.TIL"); }), 1);
  EXPECT_EQ(g_tile_anf[0], 12);
  EXPECT_EQ(g_tile_anf[1], 0);
}

TEST_F(DataFiles, SavingCreatesAFileOfExactlyTheTwoBlocks) {
  set_memory(GameFolder::tile_file(3, 77));
  EXPECT_EQ(run([] { return savefile("NEW.TIL", 1); }), 1);
  EXPECT_EQ(folder.read("NEW.TIL"), GameFolder::tile_file(3, 77));
  folder.write("LONG.TIL", std::string(900, 'z'));
  EXPECT_EQ(run([] { return savefile("LONG.TIL", 1); }), 1);  // emptied first
  EXPECT_EQ(folder.read("LONG.TIL"), GameFolder::tile_file(3, 77));
}

TEST_F(DataFiles, SavingInPlaceKeepsTheLengthAndNeedsTheFile) {
  folder.write("LONG.TIL", std::string(900, 'z'));
  set_memory(GameFolder::tile_file(3, 77));
  EXPECT_EQ(run([] { return savefile("LONG.TIL", 0); }), 1);
  EXPECT_EQ(folder.read("LONG.TIL"), GameFolder::tile_file(3, 77) + std::string(82, 'z'));

  e.host.key('A');
  EXPECT_EQ(run([] { return savefile("NONE.TIL", 0); }), 0);
  EXPECT_FALSE(folder.exists("NONE.TIL"));
}

TEST_F(DataFiles, AWriteThatFailsHalfWayLeavesTheOldFileByteForByte) {
  const std::string old = folder.read("TEST.TIL");
  set_memory(GameFolder::tile_file(9, 500));
  struct Case {
    int ch;
    int skip;  // 0: the tile set fails, 1: the tables fail after the tile set went through
    int errno_value;
  };
  for (const Case& c : {Case{0, 0, ENOSPC}, Case{0, 1, ENOSPC}, Case{1, 0, ENOSPC}, Case{1, 1, ENOSPC},
                        Case{0, 1, EROFS}, Case{1, 1, EIO}}) {
    SCOPED_TRACE(::testing::Message() << "ch " << c.ch << " skip " << c.skip << " errno " << c.errno_value);
    inject_failure(Op::write, c.errno_value, 1, c.skip);
    e.host.key('A');
    EXPECT_EQ(run([&] { return savefile("TEST.TIL", c.ch); }), 0);
    EXPECT_EQ(folder.read("TEST.TIL"), old);
    EXPECT_EQ(saved_windows(), 0);
  }
  EXPECT_EQ(folder.listing(), "FALLWERK.ALL FALLWERK.API FALLWERK.STP TEST.TIL");
}

TEST_F(DataFiles, TheSetupAndTheBeltAreReadAtStart) {
  folder.write("FALLWERK.STP", GameFolder::setup_file(7, 5, 0, "TEST.TIL"));
  EXPECT_EQ(run([] { return load_stp(); }), 1);
  EXPECT_EQ(g_stp[0], 7);
  EXPECT_EQ(g_stp[1], 5);
  EXPECT_EQ(g_stp[2], 0);
  EXPECT_STREQ(g_filename.data(), "TEST.TIL");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(g_all.data()), kBeltBytes), GameFolder::belt_file());
}

TEST_F(DataFiles, AThreeByteSetupGivesNoName) {
  folder.write("FALLWERK.STP", std::string("\x08\x04\x01", 3));
  EXPECT_EQ(run([] { return load_stp(); }), 1);
  EXPECT_EQ(g_stp[0], 8);
  EXPECT_EQ(g_stp[1], 4);
  EXPECT_EQ(g_filename[0], '\0');
}

TEST_F(DataFiles, DamagedSetupValuesFallBackToTheBuiltInOnes) {
  struct Case {
    int width, handicap;
    int want_width, want_handicap;
  };
  const Case cases[] = {{4, 0, 10, 0},  {5, 4, 5, 4},    {14, 14, 14, 14}, {15, 3, 10, 0},
                        {0, 15, 10, 0}, {255, 1, 10, 0}, {9, 255, 9, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << " " << c.handicap);
    folder.write("FALLWERK.STP", GameFolder::setup_file(c.width, c.handicap, 1, ""));
    EXPECT_EQ(run([] { return load_stp(); }), 1);
    EXPECT_EQ(g_stp[0], c.want_width);
    EXPECT_EQ(g_stp[1], c.want_handicap);
  }
}

TEST_F(DataFiles, ARememberedNameThatNoTileFileCanHaveIsNoName) {
  struct Case {
    std::string stored;  // up to 13 bytes
    const char* name;
  };
  const Case cases[] = {
      {"TEST.TIL", "TEST.TIL"},
      {"gentle.til", "GENTLE.TIL"},
      {"A-B_C!.TIL", "A-B_C!.TIL"},
      {"A\377B.TIL", "A\377B.TIL"},  // a blank typed into a name
      {"\n\n\n\n\n\n\n\n\rXYZ", ""},
      {"ABCDEFGHIJKLM", ""},
      {"ABCDEFGHI.TIL", ""},
      {"A B.TIL", ""},
      {"../A.TIL", ""},
      {".TIL", ""},
      {"GENTLE", ""},
      {"GENTLE.TXT", ""},
      {std::string("GENTLE\0.TIL", 11), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.stored));
    std::string stored = c.stored;
    stored.resize(kFileNameBytes, '\0');
    folder.write("FALLWERK.STP", std::string("\x0A\x00\x01", 3) + stored);
    g_filename.fill('#');
    EXPECT_EQ(run([] { return load_stp(); }), 1);
    EXPECT_STREQ(g_filename.data(), c.name);
    if (c.name[0] == '\0') {
      EXPECT_EQ(g_filename, (std::array<char, kFileNameBytes>{}));
    }
  }
}

TEST_F(DataFiles, ARememberedNameOfControlCharactersIsNeitherShownNorKept) {
  folder.write("FALLWERK.STP", std::string("\x0A\x00\x01", 3) + "\n\n\n\n\n\n\n\n\rXYZ");
  e.host.keys({kKeyEnter, 'S'});  // past the intro, then Start game: no tiles
  ASSERT_TRUE(e.run_until_waiting());
  EXPECT_EQ(e.screen().find("XYZ"), std::string::npos) << e.screen();
  EXPECT_EQ(e.text(27, 11, 27), "There are no current tiles.");
  e.host.keys({kKeyEnter, 'Q', kKeyEnter});
  EXPECT_EQ(e.run_program(), 0);
  EXPECT_EQ(folder.read("FALLWERK.STP"), GameFolder::setup_file(10, 0, 1, "").substr(0, 16));
}

TEST_F(DataFiles, AMissingSetupLeavesTheBuiltInSetupAndNoFile) {
  folder.remove("FALLWERK.STP");
  g_stp = {9, 9, 0};
  e.host.key('A');
  EXPECT_EQ(run([] { return load_stp(); }), 1);
  EXPECT_EQ(g_stp[0], 9);  // untouched: start-up has put the built-in values there
  EXPECT_EQ(g_filename[0], '\0');
  EXPECT_EQ(e.host.keys_left(), 0u);
}

TEST_F(DataFiles, ASetupReadGivenUpLeavesTheBuiltInSetupAndNoName) {
  folder.write("FALLWERK.STP", GameFolder::setup_file(12, 4, 0, "TEST.TIL"));
  for (int skip : {0, 1}) {  // the setup record, then the name
    SCOPED_TRACE(skip);
    std::memcpy(g_stp.data(), kSetupDefaults, 3);
    g_filename.fill('\0');
    inject_failure(Op::read, EIO, 1, skip);
    e.host.key('A');
    EXPECT_EQ(run([] { return load_stp(); }), 1);
    EXPECT_EQ(g_stp[0], skip == 0 ? 10 : 12);
    EXPECT_EQ(g_stp[1], skip == 0 ? 0 : 4);
    EXPECT_STREQ(g_filename.data(), "");
  }
}

TEST_F(DataFiles, ABeltTileOfColourZeroShowsInLightGreyAndTheFileStays) {
  std::string belt = GameFolder::belt_file();
  belt[1] = 0;              // belt tile 1
  belt[115 * 18 + 1] = 0;   // belt tile 116
  belt[2 * 18 + 1] = 0x10;  // black on blue is a colour
  folder.write("FALLWERK.ALL", belt);
  EXPECT_EQ(run([] { return load_stp(); }), 1);
  EXPECT_EQ(g_all[1], 7);
  EXPECT_EQ(g_all[115 * 18 + 1], 7);
  EXPECT_EQ(g_all[2 * 18 + 1], 0x10);
  EXPECT_EQ(g_all[0], 1);  // the turn flag beside it as it was

  // In the editor it goes into the set in that colour, and + recolours it.
  Emulator run;
  // The picture shows the belt's start: back to 115 and on again to 1 draws
  // tile 1 as it comes, then Enter puts it into slot 0.
  run.host.keys({kKeyEnter, 'E', 'E', kKeyLeft, kKeyLeft, kKeyRight, kKeyRight, kKeyEnter, '+'});
  uint8_t inserted = 0;
  run.host.when_typed([&] { inserted = run.attr(42, 6); });
  ASSERT_TRUE(run.run_until_waiting());
  EXPECT_EQ(inserted, 7);
  EXPECT_EQ(run.ch(42, 6), 0xDB);
  EXPECT_EQ(run.attr(42, 6), 9);
  EXPECT_EQ(folder.read("FALLWERK.ALL"), belt);
}

TEST_F(DataFiles, AMissingOrUnreadableBeltFails) {
  e.host.key('A');
  inject_failure(Op::read, EIO, 1, 2);  // the setup's two reads go through
  EXPECT_EQ(run([] { return load_stp(); }), 0);
  folder.remove("FALLWERK.ALL");
  e.host.key('A');
  EXPECT_EQ(run([] { return load_stp(); }), 0);
}

TEST_F(DataFiles, TheSetupIsRewrittenInPlaceAndNeverCreated) {
  struct Case {
    std::string before;
    const char* name;
    std::string after;
  };
  const std::string three("\x0A\x00\x01", 3);
  const Case cases[] = {
      {three, "UNTITLED.TIL", std::string("\x07\x04\x00", 3)},
      {three, "MINE.TIL", GameFolder::setup_file(7, 4, 0, "MINE.TIL")},
      {GameFolder::setup_file(10, 0, 1, "OLD.TIL"), "UNTITLED.TIL", GameFolder::setup_file(7, 4, 0, "OLD.TIL")},
      {GameFolder::setup_file(10, 0, 1, "OLD.TIL"), "", GameFolder::setup_file(7, 4, 0, "")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    folder.write("FALLWERK.STP", c.before);
    g_stp = {7, 4, 0};
    name(c.name);
    run([] {
      save_stp();
      return 0;
    });
    EXPECT_EQ(folder.read("FALLWERK.STP"), c.after);
  }
  // A new setup file that cannot take the old one's place leaves the old.
  const std::string old_setup = GameFolder::setup_file(10, 0, 1, "OLD.TIL");
  folder.write("FALLWERK.STP", old_setup);
  name("NEW.TIL");
  pc::dos::inject_failure(pc::dos::Op::close, ENOSPC);
  e.host.key('A');
  run([] {
    save_stp();
    return 0;
  });
  EXPECT_EQ(folder.read("FALLWERK.STP"), old_setup);
  // Where the folder takes no new file, the setup is written in place.
  pc::dos::inject_failure(pc::dos::Op::make_shadow, EACCES);
  run([] {
    save_stp();
    return 0;
  });
  EXPECT_EQ(folder.read("FALLWERK.STP"), GameFolder::setup_file(7, 4, 0, "NEW.TIL"));

  folder.remove("FALLWERK.STP");
  e.host.key('A');
  run([] {
    save_stp();
    return 0;
  });
  EXPECT_FALSE(folder.exists("FALLWERK.STP"));
  EXPECT_EQ(e.host.keys_left(), 0u);  // its failure window was answered
}

TEST_F(DataFiles, ChangedScoresAreWrittenBackUnlessTheSetIsUntitled) {
  folder.write("UNTITLED.TIL", "keep");
  struct Case {
    const char* name;
    int ct;
    bool written;
  };
  for (const Case& c : {Case{"TEST.TIL", 1, true}, Case{"TEST.TIL", 0, false}, Case{"UNTITLED.TIL", 1, false}}) {
    SCOPED_TRACE(::testing::Message() << c.name << " " << c.ct);
    folder.write("TEST.TIL", GameFolder::tile_file(4));
    name(c.name);
    g_ct = static_cast<uint8_t>(c.ct);
    EXPECT_EQ(run([] { return loadfile("TEST.TIL"); }), 1);
    set_memory(GameFolder::tile_file(4, 900));
    run([] {
      score_write_back();
      return 0;
    });
    EXPECT_EQ(folder.read("TEST.TIL"), GameFolder::tile_file(4, c.written ? 900 : 0));
  }
  EXPECT_EQ(folder.read("UNTITLED.TIL"), "keep");
}

TEST_F(DataFiles, AWriteBackNeverGoesOverAFileChangedSinceItWasLoaded) {
  const std::string loaded = GameFolder::tile_file(4);
  const std::string scored = GameFolder::tile_file(4, 900);  // the scores in memory
  struct Case {
    const char* change;
    std::function<void()> make;
    bool written;
  };
  const Case cases[] = {
      {"none", [] {}, true},
      {"the same bytes written again", [&] { GameFolder::write("TEST.TIL", loaded); }, true},
      {"bytes added behind the tables", [&] { GameFolder::write("TEST.TIL", loaded + "tail"); }, true},
      {"another copy's score written", [] { GameFolder::write("TEST.TIL", GameFolder::tile_file(4, 500)); },
       false},
      {"another set copied over it", [] { GameFolder::write("TEST.TIL", GameFolder::tile_file(3)); }, false},
      {"another set renamed onto it",
       [] {
         GameFolder::write("NEW.TIL", GameFolder::tile_file(3));
         ASSERT_EQ(::rename("NEW.TIL", "TEST.TIL"), 0);
       },
       false},
      {"cut short", [&] { GameFolder::write("TEST.TIL", loaded.substr(0, 100)); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change);
    folder.write("TEST.TIL", loaded);
    ASSERT_EQ(run([] { return loadfile("TEST.TIL"); }), 1);
    name("TEST.TIL");
    set_memory(scored);
    g_ct = 1;
    c.make();
    const std::string on_disk = folder.read("TEST.TIL");
    std::string told;
    if (!c.written) {
      e.host.key(kKeyEnter);
      e.host.when_typed([&] {
        for (int y = 11; y <= 13; ++y) told += e.text(27, y, 25) + "/";
        told += e.text(38, 16, 4);
      });
    }
    EXPECT_EQ(run([] { return score_write_back(); }), c.written ? 1 : 0);
    if (c.written) {
      EXPECT_EQ(folder.read("TEST.TIL"), scored + on_disk.substr(std::min(on_disk.size(), scored.size())));
      EXPECT_EQ(g_ct, 1);
    } else {
      EXPECT_EQ(folder.read("TEST.TIL"), on_disk);
      EXPECT_EQ(told, "The file TEST.TIL        /has been changed on disk./New scores are not saved./ OK ");
      EXPECT_EQ(g_ct, 0);  // told once
    }
    EXPECT_EQ(e.host.keys_left(), 0u);
    EXPECT_EQ(saved_windows(), 0);
  }
  // After a save the file holds what was written, and that may be written
  // over again.
  folder.write("TEST.TIL", GameFolder::tile_file(3));
  EXPECT_EQ(run([] { return savefile("TEST.TIL", 0); }), 1);
  set_memory(scored);
  g_ct = 1;
  EXPECT_EQ(run([] { return score_write_back(); }), 1);
  EXPECT_EQ(folder.read("TEST.TIL"), scored);
}

}  // namespace
}  // namespace fw
