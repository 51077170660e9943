// SPDX-License-Identifier: GPL-2.0-or-later
#include "frontend/common/vga_icon.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include "frontend/common/vga_text.h"

namespace fw::vga {

namespace {

// The cells, one character a cell: I, L, = and J are the frame's double
// lines, a lower-case letter half a square of a tile's colour, a blank the
// well.
constexpr std::array<std::string_view, 5> kScene = {
    "I  bb  I", "I  bbbbI", "Irr  yyI", "IrrmmyyI", "L======J",
};
constexpr int kCols = static_cast<int>(kScene[0].size());
constexpr int kRows = static_cast<int>(kScene.size());
constexpr int kSceneWidth = kCols * kCellWidth;
constexpr int kSceneHeight = kRows * kCellHeight;
constexpr int kSide = std::max(kSceneWidth, kSceneHeight);

struct Cell {
  uint8_t ch;
  uint8_t attr;
};

Cell cell_for(char c) {
  constexpr uint8_t kFrame = 0x0F;  // white on black
  constexpr uint8_t kBlock = 0xDB;
  switch (c) {
    case 'I': return {0xBA, kFrame};
    case 'L': return {0xC8, kFrame};
    case '=': return {0xCD, kFrame};
    case 'J': return {0xBC, kFrame};
    case 'b': return {kBlock, 0x06};  // brown
    case 'r': return {kBlock, 0x0C};  // light red
    case 'y': return {kBlock, 0x0E};  // yellow
    case 'm': return {kBlock, 0x0D};  // light magenta
    default: return {' ', 0x00};
  }
}

}  // namespace

// The scene in the middle of a transparent square.
Icon draw_icon() {
  std::array<uint8_t, pc::kPageBytes> page{};
  for (int row = 0; row < kRows; ++row) {
    for (int col = 0; col < kCols; ++col) {
      const Cell cell = cell_for(kScene[row][col]);
      page[(row * pc::kColumns + col) * 2] = cell.ch;
      page[(row * pc::kColumns + col) * 2 + 1] = cell.attr;
    }
  }
  std::vector<uint32_t> screen(static_cast<size_t>(kScreenWidth) * kScreenHeight);
  const pc::Cursor hidden{1, 1, pc::CursorShape::hidden};
  draw_screen(page.data(), hidden, true, false, screen);
  std::vector<uint32_t> square(static_cast<size_t>(kSide) * kSide, 0);
  const int left = (kSide - kSceneWidth) / 2;
  const int top = (kSide - kSceneHeight) / 2;
  for (int y = 0; y < kSceneHeight; ++y) {
    for (int x = 0; x < kSceneWidth; ++x)
      square[static_cast<size_t>(y + top) * kSide + x + left] =
          screen[static_cast<size_t>(y) * kScreenWidth + x];
  }
  return {kSide, std::move(square)};
}

}  // namespace fw::vga
