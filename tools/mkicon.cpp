// SPDX-License-Identifier: GPL-2.0-or-later
// mkicon: the program's icon (frontend/common/vga_icon.h), written as a PNG
// of each size asked for, scaled from the one picture.
//
//   mkicon OUT_DIR SIZE...     (writes OUT_DIR/fallwerk-SIZE.png)
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/common/vga_icon.h"
#include "tools/png.h"

namespace {

// Each pixel of the result is the mean of the square it covers, weighted by
// the part of each pixel it covers, in premultiplied alpha.
std::vector<uint32_t> scale(const fw::vga::Icon& icon, int size) {
  const int kSide = icon.side;
  const std::vector<uint32_t>& src = icon.pixels;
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
  const fw::vga::Icon scene = fw::vga::draw_icon();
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
