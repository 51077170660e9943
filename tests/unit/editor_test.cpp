// SPDX-License-Identifier: GPL-2.0-or-later
// The tile editor on the shipped editor picture: the belt display and its
// steps, inserting and deleting tiles with the slots moving on screen, the
// highlighted frame, the colour cycle, saving, the question on leaving a
// changed set, and the way the editor leaves its screen.
#include "tiles/editor.h"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "files/file.h"
#include "platform/dos.h"
#include "shell/pages.h"
#include "shell/shell.h"
#include "support/emulator.h"
#include "support/game_folder.h"
#include "support/tile_set.h"
#include "tiles/tiles.h"
#include "ui/key.h"
#include "ui/scree.h"

namespace fw {
namespace {

using test::Emulator;
using test::GameFolder;

// Drives edit_now and save_abfrage with queued keys inside an emulated machine and compares screen
// cells, the tile set in memory and the file on disk with values worked out here. A case creates
// its Emulator, then calls start(), which fills the set, writes the file and draws the screen, and
// then queues keys and runs the editor. call() serves runs that must end with the keys given,
// call_until_waiting() those examined while they wait for another key. The set, the top-five
// tables and the file name are globals, so start() fills them anew for each case, while the
// fixture loads the belt and puts belt and tables back afterwards.
constexpr char kName[] = "MINE.TIL";

// Top-left cell of the tile block of slot n and of its frame.
int slot_left(int n) { return 40 + 9 * (n % 4); }
// Four slots stand in a row, 9 columns and 6 rows apart. Slot 6 has 6 % 4 = 2 and 6 / 4 = 1, so
// its block starts at column 40 + 18 = 58 and row 6 + 6 = 12.
int slot_top(int n) { return 6 + 6 * (n / 4); }
// The frame starts one cell left of and one cell above the six-by-three block, which makes it
// eight columns by five rows. For slot 6 its corner is at (57, 11).
int frame_left(int n) { return slot_left(n) - 1; }
int frame_top(int n) { return slot_top(n) - 1; }

// The tile set of the belt tiles given (belt numbers, in slot order).
void set_from_belt(const std::vector<int>& belt) {
  // Clearing first leaves zero records behind the last tile, which set_is() and slots_drawn()
  // count on.
  g_tile_anf.fill(0);
  // The count is a 16-bit word with its low byte first. Writing the low byte is enough because
  // fill(0) cleared the high one; the list must hold no more than kSlots tiles.
  g_tile_anf[0] = static_cast<uint8_t>(belt.size());
  for (size_t n = 0; n < belt.size(); ++n)
    std::memcpy(tile_slot(static_cast<int>(n)), belt_tile(belt[n]), kTileBytes);
}

// The tile set holds exactly the belt tiles given, in slot order, and
// empty records behind them.
::testing::AssertionResult set_is(const std::vector<int>& belt) {
  // The count is compared by itself because a wrong count over correct records would pass the loop
  // below.
  if (tile_count() != static_cast<int>(belt.size()))
    return ::testing::AssertionFailure() << "count " << tile_count() << ", not " << belt.size();
  // The loop goes over all the slots, not just the filled ones, so a tile left behind by a delete
  // or pushed too far by an insert shows up as a difference from the zero record.
  for (int n = 0; n < kSlots; ++n) {
    std::string want(kTileBytes, '\0');
    if (n < static_cast<int>(belt.size()))
      want.assign(reinterpret_cast<const char*>(belt_tile(belt[static_cast<size_t>(n)])), kTileBytes);
    if (std::string(reinterpret_cast<const char*>(tile_slot(n)), kTileBytes) != want)
      return ::testing::AssertionFailure() << "slot " << n << " differs";
  }
  return ::testing::AssertionSuccess();
}

// The count word and the records as they lie in memory, which is also the head of the tile file;
// the top-five tables follow it there. Cases compare this string with the first kTileSetBytes of
// the file.
std::string tile_set_bytes() {
  return std::string(reinterpret_cast<const char*>(g_tile_anf.data()), kTileSetBytes);
}

// The editor screen as the edit menu shows it before running the editor.
void show_editor_screen() {
  api_einlesen("C:\\FW\\FALLWERK.EXE");
  restore(3);
  schfilnam(1);
  show_all();
}

// The six-by-three block at (left, top) shows orientation 0 of rec in its colour.
::testing::AssertionResult shows(Emulator& e, int left, int top, const uint8_t* rec) {
  // Bytes 2 and 3 of a record hold the shape of orientation 0, one bit for each of nine squares,
  // row by row from the top left. Byte 1 is the colour.
  const uint16_t mask = tile_word(rec + 2);
  for (int k = 0; k < 9; ++k)
    for (int half = 0; half < 2; ++half) {
      // A square is two characters wide, so bit k covers two columns. Bit 5 is in column 2 of row
      // 1 and lands on columns left + 4 and left + 5 of row top + 1.
      const int x = left + 2 * (k % 3) + half, y = top + k / 3;
      const int want_ch = (mask >> k) & 1 ? 0xDB : ' ';
      // The attribute has to match on blank squares too. An empty record thus demands eighteen
      // blanks with attribute 0, and a tile that was deleted in memory but left on the screen is
      // noticed.
      if (e.ch(x, y) != want_ch || e.attr(x, y) != rec[1])
        return ::testing::AssertionFailure()
               << "cell (" << x << "," << y << ") holds " << int{e.ch(x, y)} << "/" << int{e.attr(x, y)}
               << ", expected " << want_ch << "/" << int{rec[1]};
    }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult slots_drawn(Emulator& e) {
  // Takes the expected picture from memory, so it proves that screen and set agree, not that the
  // set is right; cases pair it with set_is() or a comparison of bytes.
  for (int n = 0; n < kSlots; ++n) {
    auto r = shows(e, slot_left(n), slot_top(n), tile_slot(n));
    if (!r) return r << " (slot " << n << ")";
  }
  return ::testing::AssertionSuccess();
}

// Style of the frame of slot n: 0 plain, 1 highlighted, -1 neither.
int frame_style(Emulator& e, int n) {
  // Order of the characters: top left, horizontal, top right, vertical, bottom left, bottom right.
  // The first row has single lines, the second double lines.
  static constexpr std::array<std::array<uint8_t, 6>, 2> kChars = {{
      {0xDA, 0xC4, 0xBF, 0xB3, 0xC0, 0xD9},
      {0xC9, 0xCD, 0xBB, 0xBA, 0xC8, 0xBC},
  }};
  static constexpr std::array<uint8_t, 2> kAttrs = {8, 15};
  const int x0 = frame_left(n), y0 = frame_top(n);
  for (int style = 0; style < 2; ++style) {
    const auto& c = kChars[style];
    bool ok = true;
    // Once a cell differs, ok stays false for the rest of this style, so a frame counts only if
    // its whole border has both the right character and the right attribute. A half-drawn or
    // wrongly coloured frame matches neither style.
    auto cell = [&](int x, int y, uint8_t want) {
      ok = ok && e.ch(x, y) == want && e.attr(x, y) == kAttrs[style];
    };
    cell(x0, y0, c[0]);
    cell(x0 + 7, y0, c[2]);
    cell(x0, y0 + 4, c[4]);
    cell(x0 + 7, y0 + 4, c[5]);
    for (int x = x0 + 1; x <= x0 + 6; ++x) {
      cell(x, y0, c[1]);
      cell(x, y0 + 4, c[1]);
    }
    for (int y = y0 + 1; y <= y0 + 3; ++y) {
      cell(x0, y, c[3]);
      cell(x0 + 7, y, c[3]);
    }
    if (ok) return style;
  }
  return -1;
}

// The one highlighted slot when every other frame is plain, else -1.
int highlight(Emulator& e) {
  // The value -1 covers three failures: no highlight, two highlights, and a frame that is broken
  // in some cell. Comparing the result with a slot number therefore checks all twelve frames at
  // once.
  int found = -1;
  for (int n = 0; n < kSlots; ++n) {
    const int style = frame_style(e, n);
    if (style < 0 || (style == 1 && found >= 0)) return -1;
    if (style == 1) found = n;
  }
  return found;
}

// The three belt numbers as the screen shows them.
std::string belt_numbers(Emulator& e) {
  // Three characters are read per number, so the padding counts as well: belt position 1 reads as
  // "116|  1|  2". A digit left over from a longer number would show.
  return e.text(15, 4, 3) + "|" + e.text(22, 4, 3) + "|" + e.text(29, 4, 3);
}

// The keys are merely queued here; the editor reads them once the case runs it.
void press(Emulator& e, int key, int times) {
  for (int i = 0; i < times; ++i) e.host.key(key);
}

// The set of belt tiles given as the current file kName (also on disk),
// with top-five tables that a fresh start would not give.
class Editor : public ::testing::Test {
 protected:
  // The copies of belt and tables are taken in the initialiser list, before the body overwrites
  // g_all with the shipped belt. Moving them into the body behind the memcpy would save the wrong
  // belt.
  Editor() : saved_belt_(g_all), saved_tables_(g_tf) {
    folder.install_shipped();
    const std::string belt = folder.read("FALLWERK.ALL");
    EXPECT_EQ(belt.size(), size_t{kBeltBytes});
    std::memcpy(g_all.data(), belt.data(), std::min(belt.size(), size_t{kBeltBytes}));
  }
  // Later tests in the same process share these globals, so what the constructor and start()
  // changed is put back here.
  ~Editor() override {
    test::forget_game();
    g_all = saved_belt_;
    g_tf = saved_tables_;
  }

  // Call it after the case has created its own Emulator, because it draws the screen as its last
  // step and run.page0() is read from that machine. It can be called again within one test; each
  // call replaces set, tables, name and file.
  void start(const std::vector<int>& belt) {
    set_from_belt(belt);
    // The tables consist of 12-byte entries, here ten letters Z and two bytes of 7. A save that
    // starts the tables afresh writes dots and zeros instead, so the first entry alone tells the
    // two kinds of save apart.
    for (size_t i = 0; i < g_tf.size(); ++i) g_tf[i] = i % 12 < 10 ? 'Z' : 7;
    // Clearing the whole buffer first keeps the tail of a longer name from an earlier case out of
    // it.
    g_filename.fill('\0');
    std::strcpy(g_filename.data(), kName);
    folder.write(kName,
                 tile_set_bytes() + std::string(reinterpret_cast<const char*>(g_tf.data()), kTopFiveBytes));
    show_editor_screen();
  }

  GameFolder folder;
  Emulator e;

 private:
  // Contents of g_all and g_tf from before the test, held until the destructor copies them back.
  std::array<uint8_t, kBeltBytes> saved_belt_;
  std::array<uint8_t, kTopFiveBytes> saved_tables_;
};

// Paints the screen with a pattern, draws one frame of each style and checks the border, the
// inside and a ring one cell wide outside. The expected values are written out here, not taken
// from slot_left() and its companions, so a mistake in those helpers cannot hide one in rahmen,
// r_s or r_z.
TEST(EditorFrames, RahmenDrawsBothStylesAroundAnUntouchedInside) {
  Emulator e;
  // The page has 80 * 25 = 2000 cells of two bytes, character first and attribute second. Neither
  // value occurs in a frame, so a stray write is visible.
  for (int i = 0; i < 2000; ++i) {
    e.machine.page(0)[2 * i] = '.';
    e.machine.page(0)[2 * i + 1] = 0x55;
  }
  e.call([] {
    rahmen(10, 3, 0);
    rahmen(30, 3, 1);
  });
  struct Case {
    int spa, chars[6], attr;
  };
  for (Case c : {Case{10, {0xDA, 0xC4, 0xBF, 0xB3, 0xC0, 0xD9}, 8},
                 Case{30, {0xC9, 0xCD, 0xBB, 0xBA, 0xC8, 0xBC}, 15}}) {
    SCOPED_TRACE(c.spa);
    auto expect = [&](int x, int y, int ch, int attr) {
      EXPECT_EQ(e.ch(x, y), ch) << x << "," << y;
      EXPECT_EQ(e.attr(x, y), attr) << x << "," << y;
    };
    // One column and one row more than the frame are visited on each side. For the frame at column
    // 10 that is x from 9 to 18 and y from 2 to 8.
    for (int x = c.spa - 1; x <= c.spa + 8; ++x)
      for (int y = 2; y <= 8; ++y) {
        const bool left = x == c.spa, right = x == c.spa + 7, top = y == 3, bottom = y == 7;
        const bool inside_x = x > c.spa && x<c.spa + 7, inside_y = y> 3 && y < 7;
        if (x < c.spa || x > c.spa + 7 || y < 3 || y > 7 || (inside_x && inside_y))
          expect(x, y, '.', 0x55);
        else if (top)
          expect(x, y, left ? c.chars[0] : right ? c.chars[2] : c.chars[1], c.attr);
        else if (bottom)
          expect(x, y, left ? c.chars[4] : right ? c.chars[5] : c.chars[1], c.attr);
        else
          expect(x, y, c.chars[3], c.attr);
      }
  }
  // The frames of the twelve slots: four columns, three rows.
  const int columns[] = {39, 48, 57, 66}, rows[] = {5, 11, 17};
  // Slot 6, for instance, must give column 57 and row 11. These are the frame corners, one less
  // than the block corners in both directions.
  for (int n = 0; n < 12; ++n) {
    EXPECT_EQ(r_s(n), columns[n % 4]) << n;
    EXPECT_EQ(r_z(n), rows[n / 4]) << n;
  }
}

// The belt runs from 1 to 116 and closes into a ring. Every case is checked in three ways: the
// numbers, the three tiles drawn, and the tile that Enter puts into the empty set, which shows the
// editor's real position even if the display were wrong.
TEST_F(Editor, TheBeltStepsAndWrapsWithItsNumbersAndTiles) {
  struct Case {
    const char* name;
    std::vector<int> keys;
    int pos;
    const char* numbers;
  };
  // Starting from 1, 115 steps to the right end on 116 and one more is back on 1. Ctrl steps wrap
  // without stopping at the edge: 115 + 3 = 118 becomes 2, and 3 - 3 = 0 becomes 116.
  std::vector<int> to_116(115, kKeyRight), round(116, kKeyRight);
  const Case cases[] = {
      {"start", {}, 1, "116|  1|  2"},
      {"Right", {kKeyRight}, 2, "  1|  2|  3"},
      {"6", {'6'}, 2, "  1|  2|  3"},
      {"Left wraps", {kKeyLeft}, 116, "115|116|  1"},
      {"4", {'4'}, 116, "115|116|  1"},
      {"two back", {kKeyLeft, kKeyLeft}, 115, "114|115|116"},
      {"forward over the wrap", {kKeyLeft, kKeyRight}, 1, "116|  1|  2"},
      {"back from 2", {kKeyRight, kKeyLeft}, 1, "116|  1|  2"},
      {"forward to 116", to_116, 116, "115|116|  1"},
      {"once round", round, 1, "116|  1|  2"},
      {"Ctrl-Right", {kKeyCtrlRight}, 4, "  3|  4|  5"},
      {"Ctrl-Right from 115", {kKeyLeft, kKeyLeft, kKeyCtrlRight}, 2, "  1|  2|  3"},
      {"Ctrl-Left", {kKeyCtrlLeft}, 114, "113|114|115"},
      {"Ctrl-Left from 3", {kKeyRight, kKeyRight, kKeyCtrlLeft}, 116, "115|116|  1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Emulator run;
    start({});
    for (int key : c.keys) run.host.key(key);
    run.host.key(kKeyEnter);  // the current belt tile into the empty set
    ASSERT_TRUE(run.call_until_waiting(edit_now));
    EXPECT_EQ(belt_numbers(run), c.numbers);
    // The numbers keep the picture's colours and never reach standard output.
    for (int x : {15, 16, 17, 22, 23, 24, 29, 30, 31})
      EXPECT_EQ(run.attr(x, 4), run.machine.page(3)[(3 * 80 + x - 1) * 2 + 1]) << x;
    EXPECT_EQ(run.machine.stdout_text(), "");
    // The neighbours are worked out with the wrap: at position 1 the previous tile is 116, at
    // position 116 the next is 1. Plain pos - 1 would ask for belt tile 0.
    const int prev = c.pos == 1 ? 116 : c.pos - 1, next = c.pos == 116 ? 1 : c.pos + 1;
    EXPECT_TRUE(shows(run, 14, 6, belt_tile(prev)));
    EXPECT_TRUE(shows(run, 21, 6, belt_tile(c.pos)));
    EXPECT_TRUE(shows(run, 28, 6, belt_tile(next)));
    EXPECT_EQ(std::memcmp(tile_slot(0), belt_tile(c.pos), kTileBytes), 0);
    EXPECT_TRUE(shows(run, slot_left(0), slot_top(0), belt_tile(c.pos)));
  }
}

// Compares the whole screen after one Ctrl step with that after three single steps. The leading
// Left puts the belt on 116, so going right crosses the wrap at once (1, 2, 3), while going left
// ends on 113.
TEST_F(Editor, CtrlStepsAreThreeWholeSteps) {
  struct Case {
    int ctrl, single;
  };
  for (Case c : {Case{kKeyCtrlRight, kKeyRight}, Case{kKeyCtrlLeft, kKeyLeft}}) {
    std::string pages[2];
    for (int way = 0; way < 2; ++way) {
      Emulator run;
      start({});
      if (way == 0)
        run.host.keys({kKeyLeft, c.ctrl});
      else
        run.host.keys({kKeyLeft, c.single, c.single, c.single});
      ASSERT_TRUE(run.call_until_waiting(edit_now));
      pages[way] = run.page0();
    }
    EXPECT_EQ(pages[0], pages[1]) << c.ctrl;
  }
}

// Sets the highlight with N, brings the belt to 1 + 29 = 30 and inserts. The tile goes in at the
// highlight and the later ones move up; with the highlight behind the last tile it goes to the
// first empty slot, and the highlight follows it there.
TEST_F(Editor, InsertPutsTheBeltTileIntoTheSetWithoutGaps) {
  struct Case {
    const char* name;
    std::vector<int> set;
    int slot;  // the highlight when the key comes
    int key;
    std::vector<int> after;
    int highlight_after;
  };
  const std::vector<int> five = {10, 11, 12, 13, 14};
  // In a full set an insert pushes the last tile out: at slot 11 the new tile takes the place of
  // 21, at slot 0 the tiles 10 to 20 move up and 21 is lost. The count stays at twelve.
  const std::vector<int> twelve = {10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21};
  const Case cases[] = {
      {"empty set, highlight on 7", {}, 7, kKeyEnter, {30}, 0},
      {"five, highlight on 2", five, 2, 'I', {10, 11, 30, 12, 13, 14}, 2},
      {"five, highlight on the first empty slot", five, 5, kKeyIns, {10, 11, 12, 13, 14, 30}, 5},
      {"five, highlight on 9", five, 9, kKeyEnter, {10, 11, 12, 13, 14, 30}, 5},
      {"twelve, highlight on 11", twelve, 11, 'I', {10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 30}, 11},
      {"twelve, highlight on 0", twelve, 0, kKeyIns, {30, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Emulator run;
    start(c.set);
    press(run, 'N', c.slot);
    press(run, kKeyRight, 29);
    run.host.key(c.key);
    ASSERT_TRUE(run.call_until_waiting(edit_now));
    EXPECT_TRUE(set_is(c.after));
    EXPECT_TRUE(slots_drawn(run));
    EXPECT_EQ(highlight(run), c.highlight_after);
    EXPECT_EQ(belt_numbers(run), " 29| 30| 31");
  }
}

// The highlight must stay on its slot even when that slot has just become empty, as with the last
// of five tiles: slot 4 is then the first empty one and still highlighted. Deleting on an empty
// slot leaves the set alone.
TEST_F(Editor, DeleteClosesTheGapAndKeepsTheHighlight) {
  struct Case {
    const char* name;
    std::vector<int> set;
    int slot;
    int key;
    std::vector<int> after;
  };
  const std::vector<int> five = {10, 11, 12, 13, 14};
  const Case cases[] = {
      {"the only tile", {5}, 0, 'D', {}},
      {"a middle tile", five, 1, kKeyDel, {10, 12, 13, 14}},
      {"the last tile", five, 4, 'D', {10, 11, 12, 13}},
      {"an empty slot", five, 7, kKeyDel, five},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Emulator run;
    start(c.set);
    press(run, 'N', c.slot);
    run.host.key(c.key);
    ASSERT_TRUE(run.call_until_waiting(edit_now));
    EXPECT_TRUE(set_is(c.after));
    EXPECT_TRUE(slots_drawn(run));
    EXPECT_EQ(highlight(run), c.slot);
  }
}

// The highlight moves over all twelve slots, filled or not, although the set has just two tiles.
// Eleven N reach slot 11, the twelfth returns to 0, and P from slot 0 goes to 11.
TEST_F(Editor, NextAndPreviousMoveTheHighlightRoundAllTwelveSlots) {
  struct Case {
    std::vector<int> keys;
    int slot;
  };
  const Case cases[] = {
      {{}, 0},
      {{'N'}, 1},
      {{'N', 'N', 'N', 'N'}, 4},
      {std::vector<int>(11, 'N'), 11},
      {std::vector<int>(12, 'N'), 0},
      {{'P'}, 11},
      {{'P', 'P'}, 10},
      {{'N', 'P'}, 0},
      {{'N', 'N', 'P'}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slot);
    Emulator run;
    start({3, 4});
    for (int key : c.keys) run.host.key(key);
    ASSERT_TRUE(run.call_until_waiting(edit_now));
    EXPECT_EQ(highlight(run), c.slot);
    EXPECT_TRUE(slots_drawn(run));  // frames leave the tiles alone
  }
}

// The cycle has the fourteen colours from 1 to 15 without 8, so plus on 7 gives 9 and minus on 9
// gives 7. The ends join: plus on 15 gives 1, minus on 1 gives 15.
TEST_F(Editor, PlusAndMinusStepThroughTheColoursWithoutDarkGrey) {
  struct Case {
    int from, key, to;
  };
  for (Case c : {Case{7, '+', 9}, Case{15, '+', 1}, Case{3, '+', 4}, Case{9, '-', 7}, Case{1, '-', 15},
                 Case{3, '-', 2}}) {
    SCOPED_TRACE(std::to_string(c.from) + static_cast<char>(c.key));
    Emulator run;
    start({20, 21});
    // The colour is changed directly in memory, so before is taken after it, and show_all() has to
    // bring the screen into line before the editor starts.
    tile_slot(1)[1] = static_cast<uint8_t>(c.from);
    const std::string before = tile_set_bytes();
    show_all();
    run.host.keys({'N', c.key});
    ASSERT_TRUE(run.call_until_waiting(edit_now));
    std::string want = before;
    // Offset of the colour of slot 1: two bytes of count, the whole record of slot 0, then byte 1
    // of the next record. Comparing the entire set proves that nothing else moved.
    want[2 + kTileBytes + 1] = static_cast<char>(c.to);  // only the colour byte of slot 1
    EXPECT_EQ(tile_set_bytes(), want);
    EXPECT_TRUE(slots_drawn(run));
  }

  // Round the whole cycle both ways, one key at a time.
  for (int key : {'+', '-'}) {
    Emulator run;
    start({20});
    tile_slot(0)[1] = 1;
    std::vector<int> seen;
    // Each pass runs edit_now with one more key. The colour is kept in the set between passes, so
    // the fourteenth key has to bring back the starting colour 1.
    for (int i = 0; i < 14; ++i) {
      run.host.key(key);
      ASSERT_TRUE(run.call_until_waiting(edit_now));
      seen.push_back(tile_slot(0)[1]);
    }
    const std::vector<int> up = {2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14, 15, 1};
    const std::vector<int> down = {15, 14, 13, 12, 11, 10, 9, 7, 6, 5, 4, 3, 2, 1};
    EXPECT_EQ(seen, key == '+' ? up : down);
  }
}

// Three N put the highlight on slot 3 while slots 0 and 1 hold the tiles. Colour keys must not
// write a colour into an empty record, since that would put stray bytes into the saved file.
TEST_F(Editor, KeysOnAnEmptySlotChangeNothing) {
  for (int key : {int{'+'}, int{'-'}, int{'D'}, int{kKeyDel}}) {
    SCOPED_TRACE(key);
    Emulator run;
    start({20, 21});
    const std::string before = tile_set_bytes();
    run.host.keys({'N', 'N', 'N', key});
    ASSERT_TRUE(run.call_until_waiting(edit_now));
    EXPECT_EQ(tile_set_bytes(), before);
    EXPECT_TRUE(slots_drawn(run));
    EXPECT_EQ(highlight(run), 3);
  }
}

// A colour change alone does not count as a changed set. An insert followed by its delete does,
// although the tiles are 20 and 21 again: what counts is that shapes were edited, not whether the
// result differs.
TEST_F(Editor, OnlyChangedShapesAskOnLeaving) {
  struct Case {
    const char* name;
    std::vector<int> keys;
    bool asks;
  };
  const Case cases[] = {
      {"nothing done", {'E'}, false},
      {"belt and frames moved", {kKeyRight, kKeyLeft, 'N', 'P', kKeyEsc}, false},
      {"colours changed", {'+', '+', 'N', '-', 'E'}, false},
      {"keys on an empty slot", {'N', 'N', 'N', 'N', 'D', '+', 'E'}, false},
      {"a tile inserted", {kKeyEnter, 'E'}, true},
      {"a tile deleted", {'D', kKeyEsc}, true},
      {"inserted and deleted again", {kKeyEnter, 'D', 'E'}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Emulator run;
    start({20, 21});
    for (int key : c.keys) run.host.key(key);
    if (c.asks) {
      ASSERT_TRUE(run.call_until_waiting(edit_now));
      EXPECT_EQ(run.text(30, 12, 21), "changed. Save it now?");
      EXPECT_EQ(saved_windows(), 1);
    } else {
      // call() has to come to its end here, which it could not do if the question were waiting for
      // an answer.
      ASSERT_TRUE(run.call(edit_now));
      EXPECT_EQ(saved_windows(), 0);
    }
  }
}

// First checks the window cell by cell while it waits, then each way of answering it. The result
// is 1 for OK and No, 0 for Cancel and Esc, and says nothing about the file: OK with the name
// abandoned also returns 1 and leaves the disk as it was.
TEST_F(Editor, SaveAbfrageAsksInARedWindowAndClosesIt) {
  start({20});
  const std::string before = e.page0();
  ASSERT_TRUE(e.call_until_waiting([] { save_abfrage(); }));
  EXPECT_EQ(e.ch(25, 9), 0xC9);
  EXPECT_EQ(e.ch(56, 16), 0xBC);
  EXPECT_EQ(e.ch(25, 14), 0xC7);  // the separator above the buttons
  EXPECT_EQ(e.attr(26, 10), 78);
  EXPECT_EQ(e.text(30, 11, 17), "MINE.TIL has been");
  EXPECT_EQ(e.attr(30, 11), 78);
  EXPECT_EQ(e.text(30, 12, 21), "changed. Save it now?");
  EXPECT_EQ(e.text(30, 15, 22), " OK  No  Help  Cancel ");
  EXPECT_EQ(e.attr(31, 15), 127);
  EXPECT_EQ(e.text(40, 9, 4), std::string(4, '\xCD'));  // no title

  struct Case {
    const char* name;
    std::vector<int> keys;
    int result;
    bool written;
  };
  const Case cases[] = {
      {"OK, the name accepted", {'O', kKeyEnter}, 1, true},
      {"OK, the save abandoned", {'O', kKeyEsc}, 1, false},
      {"No", {'N'}, 1, false},
      {"Cancel", {'C'}, 0, false},
      {"Esc", {kKeyEsc}, 0, false},
      {"Help, then Cancel", {'H', kKeyEsc, 'C'}, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Emulator run;
    start({20, 21});
    const std::string on_disk = folder.read(kName), screen = run.page0();
    // Memory and disk must differ before the question is answered, otherwise a save and no save
    // would leave equal files. Byte 0 is not one of the bytes that shows() looks at.
    tile_slot(1)[0] ^= 1;  // a change that only a save puts on disk
    for (int key : c.keys) run.host.key(key);
    int result = -1;
    ASSERT_TRUE(run.call([&] { result = save_abfrage(); }));
    EXPECT_EQ(result, c.result);
    // The window has to restore exactly what it covered, including after the help window or the
    // name entry was opened on top of it.
    EXPECT_EQ(run.page0(), screen);
    EXPECT_EQ(saved_windows(), 0);
    if (c.written) {
      const std::string file = folder.read(kName);
      ASSERT_EQ(file.size(), size_t{kTileSetBytes + kTopFiveBytes});
      EXPECT_EQ(file.substr(0, kTileSetBytes), tile_set_bytes());
      // A changed set starts its tables afresh.
      EXPECT_EQ(file.substr(kTileSetBytes, 12), std::string(10, '.') + std::string(2, '\0'));
    } else {
      EXPECT_EQ(folder.read(kName), on_disk);
    }
  }
}

// Plays each answer through the whole editor, where the other test calls the question directly: No
// and OK let edit_now return, Cancel and Esc lead back into editing.
TEST_F(Editor, LeavingAChangedSetFollowsTheAnswer) {
  // No: the editor ends and the changed set stays, unsaved.
  {
    Emulator run;
    start({20, 21});
    const std::string on_disk = folder.read(kName);
    run.host.keys({kKeyRight, kKeyEnter, 'E', 'N'});
    ASSERT_TRUE(run.call(edit_now));
    EXPECT_EQ(tile_count(), 3);
    EXPECT_EQ(std::memcmp(tile_slot(0), belt_tile(2), kTileBytes), 0);
    EXPECT_EQ(folder.read(kName), on_disk);
    EXPECT_EQ(saved_windows(), 0);
  }
  // Cancel and Esc: editing goes on where it was, and the question comes again.
  for (int answer : {int{'C'}, int{kKeyEsc}}) {
    SCOPED_TRACE(answer);
    Emulator run;
    start({20, 21});
    // The insert happens at slot 2, and the N after the answer moves on to slot 3. Had the editor
    // started over after Cancel, the highlight would be on slot 1 instead.
    run.host.keys({'N', 'N', kKeyEnter, 'E', answer, kKeyRight, 'N'});
    ASSERT_TRUE(run.call_until_waiting(edit_now));
    EXPECT_EQ(saved_windows(), 0);
    EXPECT_EQ(belt_numbers(run), "  1|  2|  3");
    EXPECT_EQ(highlight(run), 3);
    EXPECT_EQ(tile_count(), 3);
    EXPECT_TRUE(slots_drawn(run));

    Emulator again;
    start({20, 21});
    // Declining to leave must not clear the mark for a changed set, so the second E has to ask
    // once more without a further edit.
    again.host.keys({kKeyEnter, 'E', answer, 'E'});
    ASSERT_TRUE(again.call_until_waiting(edit_now));
    EXPECT_EQ(again.text(30, 12, 21), "changed. Save it now?");
  }
  // OK: saved, and the editor ends.
  {
    Emulator run;
    start({20, 21});
    run.host.keys({kKeyEnter, kKeyEsc, 'O', kKeyEnter});
    ASSERT_TRUE(run.call(edit_now));
    EXPECT_EQ(folder.read(kName).substr(0, kTileSetBytes), tile_set_bytes());
    EXPECT_EQ(tile_count(), 3);
  }
}

// The first table entry in the file reveals which kind of save took place: changed shapes start
// the tables afresh, a changed colour keeps the scores. A completed save also clears the mark, so
// the E behind it ends the editor at once.
TEST_F(Editor, SaveHandsOverWhetherTheShapesChanged) {
  const std::string kept_tables = std::string(10, 'Z') + std::string(2, '\x07');
  const std::string fresh_tables = std::string(10, '.') + std::string(2, '\0');
  struct Case {
    const char* name;
    std::vector<int> keys;
    // A reference, so the strings must outlive the cases; kept_tables and fresh_tables are locals
    // declared before the array for that reason. A temporary would not do here.
    const std::string& tables;
  };
  const Case cases[] = {
      {"after an insert", {kKeyEnter, 'S', kKeyEnter, 'E'}, fresh_tables},
      {"after a colour change", {'+', 'S', kKeyEnter, 'E'}, kept_tables},
      {"lower case", {'d', 's', kKeyEnter, 'e'}, fresh_tables},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Emulator run;
    start({20, 21});
    for (int key : c.keys) run.host.key(key);
    // After a save, leaving asks nothing.
    ASSERT_TRUE(run.call(edit_now));
    const std::string file = folder.read(kName);
    ASSERT_EQ(file.size(), size_t{kTileSetBytes + kTopFiveBytes});
    EXPECT_EQ(file.substr(0, kTileSetBytes), tile_set_bytes());
    EXPECT_EQ(file.substr(kTileSetBytes, 12), c.tables);
    EXPECT_EQ(saved_windows(), 0);
  }
  // An abandoned save keeps the question, and so does a save whose file
  // could not take the old one's place (Abort in its window).
  for (const bool commit_fails : {false, true}) {
    SCOPED_TRACE(commit_fails ? "the commit failed" : "Esc at the name");
    Emulator run;
    start({20, 21});
    const std::string on_disk = folder.read(kName);
    if (commit_fails) {
      // The failure stays in force until clear_failures(), so trying again would not help and the
      // A key picks Abort. The old file must still be there byte for byte.
      pc::dos::inject_failure(pc::dos::Op::close, ENOSPC, pc::dos::kUntilCleared);
      run.host.keys({kKeyEnter, 'S', kKeyEnter, 'A', 'E'});
    } else {
      run.host.keys({kKeyEnter, 'S', kKeyEsc, 'E'});
    }
    ASSERT_TRUE(run.call_until_waiting(edit_now));
    EXPECT_EQ(run.text(30, 12, 21), "changed. Save it now?");
    EXPECT_EQ(folder.read(kName), on_disk);
    pc::dos::clear_failures();
  }
}

// Whatever the editor saves is a tile file: it loads again as it is.
TEST_F(Editor, EverySetItSavesLoadsAgain) {
  std::vector<int> twelve;
  // Pass n inserts belt tile n + 1 at slot n and presses plus n times. After twelve passes the
  // highlight has wrapped to slot 0, so the thirteenth insert goes in there and pushes the last
  // tile out; the count remains 12.
  for (int n = 0; n < 13; ++n) {  // the thirteenth has no slot
    twelve.push_back(kKeyEnter);
    twelve.push_back(kKeyRight);
    for (int i = 0; i < n; ++i) twelve.push_back('+');  // every colour of the cycle
    twelve.push_back('N');
  }
  twelve.insert(twelve.end(), {'-', 'S', kKeyEnter, 'E'});
  struct Case {
    const char* name;
    std::vector<int> belt;
    std::vector<int> keys;
    int count;
  };
  const Case cases[] = {
      {"emptied", {20}, {'D', 'S', kKeyEnter, 'E'}, 0},
      {"twelve in every colour", {}, twelve, 12},
      {"a tile taken out of the middle", {20, 21, 22, 23}, {'N', 'D', 'S', kKeyEnter, 'E'}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Emulator run;
    start(c.belt);
    for (int key : c.keys) run.host.key(key);
    ASSERT_TRUE(run.call(edit_now));
    const std::string file = folder.read(kName);
    // Without this the comparison below could succeed on the tiles still in memory from the
    // editor.
    g_tile_anf.fill(0);
    int loaded = 0;
    ASSERT_TRUE(run.call([&] { loaded = loadfile(kName); }));
    EXPECT_EQ(loaded, 1);
    EXPECT_EQ(tile_count(), c.count);
    EXPECT_EQ(tile_set_bytes(), file.substr(0, kTileSetBytes));
  }
}

// Typing replaces the offered name, and the save adds .TIL to OTHER. The current file name and the
// name field on the screen must both follow.
TEST_F(Editor, SaveUnderANewNameShowsItAtOnce) {
  start({20});
  e.host.keys({kKeyEnter, 'S'});
  e.host.text("OTHER");  // in place of the name offered
  e.host.keys({kKeyEnter, 'E'});
  ASSERT_TRUE(e.call(edit_now));
  EXPECT_EQ(std::string(g_filename.data()), "OTHER.TIL");
  EXPECT_TRUE(folder.exists("OTHER.TIL"));
  EXPECT_EQ(e.text(17, 12, 9), "OTHER.TIL");
}

TEST_F(Editor, LowerCaseLettersActAsCapitals) {
  std::string pages[2], sets[2];
  for (int lower = 0; lower < 2; ++lower) {
    Emulator run;
    start({20, 21, 22});
    // Belt tile 1 is inserted at slot 0 and twice at slot 1, giving 1, 1, 1, 20, 21, 22. P returns
    // to slot 0, D removes one tile, and two N leave the highlight on slot 2.
    for (char key : std::string("INIIPDNN")) run.host.key(lower ? key - 'A' + 'a' : key);
    ASSERT_TRUE(run.call_until_waiting(edit_now));
    pages[lower] = run.page0();
    sets[lower] = tile_set_bytes();
  }
  EXPECT_EQ(pages[1], pages[0]);
  EXPECT_EQ(sets[1], sets[0]);
  // What the capitals did: three inserts of belt tile 1 before 20, then the first deleted.
  set_from_belt({1, 1, 20, 21, 22});
  EXPECT_EQ(sets[0], tile_set_bytes());

  // The keys that leave the editor's screen.
  {
    Emulator run;
    start({20});
    run.host.key('v');
    ASSERT_TRUE(run.call_until_waiting(edit_now));
    EXPECT_EQ(run.text(21, 9, 6), " View ");
  }
  {
    Emulator run;
    start({20});
    run.host.key('s');
    ASSERT_TRUE(run.call_until_waiting(edit_now));
    EXPECT_EQ(run.text(34, 12, 13), "Save tiles as");
  }
  {
    Emulator run;
    start({20});
    run.host.key('e');
    ASSERT_TRUE(run.call(edit_now));
  }
}

// The O answers the message about the empty set, so just the help window is open when the machine
// waits: one saved window, not two. With tiles present, C leaves the viewer and Esc the help.
TEST_F(Editor, ViewAndHelpReturnToTheEditor) {
  start({});
  e.host.keys({'V', 'O', kKeyF1});
  ASSERT_TRUE(e.call_until_waiting(edit_now));
  // The empty set gets no viewer, only the message; then the help of the editor.
  EXPECT_EQ(e.ch(5, 2), 0xC9);
  EXPECT_NE(e.row(4).find("How to edit tiles"), std::string::npos);
  EXPECT_EQ(saved_windows(), 1);

  Emulator run;
  start({20, 21});
  // Taken before the editor starts, so it also shows that entering the editor and returning from
  // viewer and help leave the screen as the edit menu had it.
  const std::string screen = run.page0();
  run.host.keys({'V', 'C', kKeyF1, kKeyEsc});
  ASSERT_TRUE(run.call_until_waiting(edit_now));
  EXPECT_EQ(run.page0(), screen);
  EXPECT_EQ(saved_windows(), 0);
}

TEST_F(Editor, EndingPutsTheHighlightBackOnSlotZeroAndShowsTheName) {
  for (int key : {int{'E'}, int{kKeyEsc}}) {
    SCOPED_TRACE(key);
    Emulator run;
    start({20, 21});
    // Something else in the name field, to see it written again.
    for (int x = 17; x <= 28; ++x) run.machine.page(0)[(11 * 80 + x - 1) * 2] = 'X';
    run.host.keys({'N', 'N', 'N', 'N', 'N', key});
    ASSERT_TRUE(run.call(edit_now));
    EXPECT_EQ(highlight(run), 0);
    EXPECT_EQ(run.text(17, 12, 8), "MINE.TIL");
    EXPECT_EQ(run.attr(17, 12), 113);
    EXPECT_TRUE(slots_drawn(run));
  }
}

// With an empty g_filename the editor must show its message and return, even though g_tile_anf
// still holds two tiles. The second Enter has to be left in the queue, where taste() finds it.
TEST_F(Editor, WithoutACurrentFileOnlyTheMessageComes) {
  start({20, 21});
  g_filename.fill('\0');
  const std::string screen = e.page0(), set = tile_set_bytes();
  // The first Enter answers the message; the second is the caller's again
  // (the editor would have inserted a tile with it).
  e.host.keys({kKeyEnter, kKeyEnter});
  int after = 0;
  ASSERT_TRUE(e.call([&] {
    edit_now();
    after = taste();
  }));
  EXPECT_EQ(after, kKeyEnter);
  EXPECT_EQ(e.page0(), screen);
  EXPECT_EQ(tile_set_bytes(), set);

  Emulator shown;
  // The new machine has a screen of its own, so it is drawn again. start() cannot be used for this
  // because it would set a file name.
  show_editor_screen();
  ASSERT_TRUE(shown.call_until_waiting(edit_now));
  EXPECT_EQ(shown.text(27, 11, 27), "There are no current tiles.");
}

TEST_F(Editor, ADamagedCountStaysInsideTheTwelveSlots) {
  // A count far above twelve: the set is full.
  {
    Emulator run;
    start({10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21});
    // Low byte first, this is 0x012C = 300. The insert treats the set as full and leaves 1, 10, 11
    // and so on up to 20; D on slot 2 then removes 11, so slot 2 holds 12 and the count is 11.
    g_tile_anf[0] = 0x2C;
    g_tile_anf[1] = 0x01;
    run.host.keys({kKeyEnter, 'N', 'N', 'D'});
    ASSERT_TRUE(run.call_until_waiting(edit_now));
    EXPECT_EQ(tile_count(), 11);
    EXPECT_EQ(std::memcmp(tile_slot(0), belt_tile(1), kTileBytes), 0);
    EXPECT_EQ(std::memcmp(tile_slot(2), belt_tile(12), kTileBytes), 0);
    EXPECT_EQ(tile_word(tile_slot(11)), 0);
    EXPECT_TRUE(slots_drawn(run));
  }
  // A count of 0 over a tile: deleting it cannot reach a slot before the first.
  {
    Emulator run;
    start({10});
    // The tile stays in slot 0 while the count denies it. Deleting must go by the count and leave
    // every byte alone; a count reduced below 0 would wrap to a huge number.
    g_tile_anf[0] = 0;
    const std::string before = tile_set_bytes();
    run.host.keys({'D', kKeyDel});
    ASSERT_TRUE(run.call_until_waiting(edit_now));
    EXPECT_EQ(tile_set_bytes(), before);
  }
}

}  // namespace
}  // namespace fw
