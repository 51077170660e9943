// SPDX-License-Identifier: GPL-2.0-or-later
// Bar menus and button lines: every key rule, the painting, help on the way.
#include <gtest/gtest.h>

#include <vector>

#include "support/emulator.h"
#include "ui/console.h"
#include "ui/key.h"
#include "ui/scree.h"

namespace fw {
namespace {

using test::Emulator;

constexpr const char* kMainItems =
    "Start game  Load tiles  Edit tiles  Change setupView        Top Five    About       Quit to DOS";

int run_main_menu(Emulator& e, const std::vector<int>& keys) {
  for (int k : keys) e.host.key(k);
  int result = -1;
  e.call([&] { result = menue(kMainItems, "SLECVTAQ", 35, 9, 46, 4, 1, 2); });
  return result;
}

TEST(Menue, KeysChooseMoveAndCancel) {
  struct Case {
    std::vector<int> keys;
    int result;
  };
  const Case cases[] = {
      {{kKeyEnter}, 1},
      {{kKeyDown, kKeyEnter}, 2},
      {{'2', '2', kKeyEnter}, 3},
      {{kKeyUp, kKeyEnter}, 8},  // from the first item to the last
      {{'8', '8', kKeyEnter}, 7},
      {{kKeyDown, kKeyDown, kKeyDown, kKeyDown, kKeyDown, kKeyDown, kKeyDown, kKeyDown, kKeyEnter}, 1},
      {{'V'}, 5},  // a hot key chooses at once
      {{'a'}, 7},  // lower case like upper case
      {{kKeyDown, 'q'}, 8},
      {{kKeyDown, kKeyDown, kKeyEsc}, 0},  // Esc even after the bar moved
      {{256 + 'S', 256 + 'A', kKeyTab, '5', kKeyEnter}, 1},  // extended keys are never hot keys
  };
  for (const Case& c : cases) {
    Emulator e;
    EXPECT_EQ(run_main_menu(e, c.keys), c.result) << ::testing::PrintToString(c.keys);
    EXPECT_EQ(e.host.keys_left(), 0u);
  }
}

TEST(Menue, ItemsStandOneARowAndTheBarIsPaintedAcrossTheMargins) {
  Emulator e;
  e.host.key(kKeyDown);
  e.call_until_waiting([] { menue(kMainItems, "SLECVTAQ", 35, 9, 46, 4, 1, 2); });
  EXPECT_EQ(e.text(35, 9, 12), "Start game  ");
  EXPECT_EQ(e.text(35, 15, 12), "About       ");
  EXPECT_EQ(e.text(35, 16, 11), "Quit to DOS");
  // The bar left row 9 and stands on row 10, columns 34 to 47.
  EXPECT_EQ(e.attr(34, 9), 0x1E);
  EXPECT_EQ(e.attr(35, 9), 0x1A);
  EXPECT_EQ(e.attr(47, 9), 0x1E);
  for (int x = 34; x <= 47; ++x) EXPECT_EQ(e.attr(x, 10), 0x4F) << x;
  EXPECT_NE(e.attr(48, 10), 0x4F);
  EXPECT_EQ(e.attr(35, 16), 0x1A);
}

TEST(Menue, InTheLevelMenuTwoAndEightMoveTheBar) {
  struct Case {
    std::vector<int> keys;
    int result;
  };
  const Case cases[] = {
      {{'2', kKeyEnter}, 2}, {{'8', kKeyEnter}, 9}, {{'5'}, 5}, {{'1'}, 1}, {{'9'}, 9}, {{'2', '2', '7'}, 7},
  };
  for (const Case& c : cases) {
    Emulator e;
    for (int k : c.keys) e.host.key(k);
    int result = -1;
    e.call([&] { result = menue("123456789", "123456789", 40, 9, 40, 1, 6, 4); });
    EXPECT_EQ(result, c.result) << ::testing::PrintToString(c.keys);
  }
}

TEST(Menue, KeysTypedBeforeTheMenuAreThrownAway) {
  Emulator e;
  e.host.key_at(e.host.now_us(), 'Q');  // already waiting when the menu starts
  e.host.key(kKeyEnter);
  int result = -1;
  e.call([&] { result = menue(kMainItems, "SLECVTAQ", 35, 9, 46, 4, 1, 2); });
  EXPECT_EQ(result, 1);
}

int run_line(Emulator& e, const char* buttons, const std::vector<int>& keys) {
  for (int k : keys) e.host.key(k);
  int result = -1;
  e.call([&] { result = menue_line(30, 15, buttons, 4, 23); });
  return result;
}

TEST(MenueLine, KeysMoveChooseAndCancel) {
  struct Case {
    const char* buttons;
    std::vector<int> keys;
    int result;
  };
  const Case cases[] = {
      {"O", {kKeyTab, kKeyRight, kKeyLeft, kKeyShiftTab, '6', '4', kKeyEnter}, 1},
      {"O", {'o'}, 1},
      {"O", {kKeyEsc}, 0},
      {"OC", {kKeyRight, kKeyEnter}, 2},
      {"OC", {kKeyTab, kKeyTab, kKeyEnter}, 1},  // after the last comes the first
      {"OC", {kKeyLeft, kKeyEnter}, 2},          // before the first comes the last
      {"OC", {kKeyShiftTab, kKeyEnter}, 2},
      {"OC", {'6', kKeyEnter}, 2},
      {"OC", {'c'}, 2},
      {"OC", {kKeyRight, kKeyEsc}, 0},
      {"ONHC", {'n'}, 2},
      {"ONHC", {256 + 'C', 256 + 'O', kKeyEnter}, 1},  // extended keys are never button letters
      {"RAH", {'a'}, 2},
      {"RAH", {kKeyRight, kKeyRight, kKeyEnter, kKeyEsc, kKeyLeft, kKeyEnter}, 2},  // Enter on Help shows help
  };
  for (const Case& c : cases) {
    Emulator e;
    EXPECT_EQ(run_line(e, c.buttons, c.keys), c.result) << c.buttons << " " << ::testing::PrintToString(c.keys);
    EXPECT_EQ(e.host.keys_left(), 0u);
  }
}

TEST(MenueLine, HelpNeverEndsTheLine) {
  // H and F1 open the help window of the line's context; Esc there closes
  // it and the line goes on with the same button current.
  for (int opener : {int{'H'}, int{'h'}, int{kKeyF1}}) {
    Emulator e;
    EXPECT_EQ(run_line(e, "OC", {kKeyRight, opener, kKeyEsc, kKeyEnter}), 2);
  }
  Emulator e;
  EXPECT_EQ(run_line(e, "ONHC", {kKeyTab, kKeyTab, kKeyEnter, kKeyEsc, kKeyEsc}), 0);
}

TEST(MenueLine, ButtonsStandSideBySideAndTheFirstIsSelected) {
  Emulator e;
  e.call_until_waiting([] { menue_line(13, 20, "RHC", 0, 10); });
  EXPECT_EQ(e.text(13, 20, 22), " Rotate  Help  Cancel ");
  for (int x = 13; x <= 20; ++x) EXPECT_EQ(e.attr(x, 20), 127) << x;
  EXPECT_EQ(e.attr(21, 20), 0x0E);
  EXPECT_EQ(e.attr(22, 20), 0x0A);  // H
  EXPECT_EQ(e.attr(26, 20), 0x0E);
  EXPECT_EQ(e.attr(27, 20), 0x0E);
  EXPECT_EQ(e.attr(28, 20), 0x0A);  // C
  EXPECT_EQ(e.attr(34, 20), 0x0E);

  Emulator retry;
  retry.call_until_waiting([] { menue_line(31, 15, "RAH", 4, 27); });
  EXPECT_EQ(retry.text(31, 15, 20), " Retry  Abort  Help ");
  EXPECT_EQ(retry.attr(38, 15), 0x4E);
  EXPECT_EQ(retry.attr(39, 15), 0x4A);  // A
}

TEST(MenueLine, MovingRepaintsTheOldAndTheNewButton) {
  Emulator e;
  e.host.key(kKeyRight);
  e.call_until_waiting([] { menue_line(35, 15, "OC", 5, 13); });
  EXPECT_EQ(e.attr(35, 15), 0x5E);
  EXPECT_EQ(e.attr(36, 15), 0x5A);
  for (int x = 39; x <= 46; ++x) EXPECT_EQ(e.attr(x, 15), 127) << x;
}

TEST(MenueLine, AfterHelpTheScreenIsAsBefore) {
  Emulator before;
  before.host.key(kKeyRight);
  before.call_until_waiting([] {
    fenster(27, 7, 54, 16, 78, 1, 1, "");
    menue_line(30, 15, "ONHC", 4, 23);
  });
  Emulator after;
  after.host.keys({kKeyRight, kKeyF1, kKeyF1, kKeyEsc, kKeyEsc});  // help, and general help over it
  after.call_until_waiting([] {
    fenster(27, 7, 54, 16, 78, 1, 1, "");
    menue_line(30, 15, "ONHC", 4, 23);
  });
  EXPECT_EQ(after.page0(), before.page0());
  EXPECT_EQ(saved_windows(), 1);
}

}  // namespace
}  // namespace fw
