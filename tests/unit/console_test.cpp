// SPDX-License-Identifier: GPL-2.0-or-later
// Console output, windows and rectangles on the emulated screen.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "support/emulator.h"
#include "ui/console.h"

namespace fw {
namespace {

using test::Emulator;

TEST(Console, LineFeedKeepsColumnAndCarriageReturnGoesToWindowLeft) {
  Emulator e;
  window(10, 5, 30, 12);
  cputs("ab\ncd\r\nef");
  EXPECT_EQ(e.text(10, 5, 2), "ab");
  EXPECT_EQ(e.text(12, 6, 2), "cd");  // same column, one row down
  EXPECT_EQ(e.text(10, 7, 2), "ef");
  EXPECT_EQ(wherex(), 3);
  EXPECT_EQ(wherey(), 3);
}

TEST(Console, TextWrapsAtTheRightEdgeAndScrollsPastTheBottom) {
  Emulator e;
  textattr(0x1E);
  window(5, 3, 8, 4);  // 4 columns, 2 rows
  cputs("abcdefgh");     // fills both rows; the cursor wraps below and scrolls
  EXPECT_EQ(e.text(5, 3, 4), "efgh");
  EXPECT_EQ(e.text(5, 4, 4), "    ");
  EXPECT_EQ(e.attr(5, 4), 0x1E);
  EXPECT_EQ(e.text(9, 3, 1), " ");  // nothing outside the window
  EXPECT_EQ(wherex(), 1);
  EXPECT_EQ(wherey(), 2);
}

TEST(Console, CprintfWritesInTheCurrentAttribute) {
  Emulator e;
  textattr(0x4E);
  gotoxy(3, 2);
  EXPECT_EQ(cprintf("%2d|%s", 7, "x"), 4);
  EXPECT_EQ(e.text(3, 2, 4), " 7|x");
  for (int x = 3; x <= 6; ++x) EXPECT_EQ(e.attr(x, 2), 0x4E);
}

TEST(Console, TextcolorKeepsTheBackgroundAndTakesBlinkAndForeground) {
  Emulator e;
  textattr(0x5E);  // yellow on magenta
  textcolor(0x8E);  // blinking yellow
  EXPECT_EQ(e.machine.console().attr, 0xDE);
  textcolor(0x7F);  // background bits of the argument are not taken
  EXPECT_EQ(e.machine.console().attr, 0x5F);
}

TEST(Console, ClrscrFillsTheWindowAndHomesTheCursor) {
  Emulator e;
  textattr(0x30);
  window(2, 2, 4, 3);
  clrscr();
  EXPECT_EQ(e.attr(2, 2), 0x30);
  EXPECT_EQ(e.attr(4, 3), 0x30);
  EXPECT_EQ(e.attr(5, 3), 0x07);
  EXPECT_EQ(e.attr(1, 1), 0x07);
  EXPECT_EQ(e.machine.cursor().x, 2);
  EXPECT_EQ(e.machine.cursor().y, 2);
}

TEST(Console, GotoxyIsRelativeToTheWindowAndIgnoresPlacesOutsideIt) {
  Emulator e;
  window(11, 6, 20, 9);
  gotoxy(2, 3);
  EXPECT_EQ(e.machine.cursor().x, 12);
  EXPECT_EQ(e.machine.cursor().y, 8);
  gotoxy(11, 1);  // beyond the right edge: the cursor stays
  EXPECT_EQ(e.machine.cursor().x, 12);
  window(0, 1, 80, 25);  // not a valid window: ignored
  EXPECT_EQ(e.machine.console().left, 11);
}

TEST(Console, GettextPuttextAndOverlappingMovetext) {
  Emulator e;
  gotoxy(1, 1);
  cputs("0123456789");
  std::vector<uint8_t> saved(2 * 4);
  ASSERT_EQ(gettext(1, 1, 4, 1, saved.data()), 1);
  EXPECT_EQ(saved[0], '0');
  EXPECT_EQ(saved[6], '3');
  movetext(1, 1, 8, 1, 3, 1);  // overlapping move to the right
  EXPECT_EQ(e.text(1, 1, 10), "0101234567");
  puttext(7, 1, 10, 1, saved.data());
  EXPECT_EQ(e.text(1, 1, 10), "0101230123");
  EXPECT_EQ(gettext(1, 1, 81, 1, saved.data()), 0);
}

TEST(Console, MovedataCopiesBetweenVideoPages) {
  Emulator e;
  gotoxy(1, 1);
  cputs("page zero");
  movedata(0xB800, 0, 0xB800, 3 * 4096, 4000);
  EXPECT_EQ(std::memcmp(e.machine.page(3), e.machine.page(0), 4000), 0);
  clrscr();
  movedata(0xB800, 3 * 4096, 0xB800, 0, 4000);
  EXPECT_EQ(e.text(1, 1, 9), "page zero");
}

TEST(Console, StandardOutputLeavesAttributesAndKeepsATranscript) {
  Emulator e;
  textattr(0x1F);
  clrscr();
  gotoxy(10, 4);
  printf("%3d", 42);
  EXPECT_EQ(e.text(10, 4, 3), " 42");
  EXPECT_EQ(e.attr(11, 4), 0x1F);
  puts("done");
  EXPECT_EQ(e.text(13, 4, 4), "done");
  EXPECT_EQ(e.machine.cursor().x, 1);  // a line end is CR LF on the screen
  EXPECT_EQ(e.machine.cursor().y, 5);
  EXPECT_EQ(e.machine.stdout_text(), " 42done\n");
}

TEST(Console, CursorShapesAndTextmode) {
  Emulator e;
  _setcursortype(NOCURSOR);
  EXPECT_EQ(e.machine.cursor().shape, pc::CursorShape::hidden);
  _setcursortype(SOLIDCURSOR);
  EXPECT_EQ(e.machine.cursor().shape, pc::CursorShape::solid);
  textattr(0x4F);
  window(3, 3, 9, 9);
  cputs("x");
  textmode(C80);
  EXPECT_EQ(e.machine.console().left, 1);
  EXPECT_EQ(e.machine.console().right, 80);
  EXPECT_EQ(e.ch(3, 3), ' ');
  EXPECT_EQ(e.attr(3, 3), 0x07);
}

}  // namespace
}  // namespace fw
