// SPDX-License-Identifier: GPL-2.0-or-later
// The end of a game and the top-five tables: the game-over box and its
// beeps, the name entry, where a score goes in the table of the current
// width, the name kept for the next entry, g_ct and the tile file, and the
// table window.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "files/file.h"
#include "game/game.h"
#include "shell/shell.h"
#include "support/emulator.h"
#include "support/game_folder.h"
#include "support/tile_set.h"
#include "ui/key.h"
#include "ui/scree.h"

namespace fw {
namespace {

using test::Emulator;
using test::GameFolder;

std::string name_of(int i) { return std::string(reinterpret_cast<const char*>(tf_entry(i)), kNameBytes); }

void set_entry(int i, const char* name, uint16_t score) {
  std::memcpy(tf_entry(i), name, kNameBytes);
  tf_entry(i)[10] = static_cast<uint8_t>(score & 0xFF);
  tf_entry(i)[11] = static_cast<uint8_t>(score >> 8);
}

// A tile set whose table for width 10 holds 500, 400, 300, 300, 100.
void fill_tables() {
  test::set_tile_set({test::still(0x010)});
  set_entry(0, "FIRST     ", 500);
  set_entry(1, "SECOND    ", 400);
  set_entry(2, "THIRD     ", 300);
  set_entry(3, "FOURTH    ", 300);
  set_entry(4, "FIFTH     ", 100);
}

class TopFive : public ::testing::Test {
 protected:
  TopFive() {
    g_stp = {10, 0, 0};
    fill_tables();
  }
  ~TopFive() override { test::forget_game(); }
  // game_over for the well of the current width.
  static void over(uint16_t punkte) { game_over(punkte, static_cast<uint8_t>(42 - 2 * g_stp[0])); }

  Emulator e;
};

TEST_F(TopFive, TheGameOverBoxBeepsLowThenLowerAndIsCentredOverTheWell) {
  g_stp = {10, 0, 1};
  const int64_t t0 = e.host.now_us();
  ASSERT_TRUE(e.call_until_waiting([] { over(50); }));
  const std::vector<std::pair<int, int64_t>> expected = {
      {200, 0}, {0, 400'000}, {100, 400'000}, {0, 1'000'000}};
  std::vector<std::pair<int, int64_t>> got;
  for (const auto& t : e.host.tones) got.emplace_back(t.freq_hz, t.at_us - t0);
  EXPECT_EQ(got, expected);
  // 30 - w = 20.
  EXPECT_EQ(e.ch(20, 8), 0xC9);
  EXPECT_EQ(e.ch(43, 14), 0xBC);
  EXPECT_EQ(e.ch(20, 12), 0xC7);  // the separator
  EXPECT_EQ(e.attr(21, 9), 78);
  EXPECT_EQ(e.text(23, 10, 17), "G A M E   O V E R");
  EXPECT_EQ(e.text(30, 13, 4), " OK ");
  EXPECT_EQ(e.attr(31, 13), 127);

  // With the sound off: no beep and no time.
  g_stp[2] = 0;
  Emulator quiet;
  const int64_t q0 = quiet.host.now_us();
  ASSERT_TRUE(quiet.call_until_waiting([] { over(50); }));
  EXPECT_TRUE(quiet.host.tones.empty());
  EXPECT_EQ(quiet.host.now_us(), q0);
}

TEST_F(TopFive, AScoreNotAboveTheFifthShowsTheTableUnchanged) {
  const auto before = g_tf;
  for (uint16_t punkte : {uint16_t{0}, uint16_t{99}, uint16_t{100}}) {
    SCOPED_TRACE(punkte);
    Emulator run;
    run.host.key(kKeyEnter);
    ASSERT_TRUE(run.call_until_waiting([&] { over(punkte); }));
    EXPECT_EQ(run.text(20, 8, 10), "FIRST     ");
    for (int row = 8; row <= 16; row += 2) EXPECT_EQ(run.attr(20, row), 95) << row;
    EXPECT_EQ(run.row(10).find("CONGRATULATION"), std::string::npos);
    EXPECT_EQ(g_tf, before);
    EXPECT_EQ(g_ct, 0);
  }
  // An empty table takes no score of 0.
  test::set_tile_set({test::still(0x010)});
  const auto empty = g_tf;
  Emulator zero;
  zero.host.keys({kKeyEnter, kKeyEnter});
  ASSERT_TRUE(zero.call([] { over(0); }));
  EXPECT_EQ(g_tf, empty);
}

TEST_F(TopFive, ANewScoreGoesBelowEqualScoresAndPushesTheFifthOut) {
  struct Case {
    uint16_t punkte;
    int place;
    std::vector<std::string> names;
  } cases[] = {
      {600, 0, {"ZED       ", "FIRST     ", "SECOND    ", "THIRD     ", "FOURTH    "}},
      {500, 1, {"FIRST     ", "ZED       ", "SECOND    ", "THIRD     ", "FOURTH    "}},
      {450, 1, {"FIRST     ", "ZED       ", "SECOND    ", "THIRD     ", "FOURTH    "}},
      {300, 4, {"FIRST     ", "SECOND    ", "THIRD     ", "FOURTH    ", "ZED       "}},
      {101, 4, {"FIRST     ", "SECOND    ", "THIRD     ", "FOURTH    ", "ZED       "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.punkte);
    fill_tables();
    const auto before = g_tf;
    Emulator run;
    run.host.key(kKeyEnter);
    run.host.text("ZED");
    run.host.key(kKeyEnter);
    ASSERT_TRUE(run.call_until_waiting([&] { over(c.punkte); }));
    // The congratulation window, still open behind the table.
    EXPECT_EQ(run.ch(52, 8), 0xBB);
    EXPECT_EQ(run.text(42, 10, 6), "ATION!");
    EXPECT_EQ(run.attr(42, 10), 30);
    // The table, the new entry blinking.
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(name_of(i), c.names[i]) << i;
      EXPECT_EQ(run.text(20, 8 + 2 * i, 10), c.names[i]) << i;
      EXPECT_EQ(run.attr(20, 8 + 2 * i), i == c.place ? 223 : 95) << i;
    }
    EXPECT_EQ(tf_score(tf_entry(c.place)), c.punkte);
    EXPECT_EQ(run.text(33, 8 + 2 * c.place, 5),
              std::to_string(c.punkte + 100000).substr(1).replace(0, 2, "  "));
    // Only the table of width 10 changed.
    EXPECT_EQ(std::memcmp(g_tf.data(), before.data(), 25 * 12), 0);
    EXPECT_EQ(std::memcmp(g_tf.data() + 30 * 12, before.data() + 30 * 12, 20 * 12), 0);
  }
}

TEST_F(TopFive, ANameEnteredIsKeptForTheNextEntryAndSetsTheChangeFlag) {
  e.host.keys({kKeyEnter});
  e.host.text("BOB");
  e.host.keys({kKeyEnter, kKeyEnter});
  ASSERT_TRUE(e.call([] { over(1000); }));
  EXPECT_EQ(name_of(0), "BOB       ");
  EXPECT_EQ(g_ct, 1);
  EXPECT_EQ(saved_windows(), 0);
  EXPECT_EQ(std::string(enter_name.data(), 10), "BOB       ");

  // The next entry offers it.
  Emulator next;
  next.host.keys({kKeyEnter});
  ASSERT_TRUE(next.call_until_waiting([] { over(2000); }));
  EXPECT_EQ(next.ch(28, 8), 0xC9);
  EXPECT_EQ(next.ch(52, 18), 0xBC);
  EXPECT_EQ(next.text(33, 10, 15), "CONGRATULATION!");
  EXPECT_EQ(next.attr(33, 10), 30);
  EXPECT_EQ(next.text(34, 12, 13), "You've made a");
  EXPECT_EQ(next.text(33, 13, 15), "TOP FIVE score!");
  EXPECT_EQ(next.text(33, 15, 15), "Enter your name");
  EXPECT_EQ(next.text(36, 16, 10), "BOB       ");
  EXPECT_EQ(next.attr(36, 16), 62);
  EXPECT_EQ(next.machine.cursor().x, 39);
}

TEST_F(TopFive, EscAtTheNameEntersTenDotsAndLeavesTheFlagAndTheNextFieldEmpty) {
  std::memcpy(enter_name.data(), "CARL      ", 10);
  e.host.keys({kKeyEnter, kKeyEsc});
  ASSERT_TRUE(e.call_until_waiting([] { over(350); }));
  EXPECT_EQ(name_of(2), "..........");
  EXPECT_EQ(tf_score(tf_entry(2)), 350);
  EXPECT_EQ(name_of(3), "THIRD     ");
  for (int row = 8; row <= 16; row += 2) EXPECT_EQ(e.attr(20, row), 95) << row;
  EXPECT_EQ(saved_windows(), 1);  // the congratulation window closed at once
  EXPECT_EQ(e.row(10).find("CONGRATULATION"), std::string::npos);
  EXPECT_EQ(g_ct, 0);

  Emulator next;
  next.host.keys({kKeyEnter, kKeyEnter});
  ASSERT_TRUE(next.call_until_waiting([] { over(5000); }));
  EXPECT_EQ(next.text(36, 16, 10), std::string(10, ' '));
  EXPECT_EQ(next.machine.cursor().x, 36);  // the typing phase: Enter on nothing is ignored
}

TEST_F(TopFive, TheWriteBackPutsTheEntryIntoTheTileFileAndOnlyForANamedFile) {
  GameFolder folder;
  folder.install();
  ASSERT_TRUE(e.call([] { loadfile("TEST.TIL"); }));
  std::strcpy(g_filename.data(), "TEST.TIL");
  g_stp[0] = 7;  // table 2 holds 71..75 in TEST.TIL
  e.host.keys({kKeyEnter});
  e.host.text("A B");
  e.host.keys({kKeyEnter, kKeyEnter});
  ASSERT_TRUE(e.call([] {
    over(80);
    score_write_back();
  }));
  std::string expected = GameFolder::tile_file(4);
  // 80 goes first: the entries move down one place and 75 falls out.
  const size_t table = 218 + 2 * 5 * 12;
  expected.replace(table + 12, 48, expected.substr(table, 48));
  expected.replace(table, 12,
                   std::string("A\xFF"
                               "B       \x50\x00",
                               12));
  EXPECT_EQ(folder.read("TEST.TIL"), expected);

  // UNTITLED.TIL is never written back.
  std::strcpy(g_filename.data(), "UNTITLED.TIL");
  folder.write("UNTITLED.TIL", "old");
  Emulator untitled;
  untitled.host.keys({kKeyEnter, kKeyEnter, kKeyEnter});
  ASSERT_TRUE(untitled.call([] {
    over(9000);
    score_write_back();
  }));
  EXPECT_EQ(g_ct, 1);
  EXPECT_EQ(folder.read("UNTITLED.TIL"), "old");
}

TEST_F(TopFive, TheTableWindowShowsTenCharacterNamesWholeAndNothingAfter) {
  set_entry(0, "ABCDEFGHIJ", 65535);
  set_entry(1, "AB\0DEFGHIJ", 7);
  e.host.keys({kKeyF1});
  ASSERT_TRUE(e.call_until_waiting([] { topfive(5); }));
  EXPECT_NE(e.screen().find("five scores"), std::string::npos);  // help 11 over the table
  Emulator run;
  ASSERT_TRUE(run.call_until_waiting([] { topfive(5); }));
  EXPECT_EQ(run.ch(16, 6), 0xC9);
  EXPECT_EQ(run.ch(39, 20), 0xBC);
  EXPECT_NE(run.row(6).find(" Top Five "), std::string::npos);
  EXPECT_EQ(run.attr(17, 7), 95);
  EXPECT_EQ(run.text(20, 8, 18), "ABCDEFGHIJ   65535");
  EXPECT_EQ(run.text(20, 10, 18), "AB               7");
  EXPECT_EQ(run.text(20, 16, 18), "FIFTH          100");
  // Text colours on the window's magenta: the new entry blinks white, the
  // rest is white; the three cells between name and score are the window's.
  for (int row = 8; row <= 16; row += 2) {
    for (int x = 20; x <= 37; ++x) {
      const bool written = x < 30 || x > 32;
      EXPECT_EQ(run.attr(x, row), written && row == 16 ? 223 : 95) << x << "," << row;
    }
  }
  EXPECT_EQ(run.text(26, 19, 4), " OK ");
  // Another width, another table.
  g_stp[0] = 14;
  set_entry(0, "WIDE      ", 42);
  Emulator wide;
  ASSERT_TRUE(wide.call_until_waiting([] { topfive(0); }));
  EXPECT_EQ(wide.text(20, 8, 18), "WIDE            42");
}

TEST_F(TopFive, WithoutATileFileTheGuardSpeaksInsteadOfTheTable) {
  g_filename.fill('\0');
  ASSERT_TRUE(e.call_until_waiting([] { topfive(0); }));
  EXPECT_EQ(e.text(27, 11, 27), "There are no current tiles.");
  EXPECT_EQ(e.row(6).find("Top Five"), std::string::npos);
}

}  // namespace
}  // namespace fw
