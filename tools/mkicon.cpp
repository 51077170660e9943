// mkicon: the window's icon, drawn as the VGA draws its text screen: the
// bottom of a well in the game's double frame, with tiles of the game's
// colours as full blocks, in the VGA font and colours.  Written as a PNG of
// each size asked for, scaled from the one picture.
//
//   mkicon OUT_DIR SIZE...     (writes OUT_DIR/fallwerk-SIZE.png)
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/common/vga_text.h"
#include "tools/png.h"

namespace {

// The cells, one character a cell: I, L, = and J are the frame's double
// lines, a lower-case letter half a square of a tile's colour, a blank the
// well.
constexpr std::array<std::string_view, 5> kScene = {
    "I  bb  I", "I  bbbbI", "Irr  yyI", "IrrmmyyI", "L======J",
};
constexpr int kCols = static_cast<int>(kScene[0].size());
constexpr int kRows = static_cast<int>(kScene.size());
constexpr int kSceneWidth = kCols * fw::vga::kCellWidth;
constexpr int kSceneHeight = kRows * fw::vga::kCellHeight;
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

// The scene in the middle of a transparent square of kSide pixels.
std::vector<uint32_t> draw_scene() {
  std::array<uint8_t, fw::pc::kPageBytes> page{};
  for (int row = 0; row < kRows; ++row) {
    for (int col = 0; col < kCols; ++col) {
      const Cell cell = cell_for(kScene[row][col]);
      page[(row * fw::pc::kColumns + col) * 2] = cell.ch;
      page[(row * fw::pc::kColumns + col) * 2 + 1] = cell.attr;
    }
  }
  std::vector<uint32_t> screen(static_cast<size_t>(fw::vga::kScreenWidth) * fw::vga::kScreenHeight);
  const fw::pc::Cursor hidden{1, 1, fw::pc::CursorShape::hidden};
  fw::vga::draw_screen(page.data(), hidden, true, false, screen);
  std::vector<uint32_t> square(static_cast<size_t>(kSide) * kSide, 0);
  const int left = (kSide - kSceneWidth) / 2;
  const int top = (kSide - kSceneHeight) / 2;
  for (int y = 0; y < kSceneHeight; ++y) {
    for (int x = 0; x < kSceneWidth; ++x)
      square[static_cast<size_t>(y + top) * kSide + x + left] =
          screen[static_cast<size_t>(y) * fw::vga::kScreenWidth + x];
  }
  return square;
}

// Each pixel of the result is the mean of the square it covers, weighted by
// the part of each pixel it covers, in premultiplied alpha.
std::vector<uint32_t> scale(const std::vector<uint32_t>& src, int size) {
  std::vector<uint32_t> out(static_cast<size_t>(size) * size);
  const double step = static_cast<double>(kSide) / size;
  const auto overlap = [](double a0, double a1, int i) {
    return std::max(0.0, std::min(a1, i + 1.0) - std::max(a0, double(i)));
  };
  for (int oy = 0; oy < size; ++oy) {
    for (int ox = 0; ox < size; ++ox) {
      const double x0 = ox * step, x1 = (ox + 1) * step, y0 = oy * step, y1 = (oy + 1) * step;
      std::array<double, 4> sum{};  // a, r, g, b
      for (int y = static_cast<int>(y0); y < y1 && y < kSide; ++y) {
        for (int x = static_cast<int>(x0); x < x1 && x < kSide; ++x) {
          const double w = overlap(x0, x1, x) * overlap(y0, y1, y);
          const uint32_t p = src[static_cast<size_t>(y) * kSide + x];
          const double a = (p >> 24) / 255.0;
          sum[0] += w * a;
          for (int c = 0; c < 3; ++c) sum[1 + c] += w * a * ((p >> (16 - 8 * c)) & 0xFF);
        }
      }
      const double area = step * step;
      uint32_t pixel = 0;
      if (sum[0] > 0) {
        pixel = static_cast<uint32_t>(sum[0] / area * 255.0 + 0.5) << 24;
        for (int c = 0; c < 3; ++c) pixel |= static_cast<uint32_t>(sum[1 + c] / sum[0] + 0.5) << (16 - 8 * c);
      }
      out[static_cast<size_t>(oy) * size + ox] = pixel;
    }
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: mkicon OUT_DIR SIZE...\n");
    return 2;
  }
  const std::vector<uint32_t> scene = draw_scene();
  for (int i = 2; i < argc; ++i) {
    const int size = std::atoi(argv[i]);
    const std::string path = std::string(argv[1]) + "/fallwerk-" + std::to_string(size) + ".png";
    if (size < 1 || size > 1024 || !fw::tools::write_png(path, scale(scene, size), size, size, true)) {
      std::fprintf(stderr, "mkicon: %s was not made\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
