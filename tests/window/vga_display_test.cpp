// SPDX-License-Identifier: GPL-2.0-or-later
// What vga::Display draws after each change: the picture kept from draw to
// draw equals one drawn afresh, and the band it reports holds every row that
// changed and no row more, so a front end that sends that band alone shows
// the same picture.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <vector>

#include "frontend/common/vga_text.h"

namespace fw {
namespace {

using Page = std::array<uint8_t, pc::kPageBytes>;

void put(Page& page, int col, int row, uint8_t ch, uint8_t attr) {
  page[(row * pc::kColumns + col) * 2] = ch;
  page[(row * pc::kColumns + col) * 2 + 1] = attr;
}

pc::RowMask rows(std::initializer_list<int> list) {
  pc::RowMask mask = 0;
  for (const int r : list) mask |= pc::RowMask{1} << r;
  return mask;
}

struct Step {
  const char* what;
  int64_t at_ms;                        // on the display's clock
  std::function<void(Page&, pc::Cursor&)> change;
  pc::RowMask told;                     // the rows the PC counts as changed
  int top_row, bottom_row;              // the band expected, [top, bottom); equal: nothing to draw
};

TEST(VgaDisplay, EachDrawChangesOnlyTheRowsThatChangedAndMatchesAFreshPicture) {
  // Times: the cursor's phase turns every 114.3 ms, the blink's every 228.6 ms.
  const std::vector<Step> steps = {
      {"the first picture is all of it", 0, [](Page& p, pc::Cursor& c) {
         p.fill(0x07);
         c = {10, 13, pc::CursorShape::hidden};
       }, pc::kAllRows, 0, 25},
      {"one row written", 10, [](Page& p, pc::Cursor&) { put(p, 5, 4, 'A', 0x1E); }, rows({4}), 4, 5},
      {"two rows apart: the band between", 20, [](Page& p, pc::Cursor&) {
         put(p, 0, 2, 'B', 0x2F);
         put(p, 79, 9, 'C', 0x4E);
       }, rows({2, 9}), 2, 10},
      {"rows rewritten as they were", 30, [](Page&, pc::Cursor&) {}, rows({2, 4, 9}), 0, 0},
      {"a blinking cell", 40, [](Page& p, pc::Cursor&) { put(p, 30, 7, 'X', 0x8E); }, rows({7}), 7, 8},
      {"the blink turns: its row alone", 240, [](Page&, pc::Cursor&) {}, 0, 7, 8},
      {"the cursor shows", 250, [](Page&, pc::Cursor& c) { c.shape = pc::CursorShape::normal; }, 0, 12, 13},
      {"its phase turns: its cell", 350, [](Page&, pc::Cursor&) {}, 0, 12, 13},
      {"it moves down", 355, [](Page&, pc::Cursor& c) { c.y = 21; }, 0, 12, 21},
      {"its phase turns as a row above changes", 460, [](Page& p, pc::Cursor&) { put(p, 1, 1, 'D', 0x70); },
       rows({1}), 1, 21},
      {"the blink turns as the cursor's phase does", 800, [](Page&, pc::Cursor&) {}, 0, 7, 21},
      {"the blinking cell goes", 810, [](Page& p, pc::Cursor&) { put(p, 30, 7, 'X', 0x0E); }, rows({7}), 7, 8},
      {"no blink is left to turn", 920, [](Page&, pc::Cursor& c) { c.shape = pc::CursorShape::hidden; }, 0,
       20, 21},
      {"nothing blinks", 1150, [](Page&, pc::Cursor&) {}, 0, 0, 0},
  };

  vga::Display display;
  Page page{};
  pc::Cursor cursor;
  std::vector<uint32_t> kept(vga::kScreenWidth * vga::kScreenHeight, 0xDEADBEEF);
  std::vector<uint32_t> fresh(kept.size());
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    const int64_t at_us = step.at_ms * 1000;
    step.change(page, cursor);
    display.take(page.data(), step.told, cursor);
    const bool changes = step.top_row < step.bottom_row;
    ASSERT_EQ(display.stale(at_us), changes);
    if (!changes) continue;
    const vga::PixelRows band = display.draw(at_us, kept);
    EXPECT_EQ(band.top, step.top_row * vga::kCellHeight);
    EXPECT_EQ(band.bottom, step.bottom_row * vga::kCellHeight);
    EXPECT_FALSE(display.stale(at_us));
    vga::draw_screen(page.data(), cursor, vga::blink_on_at(at_us), vga::cursor_on_at(at_us), fresh);
    ASSERT_EQ(kept, fresh);
  }
}

}  // namespace
}  // namespace fw
