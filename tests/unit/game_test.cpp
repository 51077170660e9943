// SPDX-License-Identifier: GPL-2.0-or-later
// One game on the scripted PC: the level menu, the fall timer, the keys,
// landing with rows removed, scores and levels, handicap rows, the pick of
// tiles, and the pause window.  Played keys drive a game by its keys alone;
// timed keys and the virtual clock show its timing.
#include "game/game.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "game/field.h"
#include "shell/pages.h"
#include "shell/shell.h"
#include "support/emulator.h"
#include "support/game_folder.h"
#include "support/tile_set.h"
#include "ui/console.h"
#include "ui/key.h"
#include "ui/scree.h"

namespace fw {
namespace {

using test::Emulator;
using test::GameFolder;
using test::set_tile_set;
using test::still;
using test::Tile;
using namespace test;  // masks

constexpr int64_t kSecondUs = 1'000'000;

// A tile whose orientations are the full box, its lower two rows and its
// bottom row: turning it once or twice makes it fill two rows or one, while
// it keeps the nine squares of its first orientation for the score.
const Tile kShrinking{1, 0x0E, {kFullBox, kLowerTwoRows, kBottomRow, kFullBox}};
// A T that turns into a column.
const Tile kTee{1, 0x0B, {0x017, kLeftColumn, 0x017, kLeftColumn}};

class Game : public ::testing::Test {
 protected:
  Game() {
    folder.install();
    api_einlesen("C:\\FW\\FALLWERK.EXE");
    g_stp = {10, 0, 0};
  }
  ~Game() override { test::forget_game(); }

  GameFolder folder;
  Emulator e;
};

// "Start game" from the main menu's window, with the level given by its key.
void start_game() {
  fenster(30, 7, 51, 18, 30, 1, 0, "Main menu");
  spielen();
}
// The level menu's answer.  The digits 2 and 8 move its bar, as in every
// bar menu, so the bar is moved down and Enter chooses.
void choose_level(Emulator& em, int level) {
  for (int i = 1; i < level; ++i) em.host.key(kKeyDown);
  em.host.key(kKeyEnter);
}
bool play_until_waiting(Emulator& em, int level) {
  choose_level(em, level);
  return em.call_until_waiting(start_game);
}

// Well rows first..last as the screen shows them: '#' a square, '.' none.
std::string well(Emulator& em, int first, int last) {
  std::string s;
  for (int r = first; r <= last; ++r) {
    if (r > first) s += '/';
    for (int c = 1; c <= well_width(); ++c) s += em.ch(well_left() + 2 * c - 2, r + 3) == 0xDB ? '#' : '.';
  }
  return s;
}

// The well's rows 1 to 3 after keys played in a game at level 1, then Esc
// to the pause window.
std::string rows_after(const std::vector<int>& keys) {
  Emulator run;
  for (int k : keys) run.host.play({k});
  run.host.play({kKeyEsc});
  if (!play_until_waiting(run, 1)) return "no wait";
  EXPECT_EQ(run.text(26, 9, 12), "GAME  PAUSED");
  return well(run, 1, 3);
}

// The grid's rows first..last in the same form.
std::string grid(int first, int last) {
  std::string s;
  for (int r = first; r <= last; ++r) {
    if (r > first) s += '/';
    for (int c = 1; c <= well_width(); ++c) s += feld(c, r) ? '#' : '.';
  }
  return s;
}

// Level 9, width 6.  Each tile falls 16 rows when dropped: 16 + 2 x 9 = 34
// points; a landing scores 9 squares x 9 = 81 for itself and 81 per row.
void script_whole_game(Emulator& em) {
  std::string keys;
  keys += "A DD ";                                         // full boxes side by side: 115 + 358, three rows
  keys += "SA SDD ";                                       // lower two rows: 115 + 277, two rows
  keys += "SSA SSDD ";                                     // bottom rows: 115 + 196, one row
  for (int pair = 0; pair < 154; ++pair) keys += "A DD ";  // 154 x 473, 462 rows
  keys += "A ";                                            // landing 315 = 35 x 9: level 10, 115 points
  // At level 10 no key is read: these stay in the keyboard.
  keys += "DP";
  em.host.play(keys);
  // Level 10 stacks five boxes in the middle (5 x 90) until none fits:
  // 1176 + 72842 + 115 + 450 = 74583, which is 9047 past 65535.
  choose_level(em, 9);
  em.host.key(kKeyEnter);  // game over
  em.host.text("ANNA");
  em.host.key(kKeyEnter);
}

TEST_F(Game, AWholeGameFromTheLevelMenuToTheTopFiveTable) {
  g_stp = {6, 0, 0};
  set_tile_set({kShrinking});
  script_whole_game(e);
  ASSERT_TRUE(e.call_until_waiting(start_game));

  EXPECT_EQ(e.text(62, 19, 5), " 9047");
  EXPECT_EQ(e.text(63, 17, 4), " 468");
  EXPECT_EQ(e.text(65, 15, 2), "10");
  EXPECT_EQ(e.attr(65, 15), 140);
  EXPECT_EQ(e.text(62, 21, 5), "    0");  // the best score as it was at the start
  EXPECT_EQ(e.attr(62, 21), 4);
  // The last tile did not fit and was never drawn: row 1 stays free.
  EXPECT_EQ(grid(1, 19),
            "....../.###../.###../.###../.###../.###../.###../.###../.###../.###../"
            ".###../.###../.###../.###../.###../.###../###.../###.../###...");
  EXPECT_EQ(well(e, 1, 1), "......");
  // The top-five window, the new entry blinking in first place, the
  // congratulation window behind it.
  EXPECT_EQ(e.text(20, 8, 18), "ANNA         " + std::string(" 9047"));
  EXPECT_EQ(e.attr(20, 8), 223);  // blinking white on the window's magenta
  EXPECT_EQ(e.attr(20, 10), 95);
  EXPECT_EQ(saved_windows(), 2);
  EXPECT_TRUE(e.host.tones.empty());

  // Closing the table ends the game.
  Emulator again;
  set_tile_set({kShrinking});
  script_whole_game(again);
  again.host.key(kKeyEnter);
  ASSERT_TRUE(again.call(start_game));
  EXPECT_EQ(saved_windows(), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(tf_entry(0)), 10), "ANNA      ");
  EXPECT_EQ(tf_score(tf_entry(0)), 9047);
  EXPECT_EQ(g_ct, 1);
  EXPECT_EQ(again.text(62, 19, 5), " 9047");
}

TEST_F(Game, AtLevelTenEveryRowOfEveryFallIsShownForOneFrame) {
  // The whole game's level 10, with the sound on: its sweep waits before
  // the first tile.  Each of the five boxes falls from row 1 onto the stack,
  // where the next one lands three rows higher.
  g_stp = {6, 0, 1};
  set_tile_set({kShrinking});
  script_whole_game(e);
  e.host.record_frames = true;
  ASSERT_TRUE(e.call_until_waiting(start_game));
  const auto cell = [](const std::vector<uint8_t>& page, int x, int y) {
    return page[((y - 1) * 80 + x - 1) * 2];
  };
  // The box's top row in each picture of level 10 (its middle column, from
  // above), with the time the picture came.
  std::vector<std::pair<int, int64_t>> tops;
  for (const auto& frame : e.host.frames) {
    if (cell(frame.page0, 65, 15) != '1' || cell(frame.page0, 66, 15) != '0') continue;
    int top = 0;
    for (int r = 1; r <= 19 && top == 0; ++r)
      if (cell(frame.page0, well_left() + 4, r + 3) == 0xDB) top = r;
    if (tops.empty() && top == 17) continue;  // level 9's stack, before the first box
    if (tops.empty() || tops.back().first != top) tops.emplace_back(top, frame.at_us);
  }
  size_t at = 0;
  for (int landing : {14, 11, 8, 5, 2}) {
    SCOPED_TRACE(landing);
    for (int r = 1; r <= landing; ++r, ++at) {
      ASSERT_LT(at, tops.size());
      ASSERT_EQ(tops[at].first, r);
      if (r > 1) {
        EXPECT_EQ(tops[at].second - tops[at - 1].second, 1'000'000 / 70) << r;
      }
    }
  }
}

TEST_F(Game, EachLevelFallsOneRowEveryTenMinusLevelTicksOfTheClock) {
  set_tile_set({still(0x010)});  // one square in the middle of its box
  for (int level = 1; level <= 9; ++level) {
    SCOPED_TRACE(level);
    Emulator run;
    // Starts at different points within a tick.
    run.host.set_now_us(run.host.now_us() + level * 7'000);
    run.host.record_frames = true;
    run.host.key_at(run.host.now_us() + 20 * kSecondUs, kKeyEsc);
    ASSERT_TRUE(play_until_waiting(run, level));
    // The first tile's square, from row 2 down to row 19, where it lands.
    std::map<int, int64_t> first_seen;
    for (const auto& frame : run.host.frames) {
      int row = 0;
      for (int r = 1; r <= 19 && row == 0; ++r)
        if (frame.page0[((r + 3 - 1) * 80 + well_left() + 8 - 1) * 2] == 0xDB) row = r;
      if (row == 0) continue;
      if (!first_seen.empty() && row < first_seen.rbegin()->first) break;  // the next tile
      first_seen.emplace(row, frame.at_us);
    }
    ASSERT_EQ(first_seen.size(), 18u);
    EXPECT_EQ(first_seen.begin()->first, 2);
    for (int r = 3; r <= 19; ++r)
      EXPECT_EQ(test::tick_at_us(first_seen[r]) - test::tick_at_us(first_seen[r - 1]), 10 - level) << r;
  }
}

TEST_F(Game, MovesDoNotRenewTheFallPeriodButALongPauseEndsIt) {
  set_tile_set({kTee});
  const int64_t t0 = e.host.now_us();
  const int64_t tick0 = test::tick_at_us(t0);
  // The first fall at level 1 is due when the count reaches tick0 + 9.
  e.host.key_at(test::tick_start_us(tick0 + 4), 'A');
  e.host.key_at(test::tick_start_us(tick0 + 8) + 10, 'S');
  e.host.key_at(test::tick_start_us(tick0 + 9) - 10, 'P');
  ASSERT_TRUE(play_until_waiting(e, 1));
  // Moved and turned, not yet fallen.
  EXPECT_EQ(well(e, 1, 3), "..#......./..#......./..#.......");

  // A pause of five seconds: on Continue the period is long over.
  Emulator again;
  again.host.key_at(again.host.now_us() + 1000, kKeyEsc);
  again.host.key_at(again.host.now_us() + 5 * kSecondUs, 'C');
  again.host.key_at(again.host.now_us() + 5 * kSecondUs + 1, 'P');
  ASSERT_TRUE(play_until_waiting(again, 1));
  EXPECT_EQ(well(again, 1, 3), "........../...###..../....#.....");
}

TEST(CheckTime, ThePeriodRunsTenMinusLevelTicksAndEndsWhenTheClockWraps) {
  Emulator e;
  struct Case {
    int32_t zeit, cur;
    int v, expected;
  } cases[] = {
      {1000, 1000, 1, 1}, {1000, 1008, 1, 1},   {1000, 1009, 1, 0}, {1000, 1000, 9, 1},
      {1000, 1001, 9, 0}, {1000, 1004, 5, 1},   {1000, 1005, 5, 0}, {1000, 1000, 10, 0},
      {1000, 999, 1, 0},  {1'573'000, 3, 1, 0},  // past midnight the count starts again at 0
  };
  for (const Case& c : cases) {
    e.host.set_now_us(test::tick_start_us(c.cur));
    EXPECT_EQ(check_time(c.zeit, static_cast<uint8_t>(c.v)), c.expected)
        << c.zeit << " " << c.cur << " " << c.v;
  }
}

TEST_F(Game, EveryKeyOfTheKeyTable) {
  set_tile_set({kTee});
  const std::string start = "...###..../....#...../..........";
  struct Case {
    std::vector<int> keys;
    std::string rows_1_to_3;
  } cases[] = {
      {{'4'}, "..###...../...#....../.........."},
      {{'A'}, "..###...../...#....../.........."},
      {{'a'}, "..###...../...#....../.........."},
      {{kKeyLeft}, "..###...../...#....../.........."},
      {{'6'}, "....###.../.....#..../.........."},
      {{'D'}, "....###.../.....#..../.........."},
      {{'d'}, "....###.../.....#..../.........."},
      {{kKeyRight}, "....###.../.....#..../.........."},
      {{'5'}, "...#....../...#....../...#......"},
      {{'S'}, "...#....../...#....../...#......"},
      {{'s'}, "...#....../...#....../...#......"},
      {{kKeyCentre}, "...#....../...#....../...#......"},
      {{'S', 'S'}, start},
      {{'S', 'S', 'S', 'S'}, start},
      {{'A', 'A', 'A', 'A', 'A'}, "###......./.#......../.........."},  // box at column 0
      {{'D', 'D', 'D', 'D', 'D'}, ".......###/........#./.........."},
      // A column in the box's left column never reaches column w.
      {{'S', 'D', 'D', 'D', 'D', 'D', 'D', 'D'}, "........#./........#./........#."},
      {{'2'}, start},
      {{kKeyDown}, start},
      {{'X'}, start},
      {{kKeyEnter}, start},
      {{kKeyHome}, start},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys.front());
    EXPECT_EQ(rows_after(c.keys), c.rows_1_to_3);
  }
}

// Keys the player added in the settings act as the action's own key.
TEST_F(Game, AddedKeysActAsTheirActionsKeysAndTheOldOnesStill) {
  set_tile_set({kTee});
  add_game_key('J', '4');
  add_game_key('L', '6');
  add_game_key(256 + 0x3F, '5');  // F5
  const std::string start = "...###..../....#...../..........";
  struct Case {
    std::vector<int> keys;
    std::string rows_1_to_3;
  } cases[] = {
      {{'j'}, "..###...../...#....../.........."},
      {{'L'}, "....###.../.....#..../.........."},
      {{256 + 0x3F}, "...#....../...#....../...#......"},
      {{'A', 'L'}, start},
      {{'K'}, start},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys.front());
    EXPECT_EQ(rows_after(c.keys), c.rows_1_to_3);
  }
  clear_game_keys();
}

// Only the game reads them: a name typed takes the key as it is.
TEST_F(Game, AnAddedKeyIsALetterInTheNameOfATopFiveScore) {
  add_game_key('N', '0');
  Emulator run;
  run.host.keys({kKeyEnter, 'S', '1'});
  run.host.play(std::string(60, 'N'));  // N drops
  run.host.keys({kKeyEnter});           // game over
  run.host.text("ANNA");
  run.host.keys({kKeyEnter, kKeyEnter, 'Q', kKeyEnter});
  ASSERT_EQ(run.run_program(), 0);
  clear_game_keys();
  const std::string file = folder.read("TEST.TIL");
  ASSERT_EQ(file.size(), 818u);
  const std::string table10 = file.substr(218 + 5 * 5 * 12, 60);
  EXPECT_NE(table10.find("ANNA      "), std::string::npos);
}

TEST_F(Game, DropKeysDropTheTileAndScoreRowsFallenPlusTwiceTheLevel) {
  set_tile_set({kTee});
  for (int key : {int{' '}, int{'0'}, int{kKeyIns}}) {
    SCOPED_TRACE(key);
    Emulator run;
    run.host.play({key, kKeyEsc});
    ASSERT_TRUE(play_until_waiting(run, 3));
    // 17 rows, 2 x 3, and 4 squares x 3 for the landing.
    EXPECT_EQ(well(run, 18, 19), "...###..../....#.....");
    EXPECT_EQ(run.text(62, 19, 5), "   35");
    EXPECT_EQ(well(run, 1, 2), "...###..../....#.....");  // the next tile
  }
  // A tile that cannot fall at all still gets 2 x level.
  Emulator stuck;
  set_tile_set({still(kTopRow)});
  std::string keys(18, ' ');
  stuck.host.play(keys);  // 17 tiles fill rows 2..18 of the middle, the 18th stays at row 1
  stuck.host.play({kKeyEsc});
  ASSERT_TRUE(play_until_waiting(stuck, 1));
  // Tiles k = 1..17 fall 18 - k rows: 153 points; 18 x 2; 18 landings x 3.
  EXPECT_EQ(stuck.text(62, 19, 5), "  243");
}

TEST_F(Game, LevelKeysRaiseUpToNineAndTheFirstAutomaticRiseMovesWithThem) {
  set_tile_set({kShrinking});
  g_stp = {6, 0, 0};
  struct Case {
    int level;
    std::string raises;
    int landings;
    const char* shown;
  } cases[] = {
      {1, "", 34, " 1"},  {1, "", 35, " 2"}, {2, "", 69, " 2"},  {2, "", 70, " 3"},    {1, "8", 69, " 2"},
      {1, "8", 70, " 3"}, {8, "8", 0, " 9"}, {8, "88", 0, " 9"}, {9, "\x48", 0, " 9"}, {3, "\x48", 0, " 4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.level) + "+" + std::to_string(c.raises.size()) + ", " +
                 std::to_string(c.landings));
    Emulator run;
    for (char r : c.raises) run.host.play({r == 0x48 ? int{kKeyUp} : int{r}});
    std::string keys;
    for (int n = 0; n < c.landings; ++n) keys += n % 2 == 0 ? "A " : "DD ";
    run.host.play(keys);
    run.host.play({kKeyEsc});
    ASSERT_TRUE(play_until_waiting(run, c.level));
    EXPECT_EQ(run.text(65, 15, 2), c.shown);
    EXPECT_EQ(run.attr(65, 15), 12);
  }
}

TEST_F(Game, BeepsForRowsAndLevelsSoundOnlyWithTheSoundOnAndTakeNoTimeWithout) {
  set_tile_set({kShrinking});
  for (int sound : {1, 0}) {
    SCOPED_TRACE(sound);
    g_stp = {6, 0, static_cast<uint8_t>(sound)};
    Emulator run;
    run.host.play("8A DD ");
    run.host.play({kKeyEsc});
    const int64_t t0 = run.host.now_us();
    ASSERT_TRUE(play_until_waiting(run, 1));
    std::vector<std::pair<int, int64_t>> beeps;  // frequency, duration
    const auto& tones = run.host.tones;
    for (size_t i = 0; i + 1 < tones.size(); i += 2) {
      EXPECT_EQ(tones[i + 1].freq_hz, 0);
      beeps.emplace_back(tones[i].freq_hz, tones[i + 1].at_us - tones[i].at_us);
    }
    std::vector<std::pair<int, int64_t>> expected;
    if (sound == 1) {
      for (int f = 4000; f >= 1200; f -= 200) expected.emplace_back(f, 3'000);  // the level sweep
      for (int row = 0; row < 3; ++row)
        for (int f = 400; f >= 200; f -= 25) expected.emplace_back(f, 2'000);
    }
    EXPECT_EQ(beeps, expected);
    EXPECT_EQ(run.host.now_us() - t0, sound == 1 ? 15 * 3'000 + 27 * 2'000 : 0);
  }
}

// The PC tells its host when play runs on the clock and when it stops for a
// key: a beep's delay in play keeps it running.
TEST_F(Game, ThePlayIsPacedByTheClockUntilThePauseAndTheGameOverWaitForAKey) {
  set_tile_set({kTee});
  g_stp = {10, 0, 1};
  e.host.play("8P");  // a level's beep, then the pause
  choose_level(e, 1);
  e.host.key(kKeyEsc);  // continues; the tiles then fall until the well is full
  ASSERT_TRUE(e.call_until_waiting(start_game));
  ASSERT_FALSE(e.host.tones.empty());
  const auto& paced = e.host.paced;
  ASSERT_EQ(paced.size(), 4u);
  const char* stops[] = {"GAME  PAUSED", "G A M E   O V E R"};
  for (size_t i = 0; i < paced.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(paced[i].on, i % 2 == 0);
    if (i % 2 == 1) {
      EXPECT_NE(paced[i].screen.find(stops[i / 2]), std::string::npos) << paced[i].screen;
    }
  }
}

TEST_F(Game, TilesArePickedByCountTimesRandomOver32768) {
  set_tile_set({still(0x010, 1), still(0x010, 2), still(0x010, 3)});
  e.host.record_frames = true;
  e.host.play(std::string(12, ' '));
  e.host.play({kKeyEsc});
  ASSERT_TRUE(play_until_waiting(e, 1));
  // The colour of each new tile, seen in the picture shown while the game
  // waits for the key that drops it: one picture per key, 13 tiles in all.
  // (A picture presented again shows nothing new.)
  std::vector<int> seen;
  const int x = well_left() + 8;
  for (size_t i = 0; i < e.host.frames.size(); ++i) {
    const auto& page = e.host.frames[i].page0;
    if (i > 0 && page == e.host.frames[i - 1].page0) continue;
    const uint8_t* cell = &page[((5 - 1) * 80 + x - 1) * 2];
    if (cell[0] == 0xDB) seen.push_back(cell[1]);
  }
  e.machine.srand(static_cast<unsigned>(e.machine.calendar_seconds()));
  std::vector<int> expected;
  for (int n = 0; n < 13; ++n) expected.push_back(3 * e.machine.rand() / 32768 + 1);
  ASSERT_GE(seen.size(), 13u);
  seen.resize(13);
  EXPECT_EQ(seen, expected);
}

TEST_F(Game, HandicapRowsAreNeverFullNeverHaveBothEndsFreeAndAreColouredByTheRule) {
  for (int w : {5, 10, 14}) {
    for (int h : {4, 9, 14}) {
      SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
      Emulator run;
      g_stp = {static_cast<uint8_t>(w), static_cast<uint8_t>(h), 0};
      reset_feld();
      run.call([] {
        textattr(0);
        window(well_left(), 4, 41, 22);
        clrscr();
        window(well_left(), 4, 41, 25);
        garbage();
      });
      for (int r = 1; r < 20 - h; ++r) EXPECT_EQ(grid(r, r), std::string(w, '.')) << r;
      // The binding rule, replayed: a random bit per cell (the last cell's is
      // replaced), and a second random number for the colour.
      run.machine.srand(static_cast<unsigned>(run.machine.calendar_seconds()));
      for (int r = 20 - h; r <= 19; ++r) {
        const std::string row = grid(r, r);
        EXPECT_NE(row, std::string(w, '#')) << r;
        EXPECT_FALSE(row.front() == '.' && row.back() == '.') << r;
        EXPECT_EQ(well(run, r, r), row) << r;
        for (int c = 1; c <= w; ++c) {
          int k = run.machine.rand() & 1;
          if (c == w) k = feld(1, r) == 0 ? 1 : 0;
          ASSERT_EQ(feld(c, r), k) << c << "," << r;
          if (k == 1) {
            EXPECT_EQ(run.attr(well_left() + 2 * c - 1, r + 3), run.machine.rand() * 14 / 32768 + 1);
          }
        }
      }
    }
  }
}

TEST_F(Game, AGameWithHandicapStartsWithItsRowsAndTheSetUpPanel) {
  set_tile_set({kTee});
  std::strcpy(g_filename.data(), "HANDI.TIL");
  g_stp = {12, 4, 0};
  // The best score of width 12 stands in the panel.
  tf_entry(0)[10] = 0x39;
  tf_entry(0)[11] = 0x30;
  e.host.play({kKeyEsc});
  ASSERT_TRUE(play_until_waiting(e, 7));
  EXPECT_EQ(grid(1, 15).find('#'), std::string::npos);
  EXPECT_NE(grid(19, 19), "............");
  EXPECT_EQ(e.text(75, 6, 2), "12");
  EXPECT_EQ(e.attr(75, 6), 113);
  EXPECT_EQ(e.text(55, 6, 9), "HANDI.TIL");
  EXPECT_EQ(e.text(65, 15, 2), " 7");
  EXPECT_EQ(e.text(62, 21, 5), "12345");
  EXPECT_EQ(e.attr(62, 21), 4);
  // The frame of the well and nothing of an earlier picture in it.
  EXPECT_EQ(e.ch(41 - 24, 3), 0xC9);
  EXPECT_EQ(e.ch(42, 23), 0xBC);
  EXPECT_EQ(e.attr(42, 23), 15);
  EXPECT_EQ(e.text(62, 19, 5), "MMMMM");  // the score field until the first landing
}

TEST_F(Game, EscInTheLevelMenuStartsNoGameAndClosesBothWindows) {
  set_tile_set({kTee});
  e.host.key(kKeyEsc);
  ASSERT_TRUE(e.call(start_game));
  EXPECT_EQ(saved_windows(), 0);
  EXPECT_EQ(e.ch(40, 10), 'M');
  // The level menu as it stood.
  Emulator menu;
  ASSERT_TRUE(menu.call_until_waiting(start_game));
  EXPECT_NE(menu.row(7).find(" Level "), std::string::npos);
  for (int l = 1; l <= 9; ++l) EXPECT_EQ(menu.ch(40, 8 + l), '0' + l);
  EXPECT_EQ(menu.attr(40, 9), 1 * 16 + 15);
}

TEST_F(Game, WithoutTilesNoGameStarts) {
  set_tile_set({});
  e.host.key(kKeyEnter);
  ASSERT_TRUE(e.call(start_game));
  EXPECT_EQ(saved_windows(), 0);
}

// --- the pause window ------------------------------------------------------

TEST_F(Game, ThePauseWindowIsCentredOverTheWell) {
  set_tile_set({kTee});
  for (int w : {5, 10, 14}) {
    SCOPED_TRACE(w);
    g_stp = {static_cast<uint8_t>(w), 0, 0};
    Emulator run;
    run.host.play({'P'});
    ASSERT_TRUE(play_until_waiting(run, 1));
    const int x = 32 - w;
    EXPECT_EQ(run.ch(x, 7), 0xC9);
    EXPECT_EQ(run.ch(x + 19, 16), 0xBC);
    EXPECT_EQ(run.attr(x, 7), 78);
    EXPECT_EQ(run.text(x + 4, 9, 12), "GAME  PAUSED");
    // Blinking yellow on the window's red, the blanks between the words too.
    for (int i = 0; i < 12; ++i) EXPECT_EQ(run.attr(x + 4 + i, 9), 206) << i;
    EXPECT_EQ(run.text(x + 6, 11, 8), "Continue");
    EXPECT_EQ(run.text(x + 6, 12, 8), "View    ");
    EXPECT_EQ(run.text(x + 6, 13, 8), "Top Five");
    EXPECT_EQ(run.text(x + 6, 14, 8), "Quit    ");
    EXPECT_EQ(run.attr(x + 6, 11), 3 * 16 + 15);
  }
}

TEST_F(Game, ViewAndTopFiveCanBeUsedAgainAndAgainAndEscContinues) {
  set_tile_set({kTee});
  e.host.play({kKeyEsc});
  e.host.keys({'1', 'V', kKeyEsc, 'T', kKeyEnter, 'V', 'C', 'T', kKeyEsc, kKeyEsc});
  const int64_t t0 = e.host.now_us();
  e.host.key_at(t0 + kSecondUs, 'P');
  ASSERT_TRUE(e.call_until_waiting(start_game));
  EXPECT_EQ(e.text(26, 9, 12), "GAME  PAUSED");
  EXPECT_EQ(e.attr(26, 9), 206);
  EXPECT_EQ(saved_windows(), 1);
  // About 18 ticks of play at level 1: two rows (the rest is behind the window).
  EXPECT_EQ(well(e, 1, 3), "........../........../...###....");
  EXPECT_EQ(e.host.keys_left(), 0u);
}

TEST_F(Game, QuitEndsTheGameWithoutGameOverOrTopFive) {
  set_tile_set({kTee});
  const auto tables = g_tf;
  e.host.play({' ', ' ', kKeyEsc});
  e.host.keys({'1', 'Q'});
  ASSERT_TRUE(e.call(start_game));
  EXPECT_EQ(saved_windows(), 0);
  EXPECT_EQ(g_tf, tables);
  EXPECT_EQ(g_ct, 0);
  EXPECT_EQ(e.screen().find("G A M E"), std::string::npos);
  EXPECT_EQ(e.screen().find("Top Five"), std::string::npos);
  // 17 + 2 + 4, then 15 + 2 + 4 onto the first: the panel stays as it was.
  EXPECT_EQ(e.text(62, 19, 5), "   44");
}

TEST_F(Game, APlayedGameEntersItsScoreAndQuittingWritesItIntoTheTileFile) {
  // The whole program: TEST.TIL's table for width 10 holds 101..105.
  Emulator run;
  run.host.keys({kKeyEnter, 'S', '1'});
  run.host.play(std::string(60, ' '));
  run.host.keys({kKeyEnter});  // game over
  run.host.text("ANNA");
  run.host.keys({kKeyEnter, kKeyEnter, 'Q', kKeyEnter});
  ASSERT_EQ(run.run_program(), 0);
  EXPECT_EQ(g_ct, 1);
  const std::string file = folder.read("TEST.TIL");
  ASSERT_EQ(file.size(), 818u);
  EXPECT_EQ(file.substr(218), std::string(reinterpret_cast<const char*>(g_tf.data()), 600));
  const std::string table10 = file.substr(218 + 5 * 5 * 12, 60);
  EXPECT_NE(table10.find("ANNA      "), std::string::npos);
  // The other widths' tables are as they were.
  const std::string before = GameFolder::tile_file(4);
  EXPECT_EQ(file.substr(0, 218 + 25 * 12), before.substr(0, 218 + 25 * 12));
  EXPECT_EQ(file.substr(218 + 30 * 12), before.substr(218 + 30 * 12));
}

}  // namespace
}  // namespace fw
