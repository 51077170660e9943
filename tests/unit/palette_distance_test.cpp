// SPDX-License-Identifier: GPL-2.0-or-later
// The palettes keep every two colours the game shows side by side apart for
// the colour vision each is made for.
//
// Which pairs: every pair of the 16.  A tile may have any of the colours 1
// to 15 (the editor's + and -, the handicap rows' random ones), lies on the
// black well and against any other tile; the texts and frames of the
// windows are pairs of the same 16.
//
// Colour vision is simulated as Machado, Oliveira and Fernandes (2009)
// do, with their matrices for severity 1.0 on linear sRGB (a complete
// dichromacy); the difference of two colours is CIE76, the distance in
// CIELAB (D65).  Thresholds: 25 for the palette's own vision and for normal
// vision (the VGA's closest pair, light blue on blue, is 28); the high-
// contrast palette 36 for normal vision and 18 for each dichromacy, with
// each dark colour (1 to 7) at least as far from black as the VGA's and
// each light one lighter than its dark one.  A difference of 2.3 is about
// the least an eye tells apart side by side; colours read at a glance in a
// falling tile need ten times that.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "frontend/common/settings.h"
#include "frontend/common/vga_palette.h"
#include "frontend/terminal/palette.h"

namespace fw {
namespace {

using Matrix = std::array<std::array<double, 3>, 3>;
constexpr Matrix kNormal{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
constexpr Matrix kProtanopia{
    {{0.152286, 1.052583, -0.204868}, {0.114503, 0.786281, 0.099216}, {-0.003882, -0.048116, 1.051998}}};
constexpr Matrix kDeuteranopia{
    {{0.367322, 0.860646, -0.227968}, {0.280085, 0.672501, 0.047413}, {-0.011820, 0.042940, 0.968881}}};
constexpr Matrix kTritanopia{
    {{1.255528, -0.076749, -0.178779}, {-0.078411, 0.930809, 0.147602}, {0.004733, 0.691367, 0.303900}}};

struct Lab {
  double l, a, b;
};

double linear(uint8_t v) {
  const double c = v / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// The colour as a viewer with that vision sees it, in CIELAB.
Lab seen(vga::Rgb c, const Matrix& vision) {
  const std::array<double, 3> in{linear(c.r), linear(c.g), linear(c.b)};
  std::array<double, 3> rgb{};
  for (int i = 0; i < 3; ++i)
    rgb[i] = std::clamp(vision[i][0] * in[0] + vision[i][1] * in[1] + vision[i][2] * in[2], 0.0, 1.0);
  const double x = 0.4124564 * rgb[0] + 0.3575761 * rgb[1] + 0.1804375 * rgb[2];
  const double y = 0.2126729 * rgb[0] + 0.7151522 * rgb[1] + 0.0721750 * rgb[2];
  const double z = 0.0193339 * rgb[0] + 0.1191920 * rgb[1] + 0.9503041 * rgb[2];
  const auto f = [](double t) { return t > 216.0 / 24389 ? std::cbrt(t) : (24389.0 / 27 * t + 16) / 116; };
  const double fx = f(x / 0.95047), fy = f(y), fz = f(z / 1.08883);
  return {116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
}

double cie76(Lab p, Lab q) { return std::hypot(p.l - q.l, p.a - q.a, p.b - q.b); }

struct Closest {
  double difference = 1e9;
  int first = 0, second = 0;
};

Closest closest_pair(const std::array<vga::Rgb, 16>& palette, const Matrix& vision) {
  Closest out;
  for (int i = 0; i < 16; ++i) {
    for (int j = i + 1; j < 16; ++j) {
      const double d = cie76(seen(palette[i], vision), seen(palette[j], vision));
      if (d < out.difference) out = {d, i, j};
    }
  }
  return out;
}

TEST(Palettes, EveryTwoColoursStayApartForTheVisionTheyAreFor) {
  struct Vision {
    const char* name;
    const Matrix& matrix;
    double threshold;
  };
  struct Case {
    settings::Palette palette;
    std::vector<Vision> visions;
  } cases[] = {
      {settings::Palette::vga, {{"normal", kNormal, 25}}},
      {settings::Palette::deuteranopia, {{"deuteranopia", kDeuteranopia, 25}, {"normal", kNormal, 25}}},
      {settings::Palette::protanopia, {{"protanopia", kProtanopia, 25}, {"normal", kNormal, 25}}},
      {settings::Palette::tritanopia, {{"tritanopia", kTritanopia, 25}, {"normal", kNormal, 25}}},
      {settings::Palette::high_contrast,
       {{"normal", kNormal, 36},
        {"deuteranopia", kDeuteranopia, 18},
        {"protanopia", kProtanopia, 18},
        {"tritanopia", kTritanopia, 18}}},
  };
  for (const Case& c : cases) {
    for (const Vision& v : c.visions) {
      const Closest pair = closest_pair(vga::kPalettes[static_cast<int>(c.palette)], v.matrix);
      EXPECT_GE(pair.difference, v.threshold)
          << settings::palette_name(c.palette) << " seen with " << v.name << " vision: colours " << pair.first
          << " and " << pair.second << " differ by " << pair.difference;
    }
  }
  // Black stays black: the well and every window's shadow.
  for (const auto& palette : vga::kPalettes) EXPECT_EQ(palette[0], (vga::Rgb{0, 0, 0}));
}

// High contrast takes nothing from the contrast the VGA's colours have: a
// dark colour on the black well, a light one over its dark one.
TEST(Palettes, HighContrastKeepsDarkColoursFromBlackAndLightOnesLighter) {
  const auto& high = vga::kPalettes[static_cast<int>(settings::Palette::high_contrast)];
  const Lab black = seen(high[0], kNormal);
  for (int i = 1; i < 8; ++i) {
    SCOPED_TRACE(i);
    EXPECT_GE(cie76(seen(high[i], kNormal), black), cie76(seen(vga::kVgaColors[i], kNormal), black));
    EXPECT_GE(seen(high[i + 8], kNormal).l, seen(high[i], kNormal).l + 10);
  }
  EXPECT_EQ(high[15], (vga::Rgb{0xFF, 0xFF, 0xFF}));
}

// What the palettes are for: the VGA's own colours run together for each
// dichromacy (green and brown for deuteranopia, cyan and light grey for
// protanopia, green and cyan for tritanopia).
TEST(Palettes, TheVgaColoursAreTooCloseForEachDichromacy) {
  for (const Matrix* vision : {&kDeuteranopia, &kProtanopia, &kTritanopia})
    EXPECT_LT(closest_pair(vga::kVgaColors, *vision).difference, 12);
}

// The terminal takes the chosen palette in each of its forms.
TEST(Palettes, TheTerminalShowsTheChosenPaletteIn24BitIn256ColoursAndInItsOwn16) {
  using term::ColorMode;
  const vga::Rgb yellow = vga::kPalettes[static_cast<int>(settings::Palette::tritanopia)][14];
  settings::use_palette(settings::Palette::tritanopia);
  const std::string truecolor = term::sgr_foreground(ColorMode::truecolor, 14);
  const std::string indexed = term::sgr_background(ColorMode::palette256, 14);
  const std::string set = term::palette_set_bytes(term::PaletteControl::osc4);
  settings::use_palette(settings::Palette::vga);
  EXPECT_EQ(truecolor, "38;2;" + std::to_string(yellow.r) + ";" + std::to_string(yellow.g) + ";" +
                           std::to_string(yellow.b));
  EXPECT_EQ(indexed, "48;5;" + std::to_string(term::nearest_xterm256(yellow)));
  EXPECT_NE(set.find(";11;rgb:ed/d9/2b"), std::string::npos);  // ANSI 11 is the BIOS's yellow
  // And the VGA's again once it is chosen.
  EXPECT_EQ(term::sgr_foreground(ColorMode::truecolor, 14), "38;2;255;255;85");
  EXPECT_EQ(term::sgr_background(ColorMode::palette256, 6), "48;5;130");
}

}  // namespace
}  // namespace fw
