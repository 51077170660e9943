// SPDX-License-Identifier: GPL-2.0-or-later
// How to ask a terminal for the 16 colours of the PC's text screen.
//
// Attribute colours are BIOS colour numbers (0 black .. 15 white).  A
// terminal gets them as 24-bit RGB, as the nearest xterm-256 colour, or as
// one of its 16 ANSI colours, whose order differs from the BIOS order.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "frontend/common/vga_palette.h"
#include "frontend/terminal/renderer.h"
#include "frontend/terminal/terminal_port.h"

namespace fw::term {

using vga::kVgaColors;
using vga::Rgb;

// The colour an xterm-256 index 16..255 stands for (the 6x6x6 cube, then
// the grey ramp).  Indices 0..15 follow the user's theme and have none.
Rgb xterm256_rgb(int index);

// The xterm-256 colour (16..255) nearest to a colour.
int nearest_xterm256(Rgb color);

// The xterm-256 colour for a BIOS colour 0..15.
int vga_to_xterm256(int vga);

// The ANSI colour 0..15 for a BIOS colour 0..15 (red and blue swap places,
// and so do cyan and brown/yellow).
int vga_to_ansi16(int vga);

// SGR parameters that select BIOS colour vga as foreground or background,
// e.g. "38;2;170;85;0", "48;5;130", "33" or "100" (no CSI, no final 'm').
std::string sgr_foreground(ColorMode mode, int vga);
std::string sgr_background(ColorMode mode, int vga);

// What makes the terminal's 16 ANSI colours the VGA colours (so that a
// 16-colour terminal shows brown as brown), and what gives it its own back:
// the reset to its configured colours, then the colours it reported at
// start (own_colours as ScreenModes keeps them), which also serves a
// terminal without the reset and keeps colours a user set at run time.
std::string palette_set_bytes(PaletteControl control);
std::string palette_reset_bytes(PaletteControl control, std::string_view own_colours = {});

// own_colours for ScreenModes from the terminal's answers.
std::string own_colours_from(const std::array<std::string, 16>& reported);

}  // namespace fw::term
