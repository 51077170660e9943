// SPDX-License-Identifier: GPL-2.0-or-later
// The file picker: its window and list box, every move of the bar on short
// and full pages, paging, the name it hands back, help by title, type-ahead,
// the message when there is no tile file, disk errors at a search start, and
// rtrim.
#include "files/picker.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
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

using pc::dos::inject_failure;
using pc::dos::Op;
using test::Emulator;
using test::GameFolder;

constexpr int kBar = 11;
constexpr int kList = 112;

std::string name_of(int i) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "F%03d.TIL", i);
  return buf;
}

void make_files(GameFolder& folder, int count) {
  for (int i = 0; i < count; ++i) folder.write(name_of(i), "x");
}

struct Place {
  int spalte, zeile;
  bool operator==(const Place&) const = default;
};

// Where name i of the directory stands on its page.
Place place_of(int i) { return {7 + 14 * (i % 50 / 10), 7 + i % 10}; }
int index_on_page(Place p) { return (p.spalte - 7) / 14 * 10 + (p.zeile - 7); }

bool on_screen(Emulator& e, const std::string& text) {
  for (int y = 1; y <= 25; ++y)
    if (e.row(y).find(text) != std::string::npos) return true;
  return false;
}

// The list box shows exactly one bar, over 14 cells from the cell left of
// the name at p; everything else in it is in the list's colour.
void expect_bar_at(Emulator& e, Place p) {
  for (int y = 6; y <= 17; ++y)
    for (int x = 5; x <= 76; ++x) {
      const bool bar = y == p.zeile && x >= p.spalte - 1 && x <= p.spalte + 12;
      ASSERT_EQ(e.attr(x, y), bar ? kBar : kList)
          << "cell " << x << "," << y << ", bar expected at " << p.spalte << "," << p.zeile;
    }
}

void expect_no_bar(Emulator& e) {
  for (int y = 6; y <= 17; ++y)
    for (int x = 5; x <= 76; ++x) ASSERT_EQ(e.attr(x, y), kList) << "cell " << x << "," << y;
}

// Runs the picker to its end.
int run_picker(Emulator& e, char* datei, const char* kopf = "Load") {
  int result = -1;
  EXPECT_TRUE(e.call([&] { result = file_suchen(datei, kopf); }));
  return result;
}

// Runs the picker until it waits for a key the script does not have.
void open_picker(Emulator& e, const char* kopf = "Load") {
  char datei[13] = {};
  EXPECT_TRUE(e.call_until_waiting([&] { file_suchen(datei, kopf); }));
}

// The name Enter chooses after keys, in a fresh run of the picker.
std::string chosen_after(const std::vector<int>& keys) {
  Emulator run;
  for (int k : keys) run.host.key(k);
  run.host.key(kKeyEnter);
  char chosen[13] = {};
  EXPECT_EQ(run_picker(run, chosen), 1);
  return chosen;
}

class Picker : public ::testing::Test {
 protected:
  Picker() {
    pc::dos::harderr(handler);
    g_d = 'C';
  }
  int pick(const char* kopf = "Load") { return run_picker(e, datei, kopf); }

  GameFolder folder;
  Emulator e;
  char datei[13] = {};
};

TEST_F(Picker, TheWindowListsTheNamesColumnByColumnWithTheBarOnTheFirst) {
  make_files(folder, 50);
  open_picker(e);
  EXPECT_EQ(saved_windows(), 1);
  EXPECT_EQ(e.ch(4, 5), 0xC9);
  EXPECT_EQ(e.ch(77, 5), 0xBB);
  EXPECT_EQ(e.ch(4, 20), 0xC8);
  EXPECT_EQ(e.ch(77, 20), 0xBC);
  EXPECT_EQ(e.ch(4, 18), 0xC7);  // the separator above the hint
  EXPECT_EQ(e.attr(78, 10), 8);  // shadow
  EXPECT_EQ(e.text(38, 5, 6), " Load ");
  EXPECT_EQ(e.text(18, 19, 45), "Use cursor-keys, PGDN, PGUP, HOME, ENTER, ESC");
  EXPECT_EQ(e.attr(18, 19), kList);
  for (int i = 0; i < 50; ++i) {
    const Place p = place_of(i);
    EXPECT_EQ(e.text(p.spalte - 1, p.zeile, 14), " " + name_of(i) + "     ") << i;
  }
  expect_bar_at(e, {7, 7});

  // A short page leaves the rest of the box empty.
  GameFolder few;
  few.write("ABCDEFGH.TIL", "x");
  few.write("B.TIL", "x");
  Emulator run;
  open_picker(run, "Rename");
  EXPECT_EQ(run.text(37, 5, 8), " Rename ");
  EXPECT_EQ(run.text(7, 7, 12), "ABCDEFGH.TIL");
  EXPECT_EQ(run.text(7, 8, 12), "B.TIL       ");
  EXPECT_EQ(run.text(5, 9, 72), std::string(72, ' '));
  EXPECT_EQ(run.text(21, 7, 12), std::string(12, ' '));
}

TEST_F(Picker, OnlyRegularTileFilesInDosFormAreListedInCapitals) {
  folder.write("B.TIL", "x");
  folder.write("A.TIL", "x");
  folder.write("NOTES.TXT", "x");
  folder.write("lower.til", "x");
  folder.write("TOOLONGNAME.TIL", "x");
  std::filesystem::create_directory("DIR.TIL");
  open_picker(e);
  std::filesystem::remove("DIR.TIL");
  EXPECT_EQ(e.text(7, 7, 10), "A.TIL     ");
  EXPECT_EQ(e.text(7, 8, 10), "B.TIL     ");
  EXPECT_EQ(e.text(7, 9, 10), "LOWER.TIL ");
  EXPECT_EQ(e.text(7, 10, 12), std::string(12, ' '));
}

// Start place (reached by Right from the first name, then Down), key, end
// place; checked by the bar on the screen and by the name Enter returns.
struct Move {
  int count;
  Place from;
  int key;
  Place to;
};

std::vector<int> path_to(Place p) {
  std::vector<int> keys;
  for (int x = 7; x < p.spalte; x += 14) keys.push_back(kKeyRight);
  for (int y = 7; y < p.zeile; ++y) keys.push_back(kKeyDown);
  return keys;
}

TEST(PickerMoves, EveryMoveWithItsGuardsAndWraps) {
  const Move moves[] = {
      // One name: no arrow moves the bar.
      {1, {7, 7}, kKeyDown, {7, 7}},
      {1, {7, 7}, kKeyUp, {7, 7}},
      {1, {7, 7}, kKeyRight, {7, 7}},
      {1, {7, 7}, kKeyLeft, {7, 7}},
      {1, {7, 7}, '2', {7, 7}},
      {1, {7, 7}, '6', {7, 7}},
      // Two names in one column: up and down wrap, sideways nothing.
      {2, {7, 7}, kKeyDown, {7, 8}},
      {2, {7, 8}, kKeyDown, {7, 7}},
      {2, {7, 7}, kKeyUp, {7, 8}},
      {2, {7, 8}, kKeyRight, {7, 8}},
      {2, {7, 7}, kKeyLeft, {7, 7}},
      // Eleven: a full column and one name in the second.
      {11, {7, 7}, kKeyRight, {21, 7}},
      {11, {7, 7}, kKeyLeft, {21, 7}},
      {11, {21, 7}, kKeyRight, {7, 7}},
      {11, {21, 7}, kKeyLeft, {7, 7}},
      {11, {7, 8}, kKeyRight, {7, 8}},
      {11, {7, 12}, kKeyLeft, {7, 12}},
      {11, {7, 16}, '6', {7, 16}},
      {11, {7, 16}, '4', {7, 16}},
      {11, {21, 7}, kKeyDown, {21, 7}},
      {11, {21, 7}, kKeyUp, {21, 7}},
      {11, {21, 7}, '2', {21, 7}},
      {11, {21, 7}, '8', {21, 7}},
      {11, {7, 16}, kKeyDown, {7, 7}},
      {11, {7, 7}, kKeyUp, {7, 16}},
      {11, {7, 9}, kKeyDown, {7, 10}},
      {11, {7, 9}, kKeyUp, {7, 8}},
      {11, {7, 9}, '2', {7, 10}},
      {11, {7, 9}, '8', {7, 8}},
      // Twelve: the short second column is walked like the others.
      {12, {21, 8}, kKeyDown, {21, 7}},
      {12, {21, 7}, kKeyUp, {21, 8}},
      {12, {7, 9}, kKeyRight, {7, 9}},
      // Twenty-one: a third column with one name.
      {21, {7, 12}, kKeyLeft, {21, 12}},
      {21, {21, 12}, kKeyRight, {7, 12}},
      {21, {7, 12}, kKeyRight, {21, 12}},
      {21, {35, 7}, kKeyDown, {35, 7}},
      {21, {35, 7}, kKeyUp, {35, 7}},
      {21, {35, 7}, kKeyRight, {7, 7}},
      // Twenty-five: columns 7 and 21 full, column 35 rows 7 to 11.
      {25, {21, 14}, kKeyRight, {7, 14}},
      {25, {7, 14}, kKeyLeft, {21, 14}},
      {25, {35, 7}, kKeyUp, {35, 11}},
      {25, {35, 11}, kKeyDown, {35, 7}},
      {25, {35, 8}, kKeyDown, {35, 9}},
      {25, {21, 11}, kKeyRight, {35, 11}},
      {25, {7, 11}, kKeyLeft, {35, 11}},
      {25, {35, 9}, kKeyRight, {7, 9}},
      {25, {35, 9}, kKeyLeft, {21, 9}},
      {25, {21, 16}, kKeyDown, {21, 7}},
      {25, {21, 7}, kKeyUp, {21, 16}},
      {25, {7, 7}, kKeyUp, {7, 16}},
      // Fifty: a full page.
      {50, {63, 16}, kKeyDown, {63, 7}},
      {50, {63, 7}, kKeyUp, {63, 16}},
      {50, {63, 12}, kKeyRight, {7, 12}},
      {50, {7, 12}, kKeyLeft, {63, 12}},
      {50, {35, 10}, kKeyRight, {49, 10}},
      {50, {35, 10}, kKeyLeft, {21, 10}},
      {50, {49, 13}, '6', {63, 13}},
      {50, {49, 13}, '4', {35, 13}},
      // Fifty-one: the first page is a full one.
      {51, {63, 16}, kKeyRight, {7, 16}},
      {51, {63, 16}, kKeyDown, {63, 7}},
  };
  for (const Move& m : moves) {
    SCOPED_TRACE(::testing::Message()
                 << m.count << " names, from " << m.from.spalte << "," << m.from.zeile << " key " << m.key);
    GameFolder folder;
    make_files(folder, m.count);
    std::vector<int> keys = path_to(m.from);
    keys.push_back(m.key);
    {
      Emulator e;
      for (int k : keys) e.host.key(k);
      open_picker(e);
      expect_bar_at(e, m.to);
    }
    Emulator e;
    for (int k : keys) e.host.key(k);
    e.host.key(kKeyEnter);
    char datei[13] = {};
    EXPECT_EQ(run_picker(e, datei), 1);
    EXPECT_EQ(std::string(datei), name_of(index_on_page(m.to)));
  }
}

TEST_F(Picker, FiftyOneNamesGiveASecondPageWithOneNameWhereNoArrowMoves) {
  make_files(folder, 51);
  e.host.keys(
      {kKeyPgDn, kKeyDown, kKeyUp, kKeyRight, kKeyLeft, kKeyPgDn});  // the last: already on the last page
  open_picker(e);
  EXPECT_EQ(e.text(6, 7, 14), " F050.TIL     ");
  for (int y = 7; y <= 16; ++y)
    EXPECT_EQ(e.text(5, y, 72), y == 7 ? "  F050.TIL" + std::string(62, ' ') : std::string(72, ' ')) << y;
  expect_bar_at(e, {7, 7});

  Emulator run;
  run.host.keys({kKeyPgDn, kKeyDown, kKeyRight, kKeyPgDn, kKeyEnter});
  EXPECT_EQ(run_picker(run, datei), 1);
  EXPECT_EQ(std::string(datei), "F050.TIL");
}

TEST_F(Picker, PageKeysTurnPagesAndPutTheBarOnTheFirstName) {
  make_files(folder, 120);
  struct Case {
    std::vector<int> keys;
    const char* chosen;
  };
  const Case cases[] = {
      {{kKeyPgDn}, "F050.TIL"},
      {{kKeyPgDn, kKeyPgDn, kKeyDown}, "F101.TIL"},
      {{kKeyPgDn, kKeyPgDn, kKeyPgDn, kKeyDown}, "F101.TIL"},  // PgDn on the last page does nothing
      {{kKeyPgDn, kKeyPgDn, kKeyDown, kKeyPgUp}, "F050.TIL"},
      {{kKeyPgDn, kKeyDown, kKeyPgUp}, "F000.TIL"},
      {{kKeyPgDn, kKeyPgDn, kKeyDown, kKeyHome}, "F000.TIL"},
      {{kKeyDown, kKeyPgUp}, "F001.TIL"},  // PgUp and Home on page 1 leave the bar
      {{kKeyDown, kKeyHome}, "F001.TIL"},
      {{kKeyRight, kKeyDown, kKeyPgUp, kKeyHome}, "F011.TIL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.keys));
    EXPECT_EQ(chosen_after(c.keys), c.chosen);
  }

  // Page 3 holds the last twenty; Home draws page 1 again.
  e.host.keys({kKeyPgDn, kKeyPgDn, kKeyRight});
  open_picker(e);
  EXPECT_EQ(e.text(7, 7, 8), "F100.TIL");
  EXPECT_EQ(e.text(21, 16, 8), "F119.TIL");
  EXPECT_EQ(e.text(35, 7, 8), "        ");
  expect_bar_at(e, {21, 7});
  Emulator home;
  home.host.keys({kKeyPgDn, kKeyPgDn, kKeyRight, kKeyHome});
  open_picker(home);
  EXPECT_EQ(home.text(7, 7, 8), "F000.TIL");
  EXPECT_EQ(home.text(63, 16, 8), "F049.TIL");
  expect_bar_at(home, {7, 7});
}

// End goes to the last name, on the last page; a character jumps to the
// next name that begins with it, round to the first; the keys the picker
// had keep their meaning.
TEST_F(Picker, EndAndInitialsJumpToANameOnItsPage) {
  make_files(folder, 120);
  for (const char* name : {"A1.TIL", "B1.TIL", "B2.TIL", "ZED.TIL"}) folder.write(name, "x");
  // A1 B1 B2 F000 ... F119 ZED: 124 names, ZED last on page 3.
  struct Case {
    std::vector<int> keys;
    const char* chosen;
  };
  const Case cases[] = {
      {{kKeyEnd}, "ZED.TIL"},
      {{kKeyEnd, kKeyUp}, "F119.TIL"},
      {{kKeyEnd, kKeyHome}, "A1.TIL"},
      {{'B'}, "B1.TIL"},
      {{'b', 'b'}, "B2.TIL"},
      {{'B', 'B', 'B'}, "B1.TIL"},
      {{'Z'}, "ZED.TIL"},
      {{'Z', 'A'}, "A1.TIL"},
      {{kKeyPgDn, 'F'}, "F048.TIL"},  // the next after the bar, F047
      {{kKeyDown, 'Q'}, "B1.TIL"},    // no name begins with Q
      {{'B', '2'}, "B2.TIL"},         // 2 is still Down
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.keys));
    EXPECT_EQ(chosen_after(c.keys), c.chosen);
  }

  e.host.keys({kKeyEnd});
  open_picker(e);
  EXPECT_EQ(e.text(7, 7, 8), "F097.TIL");
  EXPECT_EQ(e.text(35, 10, 8), "ZED.TIL ");
  expect_bar_at(e, {35, 10});

  // On a single page End needs no new page.
  GameFolder few;
  make_files(few, 7);
  Emulator one;
  one.host.keys({kKeyEnd, kKeyEnter});
  char chosen[13] = {};
  EXPECT_EQ(run_picker(one, chosen), 1);
  EXPECT_EQ(std::string(chosen), "F006.TIL");
}

TEST_F(Picker, OtherKeysDoNothing) {
  make_files(folder, 30);
  e.host.keys({kKeyDown, 'X', 'H', '5', kKeyIns, kKeyTab, kKeyCentre, kKeyEnter});
  EXPECT_EQ(pick(), 1);
  EXPECT_EQ(std::string(datei), "F001.TIL");
}

TEST_F(Picker, EnterHandsBackTheNameEndedAtItsBlank) {
  folder.write("A.TIL", "x");
  folder.write("ABCDEFGH.TIL", "x");
  folder.write("B.TIL", "x");
  std::memset(datei, '#', sizeof datei);
  e.host.key(kKeyEnter);
  EXPECT_EQ(pick(), 1);
  EXPECT_STREQ(datei, "A.TIL");

  Emulator run;
  std::memset(datei, '#', sizeof datei);
  run.host.keys({kKeyDown, kKeyEnter});
  EXPECT_EQ(run_picker(run, datei), 1);
  EXPECT_EQ(std::string(datei, sizeof datei), std::string("ABCDEFGH.TIL\0", 13));
}

TEST_F(Picker, EscReturnsNothingAndClosesOnlyThePickersWindow) {
  make_files(folder, 15);
  int result = -1;
  ASSERT_TRUE(e.call([] { fenster(10, 3, 60, 22, 30, 1, 0, "Below"); }));
  const std::string before = e.page0();
  e.host.keys({kKeyRight, kKeyEsc});
  ASSERT_TRUE(e.call([&] { result = file_suchen(datei, "Load"); }));
  EXPECT_EQ(result, 0);
  EXPECT_EQ(saved_windows(), 1);
  EXPECT_EQ(e.page0(), before);
  EXPECT_STREQ(datei, "F010.TIL");  // the name under the bar, which callers ignore

  // Enter closes it the same way.
  e.host.key(kKeyEnter);
  ASSERT_TRUE(e.call([&] { result = file_suchen(datei, "Load"); }));
  EXPECT_EQ(result, 1);
  EXPECT_EQ(saved_windows(), 1);
  EXPECT_EQ(e.page0(), before);
}

TEST_F(Picker, KeysTypedAheadAreThrownAwayBeforeEachKey) {
  make_files(folder, 20);
  // Waiting before the picker opens.
  e.host.key_at(e.host.now_us(), kKeyDown);
  e.host.key(kKeyEnter);
  EXPECT_EQ(pick(), 1);
  EXPECT_STREQ(datei, "F000.TIL");

  // Two arrive together while the picker waits: the first is read, the
  // second is thrown away before the next key is read.
  Emulator run;
  const int64_t t0 = run.host.now_us();
  run.host.key_at(t0 + 1'000'000, kKeyDown);
  run.host.key_at(t0 + 1'000'000, kKeyDown);
  run.host.key_at(t0 + 2'000'000, kKeyEnter);
  EXPECT_EQ(run_picker(run, datei), 1);
  EXPECT_STREQ(datei, "F001.TIL");
}

TEST_F(Picker, F1ShowsTheHelpChosenByTheTitlesFirstLetter) {
  make_files(folder, 3);
  struct Case {
    const char* kopf;
    const char* text;
    Place corner;
  };
  const Case cases[] = {
      {"Load", "Each file in the list box containes information", {6, 4}},
      {"Rename", "Select a file to rename it", {11, 5}},
      {"Delete", "Select a file to delete it", {11, 5}},
      {"Other", "Select a file to delete it", {11, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kopf);
    Emulator run;
    run.host.key(kKeyF1);
    open_picker(run, c.kopf);
    EXPECT_TRUE(on_screen(run, c.text));
    EXPECT_EQ(run.ch(c.corner.spalte, c.corner.zeile), 0xC9);
    EXPECT_EQ(run.attr(c.corner.spalte + 1, c.corner.zeile + 1), 110);
  }

  // Closing the help goes on in the picker with the screen as it was.
  Emulator plain;
  plain.host.key(kKeyDown);
  open_picker(plain);
  Emulator helped;
  helped.host.keys({kKeyDown, kKeyF1, kKeyEsc});
  open_picker(helped);
  EXPECT_EQ(helped.page0(), plain.page0());
  Emulator chosen;
  chosen.host.keys({kKeyDown, kKeyF1, kKeyEsc, kKeyDown, kKeyEnter});
  EXPECT_EQ(run_picker(chosen, datei), 1);
  EXPECT_STREQ(datei, "F002.TIL");
}

TEST_F(Picker, WithoutATileFileItSaysSoAndReturnsNothing) {
  folder.write("NOTES.TXT", "x");
  open_picker(e);
  EXPECT_EQ(saved_windows(), 2);
  EXPECT_EQ(e.ch(4, 5), 0xC9);  // the picker's window below
  EXPECT_EQ(e.ch(24, 9), 0xC9);
  EXPECT_EQ(e.ch(56, 16), 0xBC);
  EXPECT_EQ(e.ch(40, 9), 0xCD);  // no title
  EXPECT_EQ(e.ch(24, 14), 0xC7);
  EXPECT_EQ(e.attr(30, 10), 78);
  EXPECT_EQ(e.text(27, 11, 26), "There is no existing file.");
  EXPECT_EQ(e.text(27, 12, 24), "Please create new tiles.");
  EXPECT_EQ(e.text(34, 15, 10), " OK  Help ");
  EXPECT_EQ(e.attr(35, 15), 127);

  for (int key : {int{kKeyEnter}, int{'O'}, int{kKeyEsc}}) {
    SCOPED_TRACE(key);
    Emulator run;
    const std::string before = run.page0();
    run.host.key(key);
    std::memset(datei, 0, sizeof datei);
    EXPECT_EQ(run_picker(run, datei), 0);
    EXPECT_EQ(saved_windows(), 0);
    EXPECT_EQ(run.page0(), before);
    EXPECT_EQ(run.host.keys_left(), 0u);
  }

  Emulator helped;
  helped.host.key('H');
  open_picker(helped);
  EXPECT_TRUE(on_screen(helped, "There is no tile-file existing on your disk."));
}

TEST_F(Picker, NoExiFileClosesItsWindowAndTheOneBelow) {
  ASSERT_TRUE(e.call([] { fenster(2, 2, 70, 20, 30, 1, 0, "First"); }));
  const std::string before = e.page0();
  ASSERT_TRUE(e.call([] { fenster(4, 5, 77, 20, 112, 1, 1, "Load"); }));
  e.host.key(kKeyEnter);
  ASSERT_TRUE(e.call([] { no_exi_file(); }));
  EXPECT_EQ(saved_windows(), 1);
  EXPECT_EQ(e.page0(), before);
}

TEST_F(Picker, ADiskErrorAtTheCountAsksRetryOrAbort) {
  make_files(folder, 3);
  inject_failure(Op::findfirst, EIO);
  open_picker(e);
  EXPECT_EQ(e.text(32, 12, 17), "Error on drive C:");
  EXPECT_EQ(e.text(31, 16, 20), " Retry  Abort  Help ");
  EXPECT_EQ(saved_windows(), 2);

  Emulator retry;
  pc::dos::harderr(handler);
  inject_failure(Op::findfirst, EIO);
  retry.host.keys({'R', kKeyDown, kKeyEnter});
  EXPECT_EQ(run_picker(retry, datei), 1);
  EXPECT_STREQ(datei, "F001.TIL");
  EXPECT_EQ(g_err, 0);
  EXPECT_EQ(saved_windows(), 0);

  for (int key : {int{'A'}, int{kKeyEsc}}) {
    Emulator run;
    pc::dos::harderr(handler);
    const std::string before = run.page0();
    inject_failure(Op::findfirst, EIO);
    run.host.key(key);
    EXPECT_EQ(run_picker(run, datei), 0);
    EXPECT_EQ(saved_windows(), 0);
    EXPECT_EQ(run.page0(), before);
    EXPECT_EQ(run.host.keys_left(), 0u);
  }
}

TEST_F(Picker, ADiskErrorWhenAPageIsDrawnAsksRetryOrAbort) {
  make_files(folder, 60);
  struct Case {
    int skip;  // searches that go through first: the count, then page 1
    std::vector<int> keys;
    int result;
    const char* chosen;
  };
  const Case cases[] = {
      {1, {'R', kKeyDown, kKeyEnter}, 1, "F001.TIL"},
      {1, {'A'}, 0, ""},
      {2, {kKeyPgDn, 'R', kKeyDown, kKeyEnter}, 1, "F051.TIL"},
      {2, {kKeyPgDn, 'A'}, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.keys));
    Emulator run;
    pc::dos::harderr(handler);
    const std::string before = run.page0();
    inject_failure(Op::findfirst, EROFS, 1, c.skip);
    for (int k : c.keys) run.host.key(k);
    std::memset(datei, 0, sizeof datei);
    EXPECT_EQ(run_picker(run, datei), c.result);
    EXPECT_STREQ(datei, c.chosen);
    EXPECT_EQ(saved_windows(), 0);
    if (c.result == 0) {
      EXPECT_EQ(run.page0(), before);
    }
    EXPECT_EQ(run.host.keys_left(), 0u);
  }
  // The write-protect message names the drive.
  inject_failure(Op::findfirst, EROFS, 1, 1);
  open_picker(e);
  EXPECT_EQ(e.text(28, 12, 26), "Disk C: is write-protected");
}

TEST_F(Picker, APageThatTurnsOutEmptyHasNoBarAndNothingToChoose) {
  // The files were counted, then went away before the page was drawn.
  make_files(folder, 51);
  inject_failure(Op::findfirst, ENOENT, 1, 1);
  e.host.keys({kKeyDown, kKeyRight});
  open_picker(e);
  for (int y = 6; y <= 17; ++y) EXPECT_EQ(e.text(5, y, 72), std::string(72, ' ')) << y;
  expect_no_bar(e);

  Emulator run;
  inject_failure(Op::findfirst, ENOENT, 1, 1);
  run.host.keys({kKeyDown, kKeyEnter, kKeyEsc});
  std::memset(datei, '#', sizeof datei);
  EXPECT_EQ(run_picker(run, datei), 0);
  EXPECT_STREQ(datei, "");
  EXPECT_EQ(run.host.keys_left(), 0u);

  // An empty second page: back on the first, names can be chosen again.
  Emulator second;
  inject_failure(Op::findfirst, ENOENT, 1, 2);
  second.host.keys({kKeyPgDn, kKeyEnter, kKeyPgUp, kKeyDown, kKeyEnter});
  EXPECT_EQ(run_picker(second, datei), 1);
  EXPECT_STREQ(datei, "F001.TIL");
}

TEST(Rtrim, EndsTheNameAtItsFirstBlankAndAfterTwelveCharacters) {
  struct Case {
    const char* buffer;  // 13 characters
    const char* result;
  };
  const Case cases[] = {
      {"ABC.TIL      ", "ABC.TIL"},      {"A.TIL        ", "A.TIL"}, {"ABCDEFGHIJKLM", "ABCDEFGHIJKL"},
      {"ABCDEFGH.TIL ", "ABCDEFGH.TIL"}, {" ABC.TIL     ", ""},      {"AB CD.TIL    ", "AB"},
  };
  for (const Case& c : cases) {
    char buffer[16];
    std::memset(buffer, '#', sizeof buffer);
    std::memcpy(buffer, c.buffer, 13);
    rtrim(buffer);
    EXPECT_STREQ(buffer, c.result) << c.buffer;
    EXPECT_EQ(std::string(buffer + 13, 3), "###") << "nothing past the 13 characters is touched";
  }
  // A terminated name stays as it is.
  char name[13] = "XY.TIL";
  rtrim(name);
  EXPECT_STREQ(name, "XY.TIL");
}

}  // namespace
}  // namespace fw
