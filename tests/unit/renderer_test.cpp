// SPDX-License-Identifier: GPL-2.0-or-later
#include "frontend/terminal/renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "frontend/terminal/palette.h"
#include "platform/cp437.h"

namespace fw::term {
namespace {

using pc::Cursor;
using pc::CursorShape;
using pc::Focus;

// ---------------------------------------------------------------- palette

TEST(Palette, VgaColours) {
  const uint32_t expected[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                 0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
  for (int i = 0; i < 16; ++i) {
    const Rgb c = kVgaColors[i];
    EXPECT_EQ(static_cast<uint32_t>(c.r << 16 | c.g << 8 | c.b), expected[i]) << "colour " << i;
  }
}

TEST(Palette, XtermAndAnsiIndices) {
  // Greys go to the grey ramp where it is closer than the cube; 0-15 are never used.
  const int xterm[16] = {16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231};
  const int ansi[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(vga_to_xterm256(i), xterm[i]) << "colour " << i;
    EXPECT_EQ(vga_to_ansi16(i), ansi[i]) << "colour " << i;
  }
}

TEST(Palette, Xterm256Colours) {
  EXPECT_EQ(xterm256_rgb(16), (Rgb{0, 0, 0}));
  EXPECT_EQ(xterm256_rgb(130), (Rgb{175, 95, 0}));
  EXPECT_EQ(xterm256_rgb(231), (Rgb{255, 255, 255}));
  EXPECT_EQ(xterm256_rgb(232), (Rgb{8, 8, 8}));
  EXPECT_EQ(xterm256_rgb(255), (Rgb{238, 238, 238}));
  for (int i = 16; i < 256; ++i) EXPECT_EQ(nearest_xterm256(xterm256_rgb(i)), i) << i;
}

TEST(Palette, SgrParameters) {
  const struct {
    ColorMode mode;
    int vga;
    const char* fg;
    const char* bg;
  } cases[] = {
      {ColorMode::truecolor, 6, "38;2;170;85;0", "48;2;170;85;0"},
      {ColorMode::truecolor, 15, "38;2;255;255;255", "48;2;255;255;255"},
      {ColorMode::palette256, 6, "38;5;130", "48;5;130"},
      {ColorMode::palette256, 0, "38;5;16", "48;5;16"},
      {ColorMode::ansi16, 0, "30", "40"},
      {ColorMode::ansi16, 1, "34", "44"},
      {ColorMode::ansi16, 4, "31", "41"},
      {ColorMode::ansi16, 6, "33", "43"},
      {ColorMode::ansi16, 7, "37", "47"},
      {ColorMode::ansi16, 8, "90", "100"},
      {ColorMode::ansi16, 9, "94", "104"},
      {ColorMode::ansi16, 14, "93", "103"},
      {ColorMode::ansi16, 15, "97", "107"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sgr_foreground(c.mode, c.vga), c.fg);
    EXPECT_EQ(sgr_background(c.mode, c.vga), c.bg);
  }
}

TEST(Palette, SettingTheTerminalsSixteenColours) {
  // ANSI numbers: the BIOS's blue is ANSI 4, its brown ANSI 3.
  EXPECT_EQ(
      palette_set_bytes(PaletteControl::osc4),
      "\x1b]4;0;rgb:00/00/00;4;rgb:00/00/aa;2;rgb:00/aa/00;6;rgb:00/aa/aa;1;rgb:aa/00/00;5;rgb:aa/00/aa;"
      "3;rgb:aa/55/00;7;rgb:aa/aa/aa;8;rgb:55/55/55;12;rgb:55/55/ff;10;rgb:55/ff/55;14;rgb:55/ff/ff;"
      "9;rgb:ff/55/55;13;rgb:ff/55/ff;11;rgb:ff/ff/55;15;rgb:ff/ff/ff\x1b\\");
  EXPECT_EQ(palette_set_bytes(PaletteControl::linux_console),
            "\x1b]P0000000\x1b]P40000aa\x1b]P200aa00\x1b]P600aaaa\x1b]P1aa0000\x1b]P5aa00aa\x1b]P3aa5500"
            "\x1b]P7aaaaaa\x1b]P8555555\x1b]Pc5555ff\x1b]Pa55ff55\x1b]Pe55ffff\x1b]P9ff5555\x1b]Pdff55ff"
            "\x1b]Pbffff55\x1b]Pfffffff");
  EXPECT_EQ(palette_set_bytes(PaletteControl::none), "");
  EXPECT_EQ(palette_reset_bytes(PaletteControl::osc4), "\x1b]104\x1b\\");
  EXPECT_EQ(palette_reset_bytes(PaletteControl::linux_console), "\x1b]R");
  EXPECT_EQ(palette_reset_bytes(PaletteControl::none), "");
}

// ---------------------------------------------------------------- terminal model

// An 80 x 25 terminal that understands what the renderer may send and fails
// the test on anything else, on text written in the pending-wrap state and
// on unbalanced synchronized-update marks.
class Terminal {
 public:
  static constexpr int kDefault = -1;
  struct Cell {
    std::string glyph = " ";
    int fg = kDefault;
    int bg = kDefault;
  };

  explicit Terminal(ColorMode mode, bool repeat = false) : mode_(mode), repeat_(repeat) {}

  void feed(const std::string& bytes) {
    written_.clear();
    size_t i = 0;
    while (i < bytes.size()) {
      if (bytes[i] == '\x1b') {
        i = escape(bytes, i);
      } else if (bytes[i] == '\n' || bytes[i] == '\b' || bytes[i] == '\r') {
        EXPECT_FALSE(pending_wrap_) << "a relative move from the pending wrap";
        if (bytes[i] == '\n') {
          EXPECT_LT(y_, 25) << "a line feed at the bottom scrolls";
          ++y_;
        } else if (bytes[i] == '\b') {
          x_ = std::max(1, x_ - 1);
        } else {
          x_ = 1;
        }
        ++i;
      } else {
        i = print(bytes, i);
      }
    }
    EXPECT_FALSE(in_sync_) << "frame left synchronized update on";
  }

  // The colour the renderer should have sent for BIOS colour vga.
  int colour(int vga) const {
    switch (mode_) {
      case ColorMode::truecolor: {
        const Rgb c = kVgaColors[vga];
        return c.r << 16 | c.g << 8 | c.b;
      }
      case ColorMode::palette256:
        return 0x1000000 + vga_to_xterm256(vga);
      case ColorMode::ansi16:
        return 0x2000000 + vga_to_ansi16(vga);
    }
    return kDefault;
  }

  const Cell& at(int x, int y) const { return cells_[(y - 1) * 80 + (x - 1)]; }
  const std::set<int>& written() const { return written_; }  // cells of the last feed
  int x() const { return x_; }
  int y() const { return y_; }
  bool cursor_visible() const { return visible_; }
  int cursor_style() const { return style_; }
  int sync_frames() const { return sync_frames_; }

 private:
  size_t escape(const std::string& s, size_t i) {
    if (i + 1 >= s.size() || s[i + 1] != '[') {
      ADD_FAILURE() << "unexpected escape at " << i;
      return i + 1;
    }
    i += 2;
    bool private_mode = false;
    if (i < s.size() && s[i] == '?') private_mode = true, ++i;
    std::vector<int> params;
    std::string intermediates;
    int cur = -1;
    for (; i < s.size(); ++i) {
      const char c = s[i];
      if (c >= '0' && c <= '9') {
        cur = (cur < 0 ? 0 : cur * 10) + (c - '0');
      } else if (c == ';') {
        params.push_back(cur);
        cur = -1;
      } else if (c >= 0x20 && c <= 0x2F) {
        intermediates += c;
      } else {
        break;
      }
    }
    params.push_back(cur);
    if (i >= s.size()) {
      ADD_FAILURE() << "escape cut short";
      return i;
    }
    control(s[i], params, intermediates, private_mode);
    return i + 1;
  }

  void control(char final, const std::vector<int>& p, const std::string& inter, bool priv) {
    const auto arg = [&p](size_t k, int dflt) { return k < p.size() && p[k] >= 0 ? p[k] : dflt; };
    if (priv && (final == 'h' || final == 'l')) {
      const bool on = final == 'h';
      if (arg(0, 0) == 25) {
        visible_ = on;
      } else if (arg(0, 0) == 2026) {
        EXPECT_NE(in_sync_, on) << "sync mark twice";
        if (on) ++sync_frames_;
        in_sync_ = on;
      } else {
        ADD_FAILURE() << "private mode " << arg(0, 0);
      }
    } else if (final == 'q' && inter == " ") {
      style_ = arg(0, 0);
    } else if (final == 'H' && inter.empty() && !priv) {
      y_ = arg(0, 1);
      x_ = arg(1, 1);
      EXPECT_TRUE(x_ >= 1 && x_ <= 80 && y_ >= 1 && y_ <= 25) << x_ << "," << y_;
      pending_wrap_ = false;
    } else if ((final == 'A' || final == 'B' || final == 'C' || final == 'D') && inter.empty() && !priv) {
      EXPECT_FALSE(pending_wrap_) << "a relative move from the pending wrap";
      const int n = arg(0, 1);
      if (final == 'A') y_ = std::max(1, y_ - n);
      if (final == 'B') y_ = std::min(25, y_ + n);
      if (final == 'C') x_ = std::min(80, x_ + n);
      if (final == 'D') x_ = std::max(1, x_ - n);
    } else if (final == 'J' && arg(0, 0) == 2) {
      for (Cell& c : cells_) c = Cell{" ", fg_, bg_};
    } else if (final == 'm' && inter.empty() && !priv) {
      sgr(p);
    } else if (final == 'b' && inter.empty() && !priv) {
      EXPECT_TRUE(repeat_) << "REP sent to a terminal without it";
      EXPECT_FALSE(last_glyph_.empty()) << "REP with nothing to repeat";
      for (int n = arg(0, 1); n > 0 && !last_glyph_.empty(); --n) print(last_glyph_, 0);
    } else {
      ADD_FAILURE() << "unexpected control " << final;
    }
  }

  void sgr(const std::vector<int>& p) {
    for (size_t k = 0; k < p.size(); ++k) {
      const int v = std::max(p[k], 0);
      if (v == 0) {
        fg_ = bg_ = kDefault;
      } else if ((v == 38 || v == 48) && k + 1 < p.size()) {
        int c = kDefault;
        if (p[k + 1] == 2 && k + 4 < p.size()) {
          c = p[k + 2] << 16 | p[k + 3] << 8 | p[k + 4];
          k += 4;
        } else if (p[k + 1] == 5 && k + 2 < p.size()) {
          c = 0x1000000 + p[k + 2];
          k += 2;
        } else {
          ADD_FAILURE() << "bad extended colour";
        }
        (v == 38 ? fg_ : bg_) = c;
      } else if (v >= 30 && v <= 37) {
        fg_ = 0x2000000 + v - 30;
      } else if (v >= 90 && v <= 97) {
        fg_ = 0x2000000 + v - 90 + 8;
      } else if (v >= 40 && v <= 47) {
        bg_ = 0x2000000 + v - 40;
      } else if (v >= 100 && v <= 107) {
        bg_ = 0x2000000 + v - 100 + 8;
      } else {
        ADD_FAILURE() << "unexpected SGR " << v;
      }
    }
  }

  size_t print(const std::string& s, size_t i) {
    const auto lead = static_cast<uint8_t>(s[i]);
    size_t n = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    EXPECT_GE(lead, 0x20) << "control byte " << static_cast<int>(lead);
    n = std::min(n, s.size() - i);
    EXPECT_FALSE(pending_wrap_) << "text written after the last column (would wrap)";
    EXPECT_TRUE(x_ >= 1 && x_ <= 80 && y_ >= 1 && y_ <= 25);
    if (x_ >= 1 && x_ <= 80 && y_ >= 1 && y_ <= 25) {
      const int idx = (y_ - 1) * 80 + (x_ - 1);
      cells_[idx] = Cell{s.substr(i, n), fg_, bg_};
      written_.insert(idx);
    }
    last_glyph_ = s.substr(i, n);
    if (x_ == 80) {
      pending_wrap_ = true;
    } else {
      ++x_;
    }
    return i + n;
  }

  ColorMode mode_;
  bool repeat_;
  std::string last_glyph_;  // for REP
  std::array<Cell, 80 * 25> cells_{};
  std::set<int> written_;
  int fg_ = kDefault;
  int bg_ = kDefault;
  int x_ = 1;
  int y_ = 1;
  bool pending_wrap_ = false;
  bool visible_ = true;
  int style_ = 0;
  bool in_sync_ = false;
  int sync_frames_ = 0;
};

// ---------------------------------------------------------------- renderer

class RendererTest : public ::testing::Test {
 protected:
  RendererTest() { clear_page(); }

  void clear_page(uint8_t attr = 0x07) {
    for (int i = 0; i < pc::kPageBytes; i += 2) {
      page_[i] = ' ';
      page_[i + 1] = attr;
    }
  }
  void put(int x, int y, uint8_t ch, uint8_t attr) {
    const int i = ((y - 1) * 80 + (x - 1)) * 2;
    page_[i] = ch;
    page_[i + 1] = attr;
  }
  void put_text(int x, int y, const std::string& text, uint8_t attr) {
    for (const char c : pc::cp437_from_utf8(text)) put(x++, y, static_cast<uint8_t>(c), attr);
  }

  // rows: those the page may have changed in since the last frame.
  std::string frame(Renderer& r, bool blink_on = true, pc::RowMask rows = pc::kAllRows) {
    return std::string(r.frame(page_.data(), rows, cursor_, blink_on, focus_));
  }

  // Renders a frame, feeds it to the model and checks that the model shows the page.
  std::string show(Renderer& r, Terminal& t, bool blink_on = true, pc::RowMask rows = pc::kAllRows) {
    const std::string out = frame(r, blink_on, rows);
    t.feed(out);
    expect_shows(t, r.options(), blink_on);
    return out;
  }

  // What one sees in a cell.  A blank and a glyph in its background colour
  // are one solid colour.  Any other glyph shows its background too: a block
  // glyph drawn a pixel wider than its cell leaves an edge of it, and a
  // terminal that raises contrast recolours the glyph against it.
  static std::tuple<std::string, int, int> appearance(const std::string& glyph, int fg, int bg) {
    if (glyph == " " || fg == bg) return {"", bg, 0};
    return {glyph, fg, bg};
  }
  static std::tuple<std::string, int, int> appearance(const Terminal::Cell& c) {
    return appearance(c.glyph, c.fg, c.bg);
  }

  // Whether the terminal can show BIOS colour vga as a background.
  static bool background_can_show(const RenderOptions& o, int vga) {
    return vga < 8 || o.color != ColorMode::ansi16 || o.bright_backgrounds;
  }

  // How page cell (x, y) must look: a full block as a blank in its colour
  // wherever that can be a background; without UTF-8 the dark shade as the
  // light one in reversed colours.
  std::tuple<std::string, int, int> expected(const Terminal& t, const RenderOptions& o, bool blink_on, int x,
                                             int y) const {
    const int i = ((y - 1) * 80 + (x - 1)) * 2;
    const uint8_t ch = page_[i];
    const uint8_t attr = page_[i + 1];
    int bg = (attr >> 4) & 7;
    int fg = (attr & 0x80) && !blink_on ? bg : attr & 15;
    std::string glyph = o.utf8 ? std::string(pc::cp437_to_utf8(ch)) : std::string(1, pc::cp437_to_ascii(ch));
    if (ch == 219 && background_can_show(o, fg)) return appearance(" ", 0, t.colour(fg));
    if (ch == 178 && !o.utf8 && background_can_show(o, fg)) {
      glyph = ".";
      std::swap(fg, bg);
    }
    return appearance(glyph, t.colour(fg), t.colour(bg));
  }

  void expect_shows(const Terminal& t, const RenderOptions& o, bool blink_on) {
    int mismatches = 0;
    for (int y = 1; y <= 25; ++y) {
      for (int x = 1; x <= 80; ++x) {
        const Terminal::Cell& c = t.at(x, y);
        const bool ok = expected(t, o, blink_on, x, y) == appearance(c);
        if (!ok && ++mismatches <= 5) {
          const int i = ((y - 1) * 80 + (x - 1)) * 2;
          ADD_FAILURE() << "cell " << x << "," << y << " shows '" << c.glyph << "' fg " << std::hex << c.fg
                        << " bg " << c.bg << ", page has " << std::dec << int(page_[i]) << " attr "
                        << std::hex << int(page_[i + 1]);
        }
      }
    }
    if (cursor_.shape == CursorShape::hidden) {
      EXPECT_FALSE(t.cursor_visible());
      if (focus_.x > 0) {
        EXPECT_EQ(t.x(), focus_.x) << "the focus";
        EXPECT_EQ(t.y(), focus_.y) << "the focus";
      }
    } else {
      EXPECT_TRUE(t.cursor_visible());
      EXPECT_EQ(t.x(), std::clamp(cursor_.x, 1, 80));
      EXPECT_EQ(t.y(), std::clamp(cursor_.y, 1, 25));
      EXPECT_EQ(t.cursor_style(), cursor_.shape == CursorShape::solid ? 2 : 0);
    }
  }

  std::array<uint8_t, pc::kPageBytes> page_{};
  Cursor cursor_{1, 1, CursorShape::hidden};
  Focus focus_;
};

TEST_F(RendererTest, FirstFrameClearsInBlackAndDrawsEveryCell) {
  put_text(1, 1, "╔═ FALLWERK ═╗", 0x1F);
  put(80, 25, 219, 0x0C);
  Renderer r({});
  Terminal t(ColorMode::truecolor);
  const std::string out = show(r, t);
  EXPECT_EQ(out.rfind("\x1b[0m\x1b[48;2;0;0;0m\x1b[2J", 0), 0u) << out.substr(0, 40);
  EXPECT_EQ(t.written().size(), 2000u);
  EXPECT_EQ(t.at(1, 1).glyph, "╔");
  EXPECT_EQ(t.at(4, 1).glyph, "F");
  EXPECT_EQ(t.at(80, 25).glyph, " ");  // a full block is a blank in its colour
  EXPECT_EQ(t.at(80, 25).bg, t.colour(12));
  EXPECT_EQ(frame(r), "");
}

TEST_F(RendererTest, SingleCellCostsAMoveItsColourAndItsCharacter) {
  Renderer r({});
  frame(r);  // all blank on black: only the background has been set
  put(10, 5, 'X', 0x07);
  EXPECT_EQ(frame(r), "\x1b[5;10H\x1b[38;2;170;170;170mX");
  put(10, 5, 'Y', 0x07);
  EXPECT_EQ(frame(r), "\bY");  // one back; colours are still set
  // The terminal's cursor stands right after the last write: no move needed.
  put(11, 5, 'Z', 0x07);
  EXPECT_EQ(frame(r), "Z");
  put(12, 5, 0xC4, 0x07);
  EXPECT_EQ(frame(r), "─");
  EXPECT_EQ(frame(r), "");
}

TEST_F(RendererTest, ChangedRunsOfARow) {
  const struct {
    const char* name;
    int x1, x2;
    const char* out;
  } cases[] = {
      {"far apart: a move", 5, 70, "\x1b[3;5HA\x1b[64CB"},
      {"adjacent: one run", 5, 6, "\x1b[3;5HAB"},
      {"short gap: written through", 5, 8, "\x1b[3;5HA  B"},
      {"gap as long as a move: written through", 5, 9, "\x1b[3;5HA   B"},
      {"gap longer than a move: moved", 5, 10, "\x1b[3;5HA\x1b[4CB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    clear_page();
    Renderer r({});
    frame(r);
    put(1, 1, '.', 0x07);
    frame(r);  // foreground now set
    put(c.x1, 3, 'A', 0x07);
    put(c.x2, 3, 'B', 0x07);
    EXPECT_EQ(frame(r), c.out);
  }
}

TEST_F(RendererTest, ColoursAreSentOnlyWhereTheyChange) {
  Renderer r({});
  frame(r);
  put(1, 2, 'A', 0x1E);
  put(2, 2, 'B', 0x1E);
  put(3, 2, 'C', 0x1F);
  put(4, 2, ' ', 0x1A);  // a blank needs only its background
  put(5, 2, 'D', 0x4F);  // only the background changes
  EXPECT_EQ(frame(r),
            "\x1b[2H\x1b[38;2;255;255;85;48;2;0;0;170mAB\x1b[38;2;255;255;255mC "
            "\x1b[48;2;170;0;0mD");
  // Colours carry over to the next frame.
  put(7, 2, 'E', 0x4F);
  EXPECT_EQ(frame(r), "\x1b[CE");
}

TEST_F(RendererTest, FullBlockIsABlankInItsColourWhereThatCanBeABackground) {
  const struct {
    const char* name;
    RenderOptions options;
    const char* blocks;      // light red on black, light red on cyan, red on black
    const char* recoloured;  // the second one's background made black
  } cases[] = {
      {"truecolor",
       {ColorMode::truecolor, true, false},
       "\x1b[2H\x1b[48;2;255;85;85m  \x1b[48;2;170;0;0m ",
       ""},
      {"256", {ColorMode::palette256, true, false}, "\x1b[2H\x1b[48;5;203m  \x1b[48;5;124m ", ""},
      {"16, bright backgrounds", {ColorMode::ansi16, true, false, true}, "\x1b[2H\x1b[101m  \x1b[41m ", ""},
      {"16, ASCII", {ColorMode::ansi16, false, false, true}, "\x1b[2H\x1b[101m  \x1b[41m ", ""},
      // Without bright backgrounds the glyph stands on the cell's own background.
      {"16, dark backgrounds only",
       {ColorMode::ansi16, true, false, false},
       "\x1b[2H\x1b[91m█\x1b[46m█\x1b[41m ",
       "\b\b\x1b[40m█"},
      {"16, dark backgrounds only, ASCII",
       {ColorMode::ansi16, false, false, false},
       "\x1b[2H\x1b[91m#\x1b[46m#\x1b[41m ",
       "\b\b\x1b[40m#"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    clear_page(0x00);
    Renderer r(c.options);
    Terminal t(c.options.color);
    show(r, t);
    put(1, 2, 219, 0x0C);
    put(2, 2, 219, 0x3C);
    put(3, 2, 219, 0x04);
    EXPECT_EQ(show(r, t), c.blocks);
    put(2, 2, 219, 0x0C);
    EXPECT_EQ(show(r, t), c.recoloured);
  }
}

// Every colour mode: full blocks of every colour beside cells of other
// backgrounds must look the same whatever the terminal showed before.
TEST_F(RendererTest, FullBlockLooksTheSameWhateverWasDrawnBefore) {
  const auto target = [this] {
    clear_page(0x00);
    for (int colour = 0; colour < 16; ++colour) {
      const int x = 1 + colour * 5;
      put(x, 5, 'a', static_cast<uint8_t>(0x70 | colour));
      put(x + 1, 5, 219, static_cast<uint8_t>(colour));
      put(x + 2, 5, 219, static_cast<uint8_t>(colour | (colour & 7) << 4));
      put(x + 3, 5, ' ', 0x40);
      put(x + 1, 6, 219, static_cast<uint8_t>(0x10 * (colour % 8) | (15 - colour)));
      put(x + 2, 6, 219, static_cast<uint8_t>(0x80 | 0x30 | colour));  // blinking
      put(x + 3, 6, 178, static_cast<uint8_t>(0x20 | colour));
    }
  };
  const std::vector<std::pair<const char*, RenderOptions>> configs = {
      {"truecolor", {ColorMode::truecolor, true, false}},
      {"256", {ColorMode::palette256, true, false}},
      {"16 bright", {ColorMode::ansi16, true, false, true}},
      {"16 dark", {ColorMode::ansi16, true, false, false}},
      {"16 bright ASCII", {ColorMode::ansi16, false, false, true}},
      {"16 dark ASCII", {ColorMode::ansi16, false, false, false}},
      {"256 ASCII", {ColorMode::palette256, false, false}},
  };
  for (const auto& [name, options] : configs) {
    for (const bool blink_on : {true, false}) {
      SCOPED_TRACE(::testing::Message() << name << (blink_on ? ", blink on" : ", blink off"));
      std::vector<std::vector<std::tuple<std::string, int, int>>> seen;
      for (int history = 0; history < 4; ++history) {
        Renderer r(options);
        Terminal t(options.color);
        // Before: nothing; every background; a page of random cells; the
        // target itself in the other blink phase.
        std::mt19937 rng(static_cast<unsigned>(history));
        if (history == 1) {
          for (int bg = 0; bg < 8; ++bg) {
            clear_page(static_cast<uint8_t>(bg << 4 | 0x0F));
            show(r, t);
          }
        } else if (history == 2) {
          for (int i = 0; i < pc::kPageBytes; ++i) page_[i] = static_cast<uint8_t>(rng());
          show(r, t);
        } else if (history == 3) {
          target();
          show(r, t, !blink_on);
        }
        target();
        show(r, t, blink_on);
        std::vector<std::tuple<std::string, int, int>> cells;
        for (int y = 5; y <= 6; ++y) {
          for (int x = 1; x <= 80; ++x) cells.push_back(appearance(t.at(x, y)));
        }
        seen.push_back(cells);
      }
      for (size_t h = 1; h < seen.size(); ++h) EXPECT_EQ(seen[h], seen[0]) << "history " << h;
    }
  }
}

TEST_F(RendererTest, NoWriteAfterTheLastColumnWithoutAMove) {
  Renderer r({});
  Terminal t(ColorMode::truecolor);
  show(r, t);
  put(79, 4, 'A', 0x07);
  put(80, 4, 'B', 0x07);
  put(1, 5, 'C', 0x07);
  put(80, 25, 'D', 0x07);
  const std::string out = show(r, t);
  EXPECT_EQ(out, "\x1b[4;79H\x1b[38;2;170;170;170mAB\x1b[5HC\x1b[25;80HD");
}

TEST_F(RendererTest, MovingTileIsCheap) {
  // A 2 x 2 piece of tiles, each two full blocks, one tile to the right.
  const auto piece = [this](int x, uint8_t ch) {
    for (int y = 10; y <= 11; ++y) {
      for (int dx = 0; dx < 4; ++dx) put(x + dx, y, ch, ch == 219 ? 0x0E : 0x00);
    }
  };
  for (const ColorMode mode : {ColorMode::truecolor, ColorMode::palette256, ColorMode::ansi16}) {
    for (const bool utf8 : {true, false}) {
      SCOPED_TRACE(::testing::Message() << "mode " << static_cast<int>(mode) << " utf8 " << utf8);
      clear_page(0x00);
      Renderer r({mode, utf8, true});
      Terminal t(mode);
      piece(30, 219);
      show(r, t);
      for (int step = 0; step < 2; ++step) {
        const int x = 30 + 2 * step;
        piece(x, ' ');
        piece(x + 2, 219);
        const std::string out = show(r, t);
        // Blocks are backgrounds: each row sets black, then the tile's colour.
        EXPECT_LT(out.size(), 120u) << out;
      }
    }
  }
}

TEST_F(RendererTest, FallingTileChangesColourOncePerFrame) {
  // Each fall blanks what the tile leaves and draws where it comes: drawn a
  // colour at a time, the one the terminal already has first.
  const struct {
    const char* name;
    std::vector<std::pair<int, int>> squares;  // column, row of each square
  } tiles[] = {
      {"O", {{0, 0}, {1, 0}, {0, 1}, {1, 1}}},
      {"L", {{0, 0}, {0, 1}, {0, 2}, {1, 2}}},
      {"T", {{0, 0}, {1, 0}, {2, 0}, {1, 1}}},
      {"S", {{1, 0}, {2, 0}, {0, 1}, {1, 1}}},
  };
  for (const auto& tile : tiles) {
    SCOPED_TRACE(tile.name);
    clear_page(0x00);
    Renderer r({ColorMode::truecolor, true, false});
    Terminal t(ColorMode::truecolor);
    const auto draw = [&](int top, uint8_t attr) {
      for (const auto& [dx, dy] : tile.squares) {
        for (int half = 0; half < 2; ++half) put(30 + 2 * dx + half, top + dy, attr != 0 ? 219 : ' ', attr);
      }
    };
    // The focus on the first square, as the game puts it.
    const auto focus_on = [&](int top) {
      focus_ = {30 + 2 * tile.squares.front().first, top + tile.squares.front().second};
    };
    draw(5, 0x0C);
    focus_on(5);
    show(r, t);
    for (int top = 5; top < 15; ++top) {
      draw(top, 0x00);
      draw(top + 1, 0x0C);
      focus_on(top + 1);
      const std::string out = show(r, t, true, pc::RowMask{15} << (top - 1));
      EXPECT_EQ(std::count(out.begin(), out.end(), 'm'), 1) << out;
      // Three short moves, one colour, the cells, the way back to the focus:
      // under 50 bytes in 24-bit colour.
      EXPECT_LE(out.size(), 48u) << ::testing::PrintToString(out);
    }
  }
}

TEST_F(RendererTest, RepeatsARunWhereTheTerminalHasRep) {
  for (const bool repeat : {false, true}) {
    RenderOptions options{ColorMode::truecolor, true, false};
    options.repeat = repeat;
    Renderer r(options);
    Terminal t(ColorMode::truecolor, repeat);
    clear_page();
    show(r, t);
    put_text(11, 3, "══════════════════════════════", 0x1F);
    put(41, 3, 205, 0x1E);  // another colour: not part of the run
    const auto repeats = [](const std::string& out) {
      const std::regex rep("\x1b\\[[0-9]+b");
      return std::regex_search(out, rep);
    };
    const std::string out = show(r, t);
    EXPECT_EQ(out.find("\x1b[29b") != std::string::npos, repeat) << out;
    // Short runs cost less written out.
    put_text(11, 5, "aaaa", 0x70);
    put_text(16, 5, "──", 0x70);
    EXPECT_FALSE(repeats(show(r, t)));
  }
}

TEST_F(RendererTest, BlinkPhases) {
  Renderer r({});
  frame(r);
  put(3, 3, 'Z', 0x9C);  // blinking light red on blue
  EXPECT_EQ(frame(r, true), "\x1b[3;3H\x1b[38;2;255;85;85;48;2;0;0;170mZ");
  EXPECT_EQ(frame(r, true), "");
  // Off: the glyph takes the background colour, i.e. the cell is blank.
  EXPECT_EQ(frame(r, false), "\b ");
  EXPECT_EQ(frame(r, false), "");
  EXPECT_EQ(frame(r, true), "\bZ");
}

TEST_F(RendererTest, PhaseChangeRedrawsOnlyBlinkingCells) {
  Renderer r({});
  Terminal t(ColorMode::truecolor);
  put_text(1, 1, "Sure to quit ?", 0x70);
  put_text(20, 12, "Game over", 0xCE);  // blinking
  put_text(1, 25, "F1 Help", 0x1F);
  put(40, 20, ' ', 0xC7);  // blinking, but a blank: looks the same
  put(41, 20, 'x', 0x87);  // blinking
  show(r, t, true);
  for (const bool phase : {false, true, false}) {
    show(r, t, phase);
    std::set<int> expected;
    for (int x = 20; x < 29; ++x) expected.insert(11 * 80 + x - 1);
    expected.insert(19 * 80 + 40);
    EXPECT_EQ(t.written(), expected);
  }
  // No blinking cell: the phase does not matter and costs nothing.
  put_text(20, 12, "Game over", 0x4E);
  put(41, 20, 'x', 0x07);
  show(r, t, false);
  EXPECT_EQ(frame(r, true), "");
}

TEST_F(RendererTest, BlinkingRows) {
  Renderer r({});
  put(1, 1, 0x80, 0x07);  // a character with bit 7 is not blinking
  put(80, 25, 0xFF, 0x7F);
  frame(r);
  EXPECT_EQ(r.blinking_rows(), 0u);
  put(80, 25, 'a', 0x80);
  frame(r);
  EXPECT_EQ(r.blinking_rows(), pc::RowMask{1} << 24);
  // Rows not named as changed keep what they had.
  put(3, 2, 'b', 0x8F);
  r.frame(page_.data(), pc::RowMask{1} << 1, cursor_, true);
  EXPECT_EQ(r.blinking_rows(), (pc::RowMask{1} << 24) | (pc::RowMask{1} << 1));
  put(80, 25, 'a', 0x07);
  r.frame(page_.data(), pc::RowMask{1} << 24, cursor_, true);
  EXPECT_EQ(r.blinking_rows(), pc::RowMask{1} << 1);
}

TEST_F(RendererTest, CursorIsSentOnlyWhenItChanges) {
  Renderer r({});
  Terminal t(ColorMode::truecolor);
  cursor_ = {5, 5, CursorShape::normal};
  std::string out = show(r, t);
  EXPECT_TRUE(out.ends_with("\x1b[5;5H\x1b[0 q\x1b[?25h")) << out.substr(out.size() - 20);
  EXPECT_EQ(frame(r), "");
  cursor_.x = 6;
  EXPECT_EQ(show(r, t), "\x1b[C");
  cursor_.shape = CursorShape::hidden;
  EXPECT_EQ(show(r, t), "\x1b[?25l");
  cursor_ = {7, 5, CursorShape::hidden};  // moving a hidden cursor sends nothing
  EXPECT_EQ(show(r, t), "");
  cursor_.shape = CursorShape::solid;
  EXPECT_EQ(show(r, t), "\x1b[C\x1b[2 q\x1b[?25h");
  put(1, 1, 'A', 0x07);  // drawing moves the terminal's cursor: it goes back after
  EXPECT_EQ(show(r, t), "\x1b[1H\x1b[38;2;170;170;170mA\x1b[5;7H");
  put(7, 5, 'B', 0x07);  // a cell written right after the cursor leaves it one column on
  EXPECT_EQ(show(r, t), "B\b");
  cursor_ = {99, -3, CursorShape::normal};  // out of range: kept on the screen
  EXPECT_EQ(show(r, t), "\x1b[1;80H\x1b[0 q\x1b[?25h");
}

TEST_F(RendererTest, HiddenCursorEndsAtTheFocus) {
  Renderer r({});
  Terminal t(ColorMode::truecolor);
  focus_ = {10, 3};
  show(r, t);
  EXPECT_EQ(frame(r), "") << "nothing changed";
  focus_ = {10, 4};  // the focus alone moves
  EXPECT_EQ(show(r, t), "\n");
  put(40, 20, 'A', 0x07);  // drawn elsewhere: the cursor comes back
  EXPECT_TRUE(show(r, t).ends_with("\x1b[4;10H"));
  // Top down is shorter by a byte, but bottom up ends a backspace from the focus.
  put(20, 8, 'B', 0x07);
  put(20, 12, 'C', 0x07);
  focus_ = {20, 8};
  EXPECT_TRUE(show(r, t).ends_with("B\b"));
  cursor_ = {5, 5, CursorShape::normal};  // a shown cursor is where the user types
  EXPECT_EQ(show(r, t), "\x1b[5;5H\x1b[0 q\x1b[?25h");
  cursor_.shape = CursorShape::hidden;  // hidden again, it goes back to the focus
  show(r, t);
  focus_ = {};  // no focus: the cursor stays where drawing left it
  put(1, 1, 'D', 0x07);
  EXPECT_EQ(show(r, t), "\x1b[1HD");
}

TEST_F(RendererTest, InvalidateRedrawsEverythingAndResendsTheCursor) {
  Renderer r({});
  Terminal t(ColorMode::truecolor);
  put_text(10, 10, "Main menu", 0x1E);
  cursor_ = {3, 4, CursorShape::solid};
  show(r, t);
  r.invalidate();
  Terminal fresh(ColorMode::truecolor);  // what a terminal that lost the picture would show
  const std::string out = show(r, fresh);
  EXPECT_EQ(out.rfind("\x1b[0m", 0), 0u);
  EXPECT_EQ(fresh.written().size(), 2000u);
  EXPECT_TRUE(out.ends_with("\x1b[2 q\x1b[?25h"));
  EXPECT_EQ(frame(r), "");
}

TEST_F(RendererTest, SynchronizedUpdateMarks) {
  Renderer r({ColorMode::truecolor, true, true});
  Terminal t(ColorMode::truecolor);
  std::string out = show(r, t);
  EXPECT_TRUE(out.starts_with("\x1b[?2026h\x1b[0m"));
  EXPECT_TRUE(out.ends_with("\x1b[?2026l"));
  put(2, 2, 'q', 0x07);
  EXPECT_EQ(show(r, t), "\x1b[?2026h\x1b[2;2H\x1b[38;2;170;170;170mq\x1b[?2026l");
  EXPECT_EQ(frame(r), "");  // nothing to send: no marks either
  EXPECT_EQ(t.sync_frames(), 2);
}

TEST_F(RendererTest, ColourModes) {
  const struct {
    ColorMode mode;
    const char* sgr;
  } cases[] = {
      {ColorMode::truecolor, "\x1b[38;2;255;255;85;48;2;170;85;0m"},
      {ColorMode::palette256, "\x1b[38;5;227;48;5;130m"},
      {ColorMode::ansi16, "\x1b[93;43m"},
  };
  for (const auto& c : cases) {
    clear_page();
    Renderer r({c.mode, true, false});
    Terminal t(c.mode);
    show(r, t);
    put(1, 2, '*', 0x6E);  // yellow on brown
    EXPECT_EQ(show(r, t), std::string("\x1b[2H") + c.sgr + "*");
  }
}

TEST_F(RendererTest, AsciiStandIns) {
  Renderer r({ColorMode::ansi16, false, false});
  Terminal t(ColorMode::ansi16);
  put_text(1, 1, "┌──┐", 0x07);
  put_text(1, 2, "│██│", 0x07);
  put_text(1, 3, "╚══╝", 0x07);
  put_text(1, 4, "░▒▓▓", 0x01);
  put(4, 4, 178, 0x09);  // light blue cannot be a background here
  show(r, t);
  std::string rows;
  for (int y = 1; y <= 4; ++y) {
    for (int x = 1; x <= 4; ++x) rows += t.at(x, y).glyph;
    rows += '\n';
  }
  // Blocks are blanks in their colour; the shades a light texture, the dark
  // one reversed where its colour can be a background.
  EXPECT_EQ(rows, "+--+\n|  |\n+==+\n.:.#\n");
  EXPECT_EQ(t.at(2, 2).bg, t.colour(7));
  EXPECT_EQ(t.at(3, 4).fg, t.colour(0));
  EXPECT_EQ(t.at(3, 4).bg, t.colour(1));
  // Codes that look the same in ASCII are not redrawn.
  put_text(1, 1, "╔", 0x07);
  EXPECT_EQ(frame(r), "");
}

// Random edits, phases, cursors and redraws: the terminal must always show
// the page, and a repeated frame must send nothing.
TEST_F(RendererTest, TerminalAlwaysShowsThePage) {
  const uint8_t chars[] = {0, ' ', 255, 219, 196, 'A', 'z', 1, 254, 177, 205, 0xE1};
  for (const ColorMode mode : {ColorMode::truecolor, ColorMode::palette256, ColorMode::ansi16}) {
    for (const auto& [utf8, repeat] : {std::pair{true, false}, {false, false}, {true, true}, {false, true}}) {
      SCOPED_TRACE(::testing::Message()
                   << "mode " << static_cast<int>(mode) << " utf8 " << utf8 << " repeat " << repeat);
      std::mt19937 rng(1234);
      const auto pick = [&rng](int lo, int hi) {
        return std::uniform_int_distribution<int>(lo, hi)(rng);
      };
      clear_page();
      cursor_ = {1, 1, CursorShape::hidden};
      RenderOptions options{mode, utf8, pick(0, 1) == 1};
      options.repeat = repeat;
      Renderer r(options);
      Terminal t(mode, repeat);
      bool blink_on = true;
      for (int step = 0; step < 300 && !HasFailure(); ++step) {
        const int edits = pick(0, 3) == 0 ? 0 : pick(1, 40);
        pc::RowMask rows = 0;  // told to the renderer: only the rows edited
        for (int e = 0; e < edits; ++e) {
          const int y = pick(1, 25);
          rows |= pc::RowMask{1} << (y - 1);
          const int x = pick(1, 80);
          // Some runs of one character in one colour, up to the last column.
          const bool run = pick(0, 3) == 0;
          const int len = run ? pick(2, 81 - x + 1) : pick(1, 6);
          const auto attr = static_cast<uint8_t>(pick(0, 255));
          const uint8_t run_char = chars[pick(0, sizeof chars - 1)];
          for (int k = 0; k < len && x + k <= 80; ++k) {
            if (run) {
              put(x + k, y, run_char, attr);
            } else {
              put(x + k, y, chars[pick(0, sizeof chars - 1)],
                  pick(0, 2) == 0 ? static_cast<uint8_t>(pick(0, 255)) : attr);
            }
          }
        }
        if (pick(0, 4) == 0) blink_on = !blink_on;
        if (pick(0, 5) == 0)
          cursor_ = {pick(1, 80), pick(1, 25), static_cast<CursorShape>(pick(0, 2))};
        if (pick(0, 40) == 0) r.invalidate();
        show(r, t, blink_on, rows);
        EXPECT_EQ(frame(r, blink_on), "");
      }
    }
  }
}

}  // namespace
}  // namespace fw::term
