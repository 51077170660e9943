// SPDX-License-Identifier: GPL-2.0-or-later
// mkfont: the VGA text font of the window front end, taken from a console
// font of the system (PSF 1 or 2, 8 x 16, with a Unicode table) and put in
// code-page-437 order through the font's own Unicode table, so that every
// code shows the character code page 437 has there.
//
//   mkfont --out vga_font.cpp [--name NAME] FONT.psf
//
// NAME is what the made file says it came from (the font file by default).
// The build runs it on Debian's console-data font (decompressed first) and
// compiles what it writes.  A font without a glyph for one of the 256
// characters is refused, with the characters named.

#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/cp437.h"

namespace {

constexpr int kHeight = 16;

struct Font {
  std::vector<std::array<uint8_t, kHeight>> glyphs;
  std::map<char32_t, size_t> glyph_of;  // the first glyph that claims a character
};

uint32_t le32(const std::string& b, size_t at) {
  if (at + 4 > b.size()) throw std::runtime_error("the file ends inside its header");
  return uint32_t{static_cast<uint8_t>(b[at])} | uint32_t{static_cast<uint8_t>(b[at + 1])} << 8 |
         uint32_t{static_cast<uint8_t>(b[at + 2])} << 16 | uint32_t{static_cast<uint8_t>(b[at + 3])} << 24;
}

void read_glyphs(const std::string& b, size_t at, size_t count, size_t bytes_per_glyph, Font& font) {
  if (at + count * bytes_per_glyph > b.size()) throw std::runtime_error("the file ends inside its glyphs");
  for (size_t g = 0; g < count; ++g) {
    std::array<uint8_t, kHeight> rows{};
    for (int r = 0; r < kHeight; ++r) rows[r] = static_cast<uint8_t>(b[at + g * bytes_per_glyph + r]);
    font.glyphs.push_back(rows);
  }
}

void claim(Font& font, char32_t cp, size_t glyph) { font.glyph_of.emplace(cp, glyph); }

// PSF 1: 256 or 512 glyphs of 8 x charsize; its table lists, for each glyph,
// 16-bit code points up to FFFF, sequences (after FFFE) left out.
Font read_psf1(const std::string& b) {
  const auto mode = static_cast<uint8_t>(b[2]);
  const auto height = static_cast<uint8_t>(b[3]);
  if (height != kHeight) throw std::runtime_error("not an 8 x 16 font (8 x " + std::to_string(height) + ")");
  if ((mode & 0x06) == 0) throw std::runtime_error("the font has no Unicode table");
  Font font;
  const size_t count = (mode & 0x01) ? 512 : 256;
  read_glyphs(b, 4, count, kHeight, font);
  size_t at = 4 + count * kHeight;
  for (size_t g = 0; g < count; ++g) {
    bool sequence = false;
    for (;;) {
      if (at + 2 > b.size()) throw std::runtime_error("the Unicode table ends early");
      const auto v =
          static_cast<char32_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
      at += 2;
      if (v == 0xFFFF) break;
      if (v == 0xFFFE) sequence = true;
      if (!sequence) claim(font, v, g);
    }
  }
  return font;
}

// PSF 2: its table holds UTF-8, each glyph's list ended by FF, sequences
// after FE.
Font read_psf2(const std::string& b) {
  const uint32_t header = le32(b, 8), flags = le32(b, 12), count = le32(b, 16), bytes = le32(b, 20);
  const uint32_t height = le32(b, 24), width = le32(b, 28);
  if (width != 8 || height != kHeight)
    throw std::runtime_error("not an 8 x 16 font (" + std::to_string(width) + " x " + std::to_string(height) +
                             ")");
  if ((flags & 1) == 0) throw std::runtime_error("the font has no Unicode table");
  Font font;
  read_glyphs(b, header, count, bytes, font);
  size_t at = header + size_t{count} * bytes;
  for (size_t g = 0; g < count; ++g) {
    bool sequence = false;
    for (;;) {
      if (at >= b.size()) throw std::runtime_error("the Unicode table ends early");
      const auto lead = static_cast<uint8_t>(b[at]);
      if (lead == 0xFF) {
        ++at;
        break;
      }
      if (lead == 0xFE) {
        sequence = true;
        ++at;
        continue;
      }
      const int32_t cp = fw::pc::utf8_next_code_point(b, at);
      if (cp < 0) throw std::runtime_error("a broken character in the Unicode table");
      if (!sequence) claim(font, static_cast<char32_t>(cp), g);
    }
  }
  return font;
}

Font read_font(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  const std::string b{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (b.size() >= 4 && static_cast<uint8_t>(b[0]) == 0x36 && static_cast<uint8_t>(b[1]) == 0x04)
    return read_psf1(b);
  if (b.size() >= 32 && le32(b, 0) == 0x864AB572) return read_psf2(b);
  throw std::runtime_error(path + " is no PSF font (a .gz must be decompressed first)");
}

std::string hex(unsigned v, int digits) {
  std::array<char, 16> buf{};
  std::snprintf(buf.data(), buf.size(), "%0*X", digits, v);
  return buf.data();
}

std::string source(const Font& font, const std::string& from) {
  std::string missing;
  std::string out = "// The VGA text font in code-page-437 order, made by tools/mkfont from\n// " + from +
                    ": do not edit.\n// Each glyph is 16 rows, top first, bit 7 the left column.\n"
                    "#include \"frontend/common/vga_font.h\"\n\nnamespace fw::vga {\n\n"
                    "const std::array<Glyph, 256> kFont = {{\n";
  for (int c = 0; c < 256; ++c) {
    const char32_t cp = fw::pc::cp437_to_unicode(static_cast<uint8_t>(c));
    const auto it = font.glyph_of.find(cp);
    if (it == font.glyph_of.end()) {
      missing += " " + hex(c, 2) + " (U+" + hex(static_cast<unsigned>(cp), 4) + ")";
      continue;
    }
    out += "    {";
    for (int r = 0; r < kHeight; ++r) out += (r ? ", 0x" : "0x") + hex(font.glyphs[it->second][r], 2);
    // A backslash would carry the comment on to the next line.
    const std::string shown =
        c == '\\' ? "backslash" : std::string(fw::pc::cp437_to_utf8(static_cast<uint8_t>(c)));
    out += "},  // " + hex(c, 2) + " " + shown + "\n";
  }
  if (!missing.empty()) throw std::runtime_error("the font has no glyph for" + missing);
  out += "}};\n\n}  // namespace fw::vga\n";
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  std::string out_path, font_path, name;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--out" && i + 1 < argc) {
      out_path = argv[++i];
    } else if (arg == "--name" && i + 1 < argc) {
      name = argv[++i];
    } else if (font_path.empty() && !arg.starts_with("--")) {
      font_path = arg;
    } else {
      font_path.clear();
      break;
    }
  }
  if (out_path.empty() || font_path.empty()) {
    std::fprintf(stderr, "usage: mkfont --out FILE.cpp [--name NAME] FONT.psf\n");
    return 2;
  }
  try {
    const std::string text = source(read_font(font_path), name.empty() ? font_path : name);
    std::ofstream out(out_path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) throw std::runtime_error("cannot write " + out_path);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "mkfont: %s\n", e.what());
    return 1;
  }
  return 0;
}
