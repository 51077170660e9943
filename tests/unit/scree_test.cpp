// SPDX-License-Identifier: GPL-2.0-or-later
// Framed windows, their shadows and titles, the stack of saved windows, bars.
#include <gtest/gtest.h>

#include "support/emulator.h"
#include "ui/console.h"
#include "ui/scree.h"

namespace fw {
namespace {

using test::Emulator;

// A screen with something on every cell, so that saving and shadows show.
void fill_screen(Emulator& e) {
  for (int y = 1; y <= 25; ++y)
    for (int x = 1; x <= 80; ++x) {
      e.machine.page(0)[((y - 1) * 80 + x - 1) * 2] = static_cast<uint8_t>('A' + (x + y) % 26);
      e.machine.page(0)[((y - 1) * 80 + x - 1) * 2 + 1] = static_cast<uint8_t>(0x10 + (x % 7));
    }
}

class Windows : public ::testing::Test {
 protected:
  void SetUp() override { fill_screen(e); }
  Emulator e;
};

TEST_F(Windows, FrameFillAndTitle) {
  std::string under_shadow = e.text(52, 8, 2);
  fenster(30, 7, 51, 18, 30, 1, 0, "Main menu");
  EXPECT_EQ(e.text(30, 7, 5), "\xC9\xCD\xCD\xCD\xCD");
  EXPECT_EQ(e.ch(51, 7), 0xBB);
  EXPECT_EQ(e.ch(30, 12), 0xBA);
  EXPECT_EQ(e.ch(51, 12), 0xBA);
  EXPECT_EQ(e.ch(30, 18), 0xC8);
  EXPECT_EQ(e.ch(51, 18), 0xBC);
  EXPECT_EQ(e.ch(40, 18), 0xCD);
  EXPECT_EQ(e.text(31, 12, 20), std::string(20, ' '));
  for (int x = 30; x <= 51; ++x) EXPECT_EQ(e.attr(x, 7), 30);
  EXPECT_EQ(e.attr(40, 12), 30);
  // The title: the leading blank at 35, the text at 36..44, the trailing blank at 45.
  EXPECT_EQ(e.text(34, 7, 13), "\xCD Main menu \xCD");
  EXPECT_EQ(e.machine.cursor().x, 46);
  EXPECT_EQ(e.machine.cursor().y, 7);
  EXPECT_EQ(e.machine.console().attr, 30);
  EXPECT_EQ(e.machine.console().right, 80);
  // The shadow darkens what lies beneath without changing it.
  EXPECT_EQ(e.text(52, 8, 2), under_shadow);
  EXPECT_EQ(e.attr(52, 8), 8);
  EXPECT_EQ(e.attr(53, 18), 8);
  EXPECT_EQ(e.attr(32, 19), 8);
  EXPECT_EQ(e.attr(53, 19), 8);
  EXPECT_NE(e.attr(31, 19), 8);  // the shadow starts two columns in
  EXPECT_NE(e.attr(52, 7), 8);   // and one row down
  EXPECT_NE(e.attr(54, 12), 8);
}

TEST_F(Windows, WithoutTitleTheCursorIsHomeAndNothingIsWrittenOnTheBorder) {
  fenster(10, 5, 20, 9, 0x4E, 0, 0, "");
  EXPECT_EQ(e.text(10, 5, 11), "\xC9" + std::string(9, '\xCD') + "\xBB");
  EXPECT_EQ(e.machine.cursor().x, 1);
  EXPECT_EQ(e.machine.cursor().y, 1);
  EXPECT_EQ(saved_windows(), 0);
}

TEST_F(Windows, SeparatorLineTwoRowsAboveTheBottom) {
  fenster(29, 10, 52, 16, 94, 1, 1, "");
  EXPECT_EQ(e.ch(29, 14), 0xC7);
  EXPECT_EQ(e.ch(40, 14), 0xC4);
  EXPECT_EQ(e.ch(52, 14), 0xB6);
  EXPECT_EQ(e.ch(29, 15), 0xBA);
  // Height 4: the separator is right under the top border.
  fenster(5, 2, 15, 5, 94, 1, 1, "");
  EXPECT_EQ(e.ch(5, 3), 0xC7);
  EXPECT_EQ(e.ch(15, 3), 0xB6);
  EXPECT_EQ(e.ch(5, 4), 0xBA);
}

TEST_F(Windows, AtTheEdgeTheShadowFillsTheLastColumnsAndRow) {
  const std::string before = e.page0();
  fenster(60, 20, 78, 24, 47, 1, 0, "");
  EXPECT_EQ(e.attr(79, 21), 8);
  EXPECT_EQ(e.attr(80, 24), 8);
  EXPECT_EQ(e.attr(80, 25), 8);
  EXPECT_EQ(e.attr(62, 25), 8);
  restore_fenster();
  EXPECT_EQ(e.page0(), before);
}

TEST_F(Windows, NestedWindowsCloseBackToTheScreenAsItWas) {
  const std::string before = e.page0();
  fenster(10, 5, 40, 15, 30, 1, 1, "One");
  const std::string with_one = e.page0();
  fenster(20, 8, 60, 20, 78, 1, 0, "Two");
  EXPECT_EQ(saved_windows(), 2);
  restore_fenster();
  EXPECT_EQ(e.page0(), with_one);
  restore_fenster();
  EXPECT_EQ(e.page0(), before);
  EXPECT_EQ(saved_windows(), 0);
  restore_fenster();  // an empty stack: nothing happens
  EXPECT_EQ(e.page0(), before);
}

TEST_F(Windows, AWindowPastTheStackIsDrawnButItsCloseClosesNoOtherWindow) {
  const std::string before = e.page0();
  for (int i = 0; i < kWindowStackSize; ++i) fenster(2 + i, 2 + i, 30 + i, 10 + i, 30, 1, 0, "");
  fenster(45, 5, 75, 15, 78, 1, 0, "Past");
  EXPECT_EQ(saved_windows(), kWindowStackSize);
  EXPECT_EQ(e.text(58, 5, 6), " Past ");
  // Its close cannot put back what was under it, and leaves the newest
  // saved window open for that window's own close.
  const std::string with_past = e.page0();
  restore_fenster();
  EXPECT_EQ(saved_windows(), kWindowStackSize);
  EXPECT_EQ(e.page0(), with_past);
  for (int i = 0; i < kWindowStackSize; ++i) restore_fenster();
  EXPECT_EQ(saved_windows(), 0);
  EXPECT_EQ(e.text(58, 5, 6), " Past ");
  const std::string after = e.page0();
  for (int y = 2; y <= 18; ++y)
    for (int x = 2; x <= 41; ++x) {
      size_t at = static_cast<size_t>(((y - 1) * 80 + x - 1) * 2);
      ASSERT_EQ(after.substr(at, 2), before.substr(at, 2)) << x << "," << y;
    }
}

TEST_F(Windows, ShowbalkenPaintsAttributesOnly) {
  const std::string chars = e.text(9, 3, 6);
  showbalken(10, 3, 0, 1, 6);  // normal mode on blue
  EXPECT_EQ(e.attr(9, 3), 0x1E);
  EXPECT_EQ(e.attr(10, 3), 0x1A);  // the hot key shows light green
  EXPECT_EQ(e.attr(14, 3), 0x1E);
  EXPECT_NE(e.attr(15, 3), 0x1E);
  EXPECT_NE(e.attr(8, 3), 0x1E);
  EXPECT_EQ(e.text(9, 3, 6), chars);
  showbalken(10, 3, 1, 0x4F, 6);  // highlight mode: white on red throughout
  for (int x = 9; x <= 14; ++x) EXPECT_EQ(e.attr(x, 3), 0x4F);
}

}  // namespace
}  // namespace fw
