// SPDX-License-Identifier: GPL-2.0-or-later
// Tile files, the setup file and the belt: what is read and written, byte
// for byte, and what a damaged or failing file does.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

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

// A file that is no tile set is refused in its own window; memory keeps the
// set it had, and the file stays on disk as it is.
TEST_F(DataFiles, AFileThatIsNoTileSetIsRefusedAndStaysAsItIs) {
  const std::string good = GameFolder::tile_file(4, 300);
  // The tile set of good: tile n's record starts at 2 + 18 n; its colour is
  // byte 1, the mask of orientation c bytes 2 + 4c, its turn mask 4 + 4c.
  const auto with = [&](size_t at, std::initializer_list<uint8_t> bytes) {
    std::string s = good;
    for (uint8_t b : bytes) s[at++] = static_cast<char>(b);
    return s;
  };
  const auto tile = [](int n, int byte) { return static_cast<size_t>(2 + 18 * n + byte); };
  std::mt19937 random(32);
  const auto random_bytes = [&](size_t n) {
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(random());
    return s;
  };
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"one byte short", good.substr(0, 817)},
      {"only the tile set", good.substr(0, 218)},
      {"one byte too long", good + '\0'},
      {"13 tiles", with(0, {13, 0})},
      {"a count of 4660", with(0, {0x34, 0x12})},
      {"a square outside the box", with(tile(1, 7), {0x02})},
      {"a turn mask outside the box", with(tile(0, 5), {0x80})},
      {"a shape without squares", with(tile(3, 10), {0, 0})},
      {"colour 0", with(tile(2, 1), {0})},
      {"colour 16", with(tile(2, 1), {16})},
      {"colour 255", with(tile(0, 1), {255})},
      {"a turn that the turn mask does not clear", with(tile(0, 4), {0, 0})},
      {"300 random bytes", random_bytes(300)},
      {"818 random bytes", random_bytes(818)},
  };
  const std::string before = GameFolder::tile_file(2, 1000);
  {
    folder.write("BROKEN.TIL", cases[0].bytes);
    Emulator help;
    help.host.key('H');
    ASSERT_TRUE(help.call_until_waiting([] { loadfile("BROKEN.TIL"); }));
    EXPECT_EQ(help.text(13, 7, 53), "The specified file is not a FALLWERK tile-file, or it");
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    folder.write("BROKEN.TIL", c.bytes);
    set_memory(before);
    Emulator shown;
    ASSERT_TRUE(shown.call_until_waiting([] { loadfile("BROKEN.TIL"); }));
    EXPECT_EQ(shown.text(27, 11, 19), "The file BROKEN.TIL");
    EXPECT_EQ(shown.text(27, 12, 25), "is no tile-file, or it is");
    EXPECT_EQ(shown.text(27, 13, 26), "damaged. It is not loaded.");
    EXPECT_EQ(shown.attr(27, 12), 78) << "yellow on red";
    EXPECT_EQ(shown.text(35, 16, 10), " OK  Help ");

    Emulator refused;
    refused.host.key(kKeyEnter);
    EXPECT_EQ(run([] { return loadfile("BROKEN.TIL"); }), 0);
    EXPECT_TRUE(tile_file_refused());
    EXPECT_EQ(memory(), before);
    EXPECT_EQ(folder.read("BROKEN.TIL"), c.bytes);
  }
}

// A set whose count leaves tiles unplayed behind it (a file changed by
// hand) is still a set: what lies past the count is never played.
TEST_F(DataFiles, TilesPastTheCountDoNotMakeASetDamaged) {
  std::string file = GameFolder::tile_file(6, 300);
  file[0] = 1;
  folder.write("FEW.TIL", file);
  EXPECT_EQ(run([] { return loadfile("FEW.TIL"); }), 1);
  EXPECT_EQ(memory(), file);
}

// Every tile set the program ships loads as it is.
TEST_F(DataFiles, EveryShippedTileFileLoads) {
  folder.install_shipped();
  std::istringstream names(folder.listing());
  int sets = 0;
  for (std::string name; names >> name;) {
    if (!name.ends_with(".TIL")) continue;
    SCOPED_TRACE(name);
    ++sets;
    EXPECT_EQ(run([&name] { return loadfile(name.c_str()); }), 1);
    EXPECT_EQ(memory(), folder.read(name));
  }
  EXPECT_GE(sets, 6);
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

// Whether another process could lock the file now, without waiting.
bool free_for_another_copy(const char* name) {
  const pid_t other = ::fork();
  if (other == 0) {
    const int fd = ::open(name, O_RDONLY);
    ::_exit(fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : 1);
  }
  int status = 0;
  return other > 0 && ::waitpid(other, &status, 0) == other && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(DataFiles, AWriteBackNeverGoesOverAFileWhoseSetChangedSinceItWasLoaded) {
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
    bool free_while_told = false;
    if (!c.written) {
      e.host.key(kKeyEnter);
      e.host.when_typed([&] {
        for (int y = 11; y <= 13; ++y) told += e.text(27, y, 25) + "/";
        told += e.text(38, 16, 4);
        free_while_told = free_for_another_copy("TEST.TIL");
      });
    }
    EXPECT_EQ(run([] { return score_write_back(); }), c.written ? 1 : 0);
    if (!c.written) {
      EXPECT_TRUE(free_while_told) << "the message waits with the file locked";
    }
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

// The ten tables with the table of width 10 (and, where given, of width 12)
// as listed, best first; the rest fresh.
std::string tables(std::vector<std::pair<const char*, int>> width_10,
                   std::vector<std::pair<const char*, int>> width_12 = {}) {
  std::string all;
  for (int w = 5; w <= 14; ++w) {
    const auto& listed = w == 10 ? width_10 : w == 12 ? width_12 : std::vector<std::pair<const char*, int>>{};
    for (size_t i = 0; i < 5; ++i) {
      std::string entry = std::string(10, '.') + std::string(2, '\0');
      if (i < listed.size()) {
        entry.replace(0, 10, (std::string(listed[i].first) + std::string(10, ' ')).substr(0, 10));
        entry[10] = static_cast<char>(listed[i].second & 0xFF);
        entry[11] = static_cast<char>(listed[i].second >> 8);
      }
      all += entry;
    }
  }
  return all;
}

std::string set_of(int count) { return GameFolder::tile_file(count).substr(0, kTileSetBytes); }

TEST_F(DataFiles, AWriteBackPutsItsNewEntriesIntoTheTablesAnotherCopyWroteMeanwhile) {
  const std::string loaded = set_of(4) + tables({{"ANNA", 300}, {"BERT", 200}, {"CARL", 100}});
  // This session's game put MINE in.
  const std::string played = tables({{"ANNA", 300}, {"MINE", 250}, {"BERT", 200}, {"CARL", 100}});
  struct Case {
    const char* what;
    std::string other_copy;  // the tables another copy wrote meanwhile, if any
    std::string memory_set;  // the set in memory: edits the player did not save
    std::string written;     // the tables the file holds after
  };
  const Case cases[] = {
      {"nobody else wrote", "", set_of(4), played},
      {"the set edited but not saved", "", set_of(5), played},
      {"another score in the same table",
       tables({{"ANNA", 300}, {"OTTO", 280}, {"BERT", 200}, {"CARL", 100}}), set_of(4),
       tables({{"ANNA", 300}, {"OTTO", 280}, {"MINE", 250}, {"BERT", 200}, {"CARL", 100}})},
      {"another score in another table",
       tables({{"ANNA", 300}, {"BERT", 200}, {"CARL", 100}}, {{"OTTO", 50}}), set_of(4),
       tables({{"ANNA", 300}, {"MINE", 250}, {"BERT", 200}, {"CARL", 100}}, {{"OTTO", 50}})},
      {"five better scores", tables({{"A", 900}, {"B", 800}, {"C", 700}, {"D", 600}, {"E", 500}}), set_of(4),
       tables({{"A", 900}, {"B", 800}, {"C", 700}, {"D", 600}, {"E", 500}})},
      {"the same score as this session's",
       tables({{"ANNA", 300}, {"OTTO", 250}, {"BERT", 200}, {"CARL", 100}}), set_of(4),
       tables({{"ANNA", 300}, {"OTTO", 250}, {"MINE", 250}, {"BERT", 200}, {"CARL", 100}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    folder.write("TEST.TIL", loaded);
    ASSERT_EQ(run([] { return loadfile("TEST.TIL"); }), 1);
    name("TEST.TIL");
    set_memory(c.memory_set + played);
    g_ct = 1;
    if (!c.other_copy.empty()) folder.write("TEST.TIL", set_of(4) + c.other_copy);
    EXPECT_EQ(run([] { return score_write_back(); }), 1);
    EXPECT_EQ(folder.read("TEST.TIL"), set_of(4) + c.written);
    // The session goes on with both copies' scores, and its edits.
    EXPECT_EQ(memory(), c.memory_set + c.written);
    EXPECT_EQ(e.host.keys_left(), 0u);
  }
}

// Two copies quitting at once: one holds the file while it looks and
// writes, and the other, which waits for it meanwhile, merges into what it
// wrote.
TEST_F(DataFiles, AWriteBackWaitsForAnotherCopysAndMergesIntoIt) {
  const std::string loaded = set_of(4) + tables({{"ANNA", 300}});
  folder.write("TEST.TIL", loaded);
  ASSERT_EQ(run([] { return loadfile("TEST.TIL"); }), 1);
  name("TEST.TIL");
  set_memory(set_of(4) + tables({{"ANNA", 300}, {"MINE", 250}}));
  g_ct = 1;

  std::array<int, 2> locked{};
  ASSERT_EQ(::pipe(locked.data()), 0);
  const pid_t me = ::getpid();
  const pid_t other = ::fork();
  ASSERT_GE(other, 0);
  if (other == 0) {
    // The other copy: holds the file, and writes its score once this one
    // waits for it (or has gone by), as its write does: into a new file put
    // in the old one's place.
    const bool got = pc::dos::lock("TEST.TIL") == 0;
    const char byte = got ? 1 : 0;
    if (::write(locked[1], &byte, 1) != 1 || !got) ::_exit(1);
    const auto waiting = [me] {
      const std::string locks = GameFolder::read("/proc/locks");
      return locks.find("-> FLOCK  ADVISORY  WRITE " + std::to_string(me) + " ") != std::string::npos;
    };
    for (int i = 0; i < 500 && !waiting(); ++i) ::usleep(10'000);
    GameFolder::write("OTHER.TMP", set_of(4) + tables({{"OTTO", 400}, {"ANNA", 300}}));
    ::rename("OTHER.TMP", "TEST.TIL");
    ::_exit(0);
  }
  char byte = 0;
  ASSERT_EQ(::read(locked[0], &byte, 1), 1);
  ASSERT_EQ(byte, 1) << "the other copy could not lock the file";
  EXPECT_EQ(run([] { return score_write_back(); }), 1);
  int status = 0;
  ASSERT_EQ(::waitpid(other, &status, 0), other);
  EXPECT_EQ(folder.read("TEST.TIL"), set_of(4) + tables({{"OTTO", 400}, {"ANNA", 300}, {"MINE", 250}}));
  ::close(locked[0]);
  ::close(locked[1]);
}

// The page hidden, which the browser may discard: the setup and the new
// scores are written at once, and nothing is shown or asked, whatever
// happens; what could not be written is left for the write at the end.
TEST_F(DataFiles, KeptQuietlyTheSetupAndTheScoresAreWrittenWithoutAWord) {
  const std::string loaded = set_of(4) + tables({{"ANNA", 300}});
  const std::string played = tables({{"ANNA", 300}, {"MINE", 250}});
  struct Case {
    const char* what;
    std::function<void()> before;
    bool setup_written;
    bool tables_written;
  };
  const Case cases[] = {
      {"nothing in the way", [] {}, true, true},
      {"another set copied over it", [] { GameFolder::write("TEST.TIL", GameFolder::tile_file(3)); }, true,
       false},
      {"a disk that fails every write", [] { inject_failure(Op::write, EIO, pc::dos::kUntilCleared); }, false,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    folder.write("FALLWERK.STP", GameFolder::setup_file(10, 0, 0, "OLD.TIL"));
    folder.write("TEST.TIL", loaded);
    ASSERT_EQ(run([] { return loadfile("TEST.TIL"); }), 1);
    name("TEST.TIL");
    set_memory(set_of(4) + played);
    g_ct = 1;
    c.before();
    const std::string on_disk = folder.read("TEST.TIL");
    const int presents = e.host.presents;
    ASSERT_TRUE(e.call([] { keep_quietly(); }));
    pc::dos::clear_failures();
    EXPECT_EQ(e.host.presents, presents) << "something was shown";
    EXPECT_EQ(g_err, 0) << "a disk error noted for the next window";
    EXPECT_EQ(g_ct, 1);  // the write at the end still tries, and tells
    EXPECT_EQ(folder.read("FALLWERK.STP"), c.setup_written ? GameFolder::setup_file(10, 0, 1, "TEST.TIL")
                                                           : GameFolder::setup_file(10, 0, 0, "OLD.TIL"));
    EXPECT_EQ(folder.read("TEST.TIL"), c.tables_written ? set_of(4) + played : on_disk);
  }
}

}  // namespace
}  // namespace fw
