// SPDX-License-Identifier: GPL-2.0-or-later
#include "frontend/terminal/palette.h"

namespace fw::term {

namespace {

constexpr std::array<int, 6> kCubeLevels = {0, 95, 135, 175, 215, 255};

// The index must be 16..255, since a lower one would make the cube index negative. For 130, i is
// 114: 114 / 36 = 3 gives red 175, 114 / 6 % 6 = 1 gives green 95, and 114 % 6 = 0 gives blue 0.
constexpr Rgb rgb256(int index) {
  if (index >= 232) {
    // The ramp runs from 8 at index 232 to 238 at 255, so the value fits a byte.
    const auto v = static_cast<uint8_t>(8 + 10 * (index - 232));
    return {v, v, v};
  }
  const int i = index - 16;
  return {static_cast<uint8_t>(kCubeLevels[i / 36]), static_cast<uint8_t>(kCubeLevels[i / 6 % 6]),
          static_cast<uint8_t>(kCubeLevels[i % 6])};
}

constexpr int distance2(Rgb a, Rgb b) {
  const int dr = a.r - b.r;
  const int dg = a.g - b.g;
  const int db = a.b - b.b;
  return dr * dr + dg * dg + db * db;
}

constexpr int nearest256(Rgb color) {
  int best = 16;
  int best_d = distance2(color, rgb256(16));
  for (int i = 17; i < 256; ++i) {
    const int d = distance2(color, rgb256(i));
    // Strictly less, so on a tie the lowest index stays and a cube colour wins over an equally
    // near grey.
    if (d < best_d) best = i, best_d = d;
  }
  return best;
}

// For every palette.
constexpr std::array<std::array<int, 16>, vga::kPalettes.size()> make_xterm256() {
  std::array<std::array<int, 16>, vga::kPalettes.size()> t{};
  for (size_t p = 0; p < t.size(); ++p)
    for (size_t i = 0; i < 16; ++i) t[p][i] = nearest256(vga::kPalettes[p][i]);
  return t;
}
// Worked out at compile time: the search through 240 candidates for each colour costs nothing
// while playing.
constexpr auto kXterm256 = make_xterm256();

// BIOS bits are blue=1, green=2, red=4; ANSI has red=1, green=2, blue=4.
constexpr std::array<int, 16> kAnsi16 = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

// Masks rather than saturates: 16 becomes 0, not 15. This keeps the table lookups in range.
int clamp_vga(int vga) { return vga & 0x0F; }

std::string sgr(ColorMode mode, int vga, bool background) {
  vga = clamp_vga(vga);
  switch (mode) {
    case ColorMode::truecolor: {
      const Rgb c = vga::colors()[vga];
      return std::string(background ? "48;2;" : "38;2;") + std::to_string(c.r) + ';' +
             std::to_string(c.g) + ';' + std::to_string(c.b);
    }
    case ColorMode::palette256:
      // The palette is looked up at each call, but Renderer keeps the strings it gets in its
      // constructor, so a later change of palette does not reach them.
      return std::string(background ? "48;5;" : "38;5;") + std::to_string(kXterm256[vga::g_palette][vga]);
    case ColorMode::ansi16: {
      const int a = kAnsi16[vga];
      // BIOS 6 is ANSI 3, so 33 or 43; BIOS 14 is ANSI 11, so 93 or 103.
      const int base = a < 8 ? (background ? 40 : 30) : (background ? 100 : 90);
      return std::to_string(base + a % 8);
    }
  }
  return {};
}

}  // namespace

Rgb xterm256_rgb(int index) { return index < 16 || index > 255 ? Rgb{} : rgb256(index); }

int nearest_xterm256(Rgb color) { return nearest256(color); }

int vga_to_xterm256(int vga) { return kXterm256[vga::g_palette][clamp_vga(vga)]; }

int vga_to_ansi16(int vga) { return kAnsi16[clamp_vga(vga)]; }

std::string sgr_foreground(ColorMode mode, int vga) { return sgr(mode, vga, false); }

std::string sgr_background(ColorMode mode, int vga) { return sgr(mode, vga, true); }

std::string palette_set_bytes(PaletteControl control) {
  static constexpr char kHex[] = "0123456789abcdef";
  const auto hex2 = [](std::string& out, uint8_t v) {
    out += kHex[v >> 4];
    out += kHex[v & 15];
  };
  std::string out;
  switch (control) {
    case PaletteControl::none: break;
    case PaletteControl::osc4:
      // One string for all 16, so a terminal repaints once.
      out = "\x1b]4";
      for (int vga = 0; vga < 16; ++vga) {
        const Rgb c = vga::colors()[vga];
        // The slot is the ANSI number, the colour the BIOS one: BIOS blue, 1, goes into slot 4.
        // The leading semicolon also parts the first entry from the 4.
        out += ';' + std::to_string(vga_to_ansi16(vga)) + ";rgb:";
        hex2(out, c.r);
        out += '/';
        hex2(out, c.g);
        out += '/';
        hex2(out, c.b);
      }
      out += "\x1b\\";
      break;
    case PaletteControl::linux_console:
      for (int vga = 0; vga < 16; ++vga) {
        const Rgb c = vga::colors()[vga];
        out += "\x1b]P";
        // One hex digit for the slot and six for the colour: the fixed length ends the sequence,
        // so it has no terminator.
        out += kHex[vga_to_ansi16(vga)];
        hex2(out, c.r);
        hex2(out, c.g);
        hex2(out, c.b);
      }
      break;
  }
  return out;
}

std::string palette_reset_bytes(PaletteControl control, std::string_view own_colours) {
  switch (control) {
    case PaletteControl::none: return {};
    case PaletteControl::osc4: {
      std::string out = "\x1b]104\x1b\\";
      if (!own_colours.empty()) {
        // Sent after the reset, which would otherwise undo these colours.
        out += "\x1b]4;";
        out += own_colours;
        out += "\x1b\\";
      }
      return out;
    }
    case PaletteControl::linux_console: return "\x1b]R";
  }
  return {};
}

std::string own_colours_from(const std::array<std::string, 16>& reported) {
  std::string out;
  for (size_t i = 0; i < reported.size(); ++i) {
    // An unanswered colour is left out, but the others keep their own ANSI index. With no answers
    // the result is empty, and palette_reset_bytes sends the reset alone.
    if (reported[i].empty()) continue;
    if (!out.empty()) out += ';';
    out += std::to_string(i) + ';' + reported[i];
  }
  return out;
}

}  // namespace fw::term
