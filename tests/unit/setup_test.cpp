// SPDX-License-Identifier: GPL-2.0-or-later
// The setup dialog: its picture, the bar, stepping the three values, the
// ways out, help, and the dialog reached from the main menu.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "platform/cp437.h"
#include "shell/shell.h"
#include "support/emulator.h"
#include "support/game_folder.h"
#include "ui/console.h"
#include "ui/key.h"
#include "ui/scree.h"

namespace fw {
namespace {

using test::Emulator;
using test::GameFolder;
using Setup3 = std::array<uint8_t, 3>;

// Character 251 of code page 437, the tick drawn in column 45 while sound is on. With sound off
// the same cell holds a blank.
constexpr uint8_t kCheckMark = 251;
// Screen rows of the dialog's five items, counted from 1. They are consecutive, so the tests use
// differences as numbers of Down presses: kDone - kWidth is 3.
constexpr int kWidth = 10, kHandicap = 11, kSound = 12, kDone = 13, kCancel = 14;

// g_stp is shared with the other tests, which expect the defaults in it.
class SetupDialog : public ::testing::Test {
 protected:
  // GoogleTest destroys the fixture after each test, also when an ASSERT ended the body early, so
  // the defaults come back in any case. The order is width, handicap, sound. Within one test
  // nothing resets g_stp between emulators, which is why the helpers below set it themselves.
  ~SetupDialog() override { g_stp = {10, 0, 1}; }
};

// A screen full of letters in changing colours, so that any cell the dialog
// should have left alone, or put back, shows.
void fill_screen(Emulator& e) {
  // 80 columns by 25 rows make 2000 cells, each a character byte followed by an attribute byte.
  // The attributes run from 0x17 to 0x1B, so none equals a colour checked below for the bar (31),
  // the window (110), the shadow (8) or the panel field (113).
  for (int i = 0; i < 2000; ++i) {
    e.machine.page(0)[i * 2] = static_cast<uint8_t>('a' + i % 26);
    e.machine.page(0)[i * 2 + 1] = static_cast<uint8_t>(0x17 + i % 5);
  }
}

// Opens the dialog on start, types keys and leaves it waiting for more.
void open_dialog(Emulator& e, Setup3 start, const std::vector<int>& keys) {
  // The pattern and g_stp have to be in place before chsetup() runs, because it draws over the one
  // and starts from the other.
  fill_screen(e);
  g_stp = start;
  for (int k : keys) e.host.key(k);
  // A failing ASSERT leaves this helper only and the calling test goes on, so its later checks may
  // fail as well.
  ASSERT_TRUE(e.call_until_waiting([] { chsetup(); }));
  // A key left over would mean that the dialog stopped reading before the point the test wants to
  // look at.
  EXPECT_EQ(e.host.keys_left(), 0u);
}

// Opens the dialog on start and types keys that end it.
void run_dialog(Emulator& e, Setup3 start, const std::vector<int>& keys) {
  fill_screen(e);
  g_stp = start;
  for (int k : keys) e.host.key(k);
  // Unlike open_dialog, this needs chsetup() to return. If the keys do not end the dialog, the
  // failure shows here.
  ASSERT_TRUE(e.call([] { chsetup(); }));
  // Catches a dialog that ended too early: keys typed after the one that closed it would still be
  // waiting.
  EXPECT_EQ(e.host.keys_left(), 0u);
}

// The row that carries the bar, or 0 when there is none or more than one.
int bar_row(Emulator& e) {
  // A row counts only if all ten cells of columns 33 to 42 have attribute 31. A partly coloured
  // row gives 0 just as two full bars do, so remains of an old bar make the comparison with an
  // expected row fail.
  int found = 0;
  for (int y = kWidth; y <= kCancel; ++y) {
    int bar_cells = 0;
    for (int x = 33; x <= 42; ++x) bar_cells += e.attr(x, y) == 31 ? 1 : 0;
    if (bar_cells == 10) {
      if (found != 0) return 0;
      found = y;
    } else if (bar_cells != 0) {
      return 0;
    }
  }
  return found;
}

// For n = 0 the list is empty, which is what the tests need for the Width row, where the bar
// starts.
std::vector<int> downs(int n) { return std::vector<int>(static_cast<size_t>(n), kKeyDown); }

// Joins two key lists. The left one is taken by value, so a list such as to_sound can be used
// again in later runs.
std::vector<int> operator+(std::vector<int> a, const std::vector<int>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::string page_of(Emulator& e) { return e.page0(); }

// A value as "%2d" shows it.
std::string two_places(int value) { return (value < 10 ? " " : "") + std::to_string(value); }

// A row of the window's inside (columns 26 to 54): blanks with texts at
// the given columns.
std::string inside(std::initializer_list<std::pair<int, std::string>> texts) {
  // Column 26 is offset 0, so a value at column 44 starts at offset 18. Texts must end by column
  // 54: replace() would lengthen the string beyond 29 characters, and the comparison with 29
  // screen cells could not match.
  std::string out(29, ' ');
  for (const auto& [x, text] : texts) out.replace(static_cast<size_t>(x - 26), text.size(), text);
  return out;
}

TEST_F(SetupDialog, ShowsFrameHintItemsValuesAndTheBarOnWidth) {
  struct Case {
    Setup3 stp;
    const char* width;
    const char* handicap;
    uint8_t mark;
  };
  // The three setups cover one-digit and two-digit numbers in both fields, and sound on and off. A
  // one-digit number is expected with a leading blank, so that its digit stands in column 45.
  for (const Case& c : {Case{{10, 0, 1}, "10", " 0", kCheckMark}, Case{{5, 14, 0}, " 5", "14", ' '},
                        Case{{14, 4, 1}, "14", " 4", kCheckMark}}) {
    SCOPED_TRACE(::testing::PrintToString(c.stp));
    Emulator e;
    open_dialog(e, c.stp, {});
    // Code page 437 box characters: double-line corners at columns 25 and 55, rows 8 and 18. The
    // single line in row 16, with its joints 0xC7 and 0xB6, divides the items from the key hint.
    EXPECT_EQ(e.ch(25, 8), 0xC9);
    EXPECT_EQ(e.ch(55, 8), 0xBB);
    EXPECT_EQ(e.ch(25, 18), 0xC8);
    EXPECT_EQ(e.ch(55, 18), 0xBC);
    EXPECT_EQ(e.ch(25, 16), 0xC7);
    EXPECT_EQ(e.ch(40, 16), 0xC4);
    EXPECT_EQ(e.ch(55, 16), 0xB6);
    EXPECT_EQ(e.text(37, 8, 7), " Setup ");
    EXPECT_EQ(e.text(27, 17, 27), "Use cursor-keys, ENTER, ESC");
    // The shadow lies two columns to the right of the frame and one row below it, in dark grey on
    // black (8).
    EXPECT_EQ(e.attr(56, 9), 8);  // shadow
    EXPECT_EQ(e.attr(57, 18), 8);
    EXPECT_EQ(e.attr(27, 19), 8);
    // The letter fill_screen put there: row 8, column 24 is cell 7 * 80 + 23 = 583, and 583 % 26
    // is 11, an 'l'.
    EXPECT_EQ(e.ch(24, 8), 'a' + (7 * 80 + 23) % 26);  // outside untouched

    EXPECT_EQ(e.text(26, 10, 29), inside({{37, "Width"}, {44, c.width}}));
    EXPECT_EQ(e.text(26, 11, 29), inside({{34, "Handicap"}, {44, c.handicap}}));
    EXPECT_EQ(e.text(26, 12, 29), inside({{37, "Sound"}, {45, std::string(1, static_cast<char>(c.mark))}}));
    EXPECT_EQ(e.text(26, 13, 29), inside({{38, "Done"}}));
    EXPECT_EQ(e.text(26, 14, 29), inside({{36, "Cancel"}}));
    EXPECT_EQ(e.text(26, 15, 29), inside({}));

    for (int y = 8; y <= 18; ++y) {
      for (int x = 25; x <= 55; ++x) {
        // The bar (31, white on blue) covers columns 33 to 42 of the Width row. Everything else in
        // the window, frame and values included, is 110, yellow on brown.
        const int expected = y == 10 && x >= 33 && x <= 42 ? 31 : 110;
        EXPECT_EQ(e.attr(x, y), expected) << x << "," << y;
      }
    }
    EXPECT_EQ(saved_windows(), 1);
  }
}

TEST_F(SetupDialog, KeysTypedAheadAreThrownAway) {
  Emulator e;
  // These two go into the emulated keyboard before chsetup() starts, each as character and scan
  // code.
  e.machine.keyboard().push({27, 1});     // Esc
  e.machine.keyboard().push({13, 0x1C});  // Enter
  open_dialog(e, {10, 0, 1}, {});
  // Both keys would show if they got through: Esc would have closed the dialog, and Enter on the
  // Width row would have made the 10 an 11.
  EXPECT_EQ(e.text(44, 10, 2), "10");
  EXPECT_EQ(bar_row(e), kWidth);
}

TEST_F(SetupDialog, UpAndDownMoveTheBarAndWrapAround) {
  struct Case {
    std::vector<int> keys;
    int row;
  };
  // '2' and '8' work like Down and Up. With five rows the bar is back where it began after five
  // steps, so six times '2' from Width ends on Handicap, and '8', '2', '2' goes over Cancel and
  // Width to Handicap.
  const Case cases[] = {
      {{kKeyDown}, kHandicap},
      {{'2'}, kHandicap},
      {{kKeyUp}, kCancel},  // from Width to Cancel
      {{'8'}, kCancel},
      {{kKeyUp, kKeyUp}, kDone},
      {{kKeyDown, kKeyDown, kKeyDown, kKeyDown}, kCancel},
      {{kKeyDown, kKeyDown, kKeyDown, kKeyDown, kKeyDown}, kWidth},  // from Cancel to Width
      {{'2', '2', '2', '2', '2', '2'}, kHandicap},
      {{kKeyDown, kKeyUp}, kWidth},
      {{'8', '2', '2'}, kHandicap},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.keys));
    Emulator e;
    open_dialog(e, {10, 0, 1}, c.keys);
    EXPECT_EQ(bar_row(e), c.row);
    for (int y = kWidth; y <= kCancel; ++y) {
      if (y == c.row) continue;
      // Looks one column to the left of the bar and several to the right too, so that a bar not
      // fully wiped from the row it left is noticed.
      for (int x = 32; x <= 46; ++x) EXPECT_EQ(e.attr(x, y), 110) << x << "," << y;
    }
    EXPECT_EQ(e.attr(32, c.row), 110);
    EXPECT_EQ(e.attr(43, c.row), 110);
    EXPECT_EQ(e.text(44, 10, 2), "10");  // moving changes nothing
    EXPECT_EQ(e.text(44, 11, 2), " 0");
    EXPECT_EQ(e.ch(45, 12), kCheckMark);
  }
}

// One key on one row: what the dialog shows at once, and what "Done" then
// puts into the setup.
TEST_F(SetupDialog, EnterLeftAndRightStepTheValueOfTheSelectedRow) {
  struct Case {
    int row;
    Setup3 start;
    int key;
    Setup3 result;
  };
  // Width runs from 5 to 14 and wraps at both ends. Handicap has 0 and then 4 to 14, so Right on 0
  // gives 4 and Left on 4 gives 0; 1 to 3 do not occur. Sound has two states, so Left, Right and
  // Enter each switch it over.
  const Case cases[] = {
      {kWidth, {10, 0, 1}, kKeyRight, {11, 0, 1}},
      {kWidth, {10, 0, 1}, '6', {11, 0, 1}},
      {kWidth, {10, 0, 1}, kKeyEnter, {11, 0, 1}},
      {kWidth, {10, 0, 1}, kKeyLeft, {9, 0, 1}},
      {kWidth, {10, 0, 1}, '4', {9, 0, 1}},
      {kWidth, {5, 0, 1}, kKeyLeft, {14, 0, 1}},
      {kWidth, {5, 0, 1}, '4', {14, 0, 1}},
      {kWidth, {6, 0, 1}, kKeyLeft, {5, 0, 1}},
      {kWidth, {14, 0, 1}, kKeyRight, {5, 0, 1}},
      {kWidth, {14, 0, 1}, kKeyEnter, {5, 0, 1}},
      {kWidth, {13, 0, 1}, '6', {14, 0, 1}},
      {kHandicap, {10, 0, 1}, kKeyRight, {10, 4, 1}},
      {kHandicap, {10, 0, 1}, kKeyEnter, {10, 4, 1}},
      {kHandicap, {10, 4, 1}, kKeyLeft, {10, 0, 1}},
      {kHandicap, {10, 0, 1}, kKeyLeft, {10, 14, 1}},
      {kHandicap, {10, 0, 1}, '4', {10, 14, 1}},
      {kHandicap, {10, 14, 1}, kKeyRight, {10, 0, 1}},
      {kHandicap, {10, 14, 1}, '6', {10, 0, 1}},
      {kHandicap, {10, 14, 1}, kKeyLeft, {10, 13, 1}},
      {kHandicap, {10, 4, 1}, kKeyEnter, {10, 5, 1}},
      {kHandicap, {10, 9, 1}, '4', {10, 8, 1}},
      {kSound, {10, 0, 1}, kKeyEnter, {10, 0, 0}},
      {kSound, {10, 0, 0}, kKeyEnter, {10, 0, 1}},
      {kSound, {10, 0, 1}, kKeyLeft, {10, 0, 0}},
      {kSound, {10, 0, 0}, kKeyRight, {10, 0, 1}},
      {kSound, {10, 0, 0}, '4', {10, 0, 1}},
      {kSound, {10, 0, 1}, '6', {10, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("row " + std::to_string(c.row) + " from " + ::testing::PrintToString(c.start) + " key " +
                 std::to_string(c.key));
    // The bar starts on Width, so the way to a row is its distance from there: none for Width, two
    // Downs for Sound, then the key under test.
    const std::vector<int> keys = downs(c.row - kWidth) + std::vector<int>{c.key};

    Emulator shown;
    open_dialog(shown, c.start, keys);
    EXPECT_EQ(shown.text(44, 10, 2), two_places(c.result[0]));
    EXPECT_EQ(shown.text(44, 11, 2), two_places(c.result[1]));
    EXPECT_EQ(shown.ch(45, 12), c.result[2] != 0 ? kCheckMark : ' ');
    // The values stand to the right of the bar, which ends at column 42, so they keep the window's
    // colour even on the selected row.
    for (int y : {10, 11, 12}) EXPECT_EQ(shown.attr(44, y), 110) << y;
    EXPECT_EQ(shown.attr(45, 12), 110);
    EXPECT_EQ(shown.ch(46, 10), ' ');  // nothing written past the value
    EXPECT_EQ(shown.ch(46, 11), ' ');
    EXPECT_EQ(bar_row(shown), c.row);
    EXPECT_EQ(g_stp, c.start);  // only "Done" changes the setup

    Emulator done;
    // The same keys again, then on to Done. For Sound that is two Downs, the key, one more Down
    // and Enter.
    run_dialog(done, c.start, keys + downs(kDone - c.row) + std::vector<int>{kKeyEnter});
    EXPECT_EQ(g_stp, c.result);
  }
}

TEST_F(SetupDialog, WidthAndHandicapRunThroughAllTheirValuesInBothDirections) {
  // A whole round in each direction comes back to where it started: ten
  // widths, or twelve handicaps (none and 4 to 14).
  {
    Emulator e;
    std::vector<int> keys;
    // Ten steps to the right lead from 5 over 14 back to 5. On Handicap, twelve to the left go 0,
    // 14, 13 and so on down to 4, and then 0 again.
    for (int n = 0; n < 10; ++n) keys.push_back(kKeyRight);
    keys.push_back(kKeyDown);
    for (int n = 0; n < 12; ++n) keys.push_back(kKeyLeft);
    open_dialog(e, {5, 0, 1}, keys);
    EXPECT_EQ(e.text(44, 10, 2), " 5");  // a whole round
    EXPECT_EQ(e.text(44, 11, 2), " 0");
  }
  for (int n = 0; n <= 12; ++n) {
    SCOPED_TRACE(n);
    // The first step jumps from 0 to 4, hence 3 + n: n = 1 gives 4 and n = 11 gives 14. The
    // twelfth step wraps to 0.
    const int expected_handicap = n == 0 || n == 12 ? 0 : 3 + n;  // none, 4..14, none
    Emulator up;
    open_dialog(up, {10, 0, 1}, std::vector<int>{kKeyDown} + std::vector<int>(static_cast<size_t>(n), kKeyRight));
    EXPECT_EQ(up.text(44, 11, 2), two_places(expected_handicap));
    Emulator down;
    open_dialog(down, {10, 0, 1}, std::vector<int>{kKeyDown} + std::vector<int>(static_cast<size_t>(n), kKeyLeft));
    // Going left, the first step wraps to 14, hence 15 - n: n = 1 gives 14 and n = 11 gives 4.
    const int back = n == 0 || n == 12 ? 0 : 15 - n;  // none, 14..4, none
    EXPECT_EQ(down.text(44, 11, 2), two_places(back));
  }
  for (int n = 0; n <= 10; ++n) {
    SCOPED_TRACE(n);
    Emulator up;
    open_dialog(up, {5, 0, 1}, std::vector<int>(static_cast<size_t>(n), kKeyEnter));
    // Enter steps upwards like Right: nine presses reach 14, and the tenth is back at 5 because 10
    // % 10 is 0.
    const int width = 5 + n % 10;
    EXPECT_EQ(up.text(44, 10, 2), two_places(width));
  }
}

TEST_F(SetupDialog, ArrowsAndOtherKeysDoNothingWhereTheyHaveNoUse) {
  struct Case {
    int row;
    std::vector<int> keys;
  };
  // 'D' and 'C' are among the keys because Done and Cancel begin with them: the items have no
  // letter shortcuts here. The digits '5' and '0' show that just 2, 4, 6 and 8 stand for arrows.
  const Case cases[] = {
      {kDone, {kKeyLeft, kKeyRight, '4', '6'}},
      {kCancel, {kKeyLeft, kKeyRight, '4', '6'}},
      {kWidth, {'X', '5', ' ', kKeyTab, kKeyHome, kKeyPgDn, kKeyDel, kKeyShiftTab, 'D', 'C'}},
      {kSound, {'X', '0', kKeyBackspace, kKeyCentre, kKeyIns}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("row " + std::to_string(c.row) + " keys " + ::testing::PrintToString(c.keys));
    Emulator before;
    open_dialog(before, {12, 5, 0}, downs(c.row - kWidth));
    Emulator after;
    open_dialog(after, {12, 5, 0}, downs(c.row - kWidth) + c.keys);
    // Both runs start from the same pattern and setup and go to the same row, so the whole pages
    // can be compared, characters and colours, and not just the values.
    EXPECT_EQ(page_of(after), page_of(before));
    EXPECT_EQ(g_stp, (Setup3{12, 5, 0}));
  }
}

// Every way out closes the window and writes the width that g_stp then holds
// into the main screen's panel.
TEST_F(SetupDialog, DoneKeepsTheChangesEscAndCancelDropThem) {
  struct Case {
    const char* way;
    Setup3 start;
    std::vector<int> keys;
    Setup3 result;
    const char* field;
  };
  // "Done all three" step by step: Right makes 10 an 11, Down, Left wraps the handicap from 0 to
  // 14, Down, Enter turns sound off, Down, Enter on Done. The expected field is the number with
  // one blank after it, which wipes the second digit when 12 becomes 9.
  const Case cases[] = {
      {"Done 12 to 9", {12, 0, 1}, {kKeyLeft, kKeyLeft, kKeyLeft, kKeyDown, kKeyDown, kKeyDown, kKeyEnter},
       {9, 0, 1}, "9 "},
      {"Done all three",
       {10, 0, 1},
       {kKeyRight, kKeyDown, kKeyLeft, kKeyDown, kKeyEnter, kKeyDown, kKeyEnter},
       {11, 14, 0},
       "11 "},
      {"Done unchanged", {7, 6, 0}, {kKeyUp, kKeyUp, kKeyEnter}, {7, 6, 0}, "7 "},
      {"Esc after 10 to 7", {10, 0, 1}, {kKeyLeft, kKeyLeft, kKeyLeft, kKeyEsc}, {10, 0, 1}, "10 "},
      {"Esc at once", {14, 4, 0}, {kKeyEsc}, {14, 4, 0}, "14 "},
      {"Esc on Done", {10, 0, 1}, {kKeyRight, kKeyDown, kKeyRight, kKeyDown, kKeyDown, kKeyEsc}, {10, 0, 1}, "10 "},
      {"Cancel after all three",
       {10, 0, 1},
       {kKeyLeft, kKeyDown, kKeyRight, kKeyDown, kKeyEnter, kKeyDown, kKeyDown, kKeyEnter},
       {10, 0, 1},
       "10 "},
      {"Cancel by Up", {5, 0, 0}, {kKeyUp, kKeyEnter}, {5, 0, 0}, "5 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.way);
    Emulator e;
    fill_screen(e);
    // run_dialog fills the screen again, but with the same pattern, so this copy still holds for
    // the comparison after the dialog.
    const std::string before = page_of(e);
    run_dialog(e, c.start, c.keys);
    EXPECT_EQ(g_stp, c.result);

    const std::string field = c.field;
    const int field_length = static_cast<int>(field.size());
    EXPECT_EQ(e.text(75, 6, field_length), field);
    for (int i = 0; i < field_length; ++i) EXPECT_EQ(e.attr(75 + i, 6), 113) << i;
    // The window is gone and nothing but the field was written.
    const std::string after = page_of(e);
    for (int cell = 0; cell < 2000; ++cell) {
      const int x = cell % 80 + 1, y = cell / 80 + 1;
      if (y == 6 && x >= 75 && x < 75 + field_length) continue;
      // ASSERT rather than EXPECT, so that a window left standing reports its first wrong cell and
      // not hundreds of them. Two bytes per cell compare character and colour together.
      ASSERT_EQ(after.substr(static_cast<size_t>(cell) * 2, 2), before.substr(static_cast<size_t>(cell) * 2, 2))
          << x << "," << y;
    }
    EXPECT_EQ(saved_windows(), 0);
    // The console is left on the whole screen, just past the field.
    EXPECT_EQ(wherex(), 75 + field_length);
    EXPECT_EQ(wherey(), 6);
  }
}

TEST_F(SetupDialog, F1ShowsTheHelpAndTheDialogGoesOnAsItWas) {
  const std::vector<int> to_sound = {kKeyDown, kKeyRight, kKeyDown};  // handicap 4, bar on Sound

  Emulator helped;
  open_dialog(helped, {10, 0, 1}, to_sound + std::vector<int>{kKeyF1});
  EXPECT_EQ(helped.ch(4, 1), 0xC9);
  EXPECT_EQ(helped.ch(77, 24), 0xBC);
  EXPECT_EQ(helped.text(38, 1, 6), " Help ");
  // The conversion makes each dot one byte where UTF-8 has three. Only then is size() the number
  // of screen cells to read.
  const std::string first_line = pc::cp437_from_utf8("                         ∙ Change setup ∙");
  EXPECT_EQ(helped.text(7, 3, static_cast<int>(first_line.size())), first_line);
  // The dialog's window and the help window on top of it.
  EXPECT_EQ(saved_windows(), 2);

  Emulator plain;
  open_dialog(plain, {10, 0, 1}, to_sound);
  Emulator back;
  open_dialog(back, {10, 0, 1}, to_sound + std::vector<int>{kKeyF1, kKeyEnter});
  EXPECT_EQ(page_of(back), page_of(plain));
  EXPECT_EQ(bar_row(back), kSound);
  EXPECT_EQ(saved_windows(), 1);

  // Keys go on working after help, and write where they should.
  Emulator more;
  // F1 and Enter open and close the help. The next Enter reaches the dialog and turns sound off,
  // Up goes to Handicap, and Right makes 4 a 5.
  open_dialog(more, {10, 0, 1}, to_sound + std::vector<int>{kKeyF1, kKeyEnter, kKeyEnter, kKeyUp, kKeyRight});
  EXPECT_EQ(more.ch(45, 12), ' ');
  EXPECT_EQ(more.attr(45, 12), 110);
  EXPECT_EQ(more.text(44, 11, 2), " 5");
  EXPECT_EQ(bar_row(more), kHandicap);

  Emulator done;
  run_dialog(done, {10, 0, 1},
             to_sound + std::vector<int>{kKeyF1, kKeyEsc, kKeyEnter, kKeyDown, kKeyF1, kKeyEnter, kKeyEnter});
  EXPECT_EQ(g_stp, (Setup3{10, 4, 0}));
  EXPECT_EQ(done.text(75, 6, 3), "10 ");
}

// --- reached from the main menu ---------------------------------------------

class SetupFromMainMenu : public SetupDialog {
 protected:
  // Runs before the test body, so the data files are there when the first emulator starts the
  // program.
  SetupFromMainMenu() { folder.install(); }
  GameFolder folder;
};

TEST_F(SetupFromMainMenu, OpensOverTheMainMenuAndTheMenuGoesOnAfterwards) {
  Emulator menu;
  menu.host.key(kKeyEnter);
  ASSERT_TRUE(menu.run_until_waiting());
  // Not const, because two bytes of it are changed below to get the screen expected after the
  // dialog.
  std::string menu_screen = menu.page0();

  Emulator open;
  open.host.keys({kKeyEnter, 'C'});
  ASSERT_TRUE(open.run_until_waiting());
  EXPECT_EQ(open.text(37, 8, 7), " Setup ");
  EXPECT_EQ(open.text(35, 7, 11), " Main menu ");  // the menu's window stays behind
  EXPECT_EQ(open.text(44, 10, 2), "10");
  EXPECT_EQ(bar_row(open), kWidth);
  EXPECT_EQ(saved_windows(), 2);

  // After Esc the menu is back as it was, but for the rewritten width field.
  const size_t blank = ((6 - 1) * 80 + 77 - 1) * 2;
  menu_screen[blank] = ' ';
  menu_screen[blank + 1] = static_cast<char>(113);
  Emulator closed;
  closed.host.keys({kKeyEnter, 'C', kKeyRight, kKeyEsc});
  ASSERT_TRUE(closed.run_until_waiting());
  EXPECT_EQ(closed.page0(), menu_screen);
  EXPECT_EQ(saved_windows(), 1);
  EXPECT_EQ(g_stp, (Setup3{10, 0, 1}));

  Emulator goes_on;
  // 'A' after the Esc opens About, which shows that the menu reads keys again.
  goes_on.host.keys({kKeyEnter, 'C', kKeyEsc, 'A'});
  ASSERT_TRUE(goes_on.run_until_waiting());
  EXPECT_EQ(goes_on.text(28, 10, 19), "Program  : FALLWERK");
  EXPECT_EQ(saved_windows(), 2);
}

TEST_F(SetupFromMainMenu, ANewSetupShowsInThePanelAndIsSavedAtTheExit) {
  const std::vector<int> change = {kKeyEnter, 'C',      kKeyRight, kKeyRight, kKeyDown, kKeyRight,
                                   kKeyDown,  kKeyEnter, kKeyDown,  kKeyEnter};  // 12, 4, off; Done
  Emulator shown;
  for (int k : change) shown.host.key(k);
  ASSERT_TRUE(shown.run_until_waiting());
  EXPECT_EQ(shown.text(75, 6, 3), "12 ");
  EXPECT_EQ(shown.text(35, 9, 10), "Start game");
  EXPECT_EQ(shown.attr(40, 9), 0x4F);  // the menu's bar, ready for the next choice
  EXPECT_EQ(saved_windows(), 1);

  Emulator quit;
  // The same changes, then Quit and OK. The file must hold the new values and still name TEST.TIL,
  // which the dialog does not deal with.
  for (int k : change) quit.host.key(k);
  quit.host.keys({'Q', kKeyEnter});
  EXPECT_EQ(quit.run_program(), 0);
  EXPECT_EQ(folder.read("FALLWERK.STP"), GameFolder::setup_file(12, 4, 0, "TEST.TIL"));
}

}  // namespace
}  // namespace fw
