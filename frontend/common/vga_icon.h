// SPDX-License-Identifier: GPL-2.0-or-later
// The program's icon: the bottom of a well in the game's double frame, with
// tiles of the game's colours as full blocks, drawn as the VGA draws its text
// screen.  The installed icons are made from it, and the window shows it.
#pragma once

#include <cstdint>
#include <vector>

namespace fw::vga {

struct Icon {
  int side = 0;                  // a square of side x side pixels
  std::vector<uint32_t> pixels;  // 0xAARRGGBB, row by row; transparent around the scene
};

Icon draw_icon();

}  // namespace fw::vga
