// SPDX-License-Identifier: GPL-2.0-or-later
// The VGA text font: 256 glyphs of 8 x 16 pixels in code-page-437 order.
// The build makes it from a console font of the system (tools/mkfont).
#pragma once

#include <array>
#include <cstdint>

namespace fw::vga {

constexpr int kGlyphWidth = 8;
constexpr int kGlyphHeight = 16;

// Rows top first; bit 7 is the left column.
using Glyph = std::array<uint8_t, kGlyphHeight>;

extern const std::array<Glyph, 256> kFont;

}  // namespace fw::vga
