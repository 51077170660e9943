#include "frontend/terminal/renderer.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <utility>

#include "frontend/terminal/palette.h"
#include "platform/cp437.h"

namespace fw::term {

namespace {

constexpr std::string_view kCsi = "\x1b[";
constexpr std::string_view kSyncBegin = "\x1b[?2026h";
constexpr std::string_view kSyncEnd = "\x1b[?2026l";

void put_int(std::string& out, int v) {
  std::array<char, 12> buf{};
  const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), v);
  out.append(buf.data(), res.ptr);
}

int digits(int v) { return v >= 10 ? 2 : 1; }  // rows and columns only

// CSI row;col H
int move_cost(int x, int y) { return 4 + digits(x) + digits(y); }

int look_fg(uint16_t look) { return look & 0x0F; }
int look_bg(uint16_t look) { return (look >> 4) & 0x0F; }
uint8_t look_code(uint16_t look) { return static_cast<uint8_t>(look >> 8); }

constexpr uint8_t kLightShade = 176;
constexpr uint8_t kDarkShade = 178;
constexpr uint8_t kFullBlock = 219;

}  // namespace

Renderer::Renderer(RenderOptions options) : options_(options) {
  for (int c = 0; c < 256; ++c) {
    const auto code = static_cast<uint8_t>(c);
    if (options_.utf8) {
      display_code_[c] = pc::cp437_to_utf8(code) == " " ? uint8_t{' '} : code;
    } else {
      display_code_[c] = static_cast<uint8_t>(pc::cp437_to_ascii(code));
    }
  }
  for (int i = 0; i < 16; ++i) {
    fg_params_[i] = sgr_foreground(options_.color, i);
    bg_params_[i] = sgr_background(options_.color, i);
  }
}

bool Renderer::shows_as_background(int vga) const {
  return vga < 8 || options_.color != ColorMode::ansi16 || options_.bright_backgrounds;
}

uint16_t Renderer::look(uint8_t ch, uint8_t attr, bool blink_on) const {
  int code = display_code_[ch];
  int bg = (attr >> 4) & 0x07;
  int fg = attr & 0x0F;
  if ((attr & 0x80) && !blink_on) fg = bg;
  if (ch == kFullBlock && shows_as_background(fg)) {
    // A block glyph may be drawn wider than its cell, or recoloured against
    // its background by a terminal that raises contrast: a blank is exact.
    code = ' ';
    bg = fg;
  } else if (ch == kDarkShade && !options_.utf8 && fg != bg && shows_as_background(fg)) {
    // Three quarters foreground: the light texture in reversed colours.
    code = display_code_[kLightShade];
    std::swap(fg, bg);
  }
  // A glyph in the background colour is a blank.  Sending it as one also
  // makes it vanish on terminals that raise the contrast of such text.
  if (fg == bg) code = ' ';
  if (code == ' ') fg = 0;
  return static_cast<uint16_t>(code << 8 | bg << 4 | fg);
}

int Renderer::sgr_cost(const SgrState& state, uint16_t lk) const {
  const bool fg = !is_blank(lk) && look_fg(lk) != state.fg;
  const bool bg = look_bg(lk) != state.bg;
  if (!fg && !bg) return 0;
  int n = static_cast<int>(kCsi.size()) + 1;
  if (fg) n += static_cast<int>(fg_params_[look_fg(lk)].size());
  if (bg) n += static_cast<int>(bg_params_[look_bg(lk)].size());
  if (fg && bg) ++n;
  return n;
}

void Renderer::put_sgr(std::string& out, uint16_t lk) {
  const bool fg = !is_blank(lk) && look_fg(lk) != sgr_.fg;
  const bool bg = look_bg(lk) != sgr_.bg;
  if (!fg && !bg) return;
  out += kCsi;
  if (fg) {
    sgr_.fg = look_fg(lk);
    out += fg_params_[sgr_.fg];
  }
  if (bg) {
    sgr_.bg = look_bg(lk);
    if (fg) out += ';';
    out += bg_params_[sgr_.bg];
  }
  out += 'm';
}

void Renderer::put_cell(std::string& out, uint16_t lk) {
  put_sgr(out, lk);
  if (options_.utf8) {
    out += pc::cp437_to_utf8(look_code(lk));
  } else {
    out += static_cast<char>(look_code(lk));
  }
  // Past the last column the terminal waits to wrap: where its cursor
  // stands then differs between terminals.
  if (term_x_ >= pc::kColumns) {
    term_x_ = term_y_ = 0;
  } else {
    ++term_x_;
  }
}

void Renderer::move_to(std::string& out, int x, int y) {
  out += kCsi;
  put_int(out, y);
  out += ';';
  put_int(out, x);
  out += 'H';
  term_x_ = x;
  term_y_ = y;
}

int Renderer::rewrite_cost(int y, int x0, int x1, SgrState& state, int limit) const {
  int cost = 0;
  for (int x = x0; x < x1 && cost < limit; ++x) {
    const uint16_t lk = shown_[(y - 1) * pc::kColumns + (x - 1)];
    cost += sgr_cost(state, lk);
    if (!is_blank(lk)) state.fg = look_fg(lk);
    state.bg = look_bg(lk);
    cost += options_.utf8 ? static_cast<int>(pc::cp437_to_utf8(look_code(lk)).size()) : 1;
  }
  return std::min(cost, limit);
}

std::string Renderer::frame(const uint8_t* page0, const pc::Cursor& cursor, bool blink_on) {
  const bool phase_matters = blink_on != last_blink_on_ && last_page_blinks_;
  if (!invalid_ && !phase_matters && cursor == last_cursor_ &&
      std::memcmp(page0, last_page_.data(), last_page_.size()) == 0) {
    return {};
  }

  std::string out;
  const bool full = invalid_;
  if (full) {
    out.reserve(16384);
    // Clear in black, not in the terminal's own background colour, so a
    // terminal larger than the screen is black around it.
    out += "\x1b[0m";
    sgr_ = SgrState{};
    out += kCsi;
    out += bg_params_[0];
    out += 'm';
    sgr_.bg = 0;
    out += "\x1b[2J";
    term_x_ = term_y_ = 0;
    shape_known_ = false;
    invalid_ = false;
  }

  for (int y = 1; y <= pc::kRows; ++y) {
    for (int x = 1; x <= pc::kColumns; ++x) {
      const int i = (y - 1) * pc::kColumns + (x - 1);
      const uint16_t lk = look(page0[2 * i], page0[2 * i + 1], blink_on);
      if (!full && lk == shown_[i]) continue;

      if (term_y_ != y || term_x_ != x) {
        // Writing the few unchanged cells in between may be cheaper than a move.
        bool through = false;
        if (term_y_ == y && term_x_ > 0 && term_x_ < x) {
          const int by_move = move_cost(x, y) + sgr_cost(sgr_, lk);
          SgrState after = sgr_;
          int by_writing = rewrite_cost(y, term_x_, x, after, by_move);
          if (by_writing < by_move) by_writing += sgr_cost(after, lk);
          through = by_writing < by_move;
        }
        if (through) {
          while (term_x_ < x) put_cell(out, shown_[(y - 1) * pc::kColumns + (term_x_ - 1)]);
        } else {
          move_to(out, x, y);
        }
      }
      put_cell(out, lk);
      shown_[i] = lk;
    }
  }

  std::memcpy(last_page_.data(), page0, last_page_.size());
  last_page_blinks_ = has_blinking_cells(page0);
  last_blink_on_ = blink_on;
  last_cursor_ = cursor;

  if (cursor.shape != pc::CursorShape::hidden) {
    const int cx = std::clamp(cursor.x, 1, pc::kColumns);
    const int cy = std::clamp(cursor.y, 1, pc::kRows);
    if (term_x_ != cx || term_y_ != cy) move_to(out, cx, cy);
  }
  if (!shape_known_ || shape_ != cursor.shape) {
    switch (cursor.shape) {
      case pc::CursorShape::hidden:
        out += "\x1b[?25l";
        break;
      case pc::CursorShape::solid:
        out += "\x1b[2 q\x1b[?25h";
        break;
      case pc::CursorShape::normal:
        out += "\x1b[0 q\x1b[?25h";
        break;
    }
    shape_known_ = true;
    shape_ = cursor.shape;
  }

  if (out.empty() || !options_.sync_updates) return out;
  std::string wrapped;
  wrapped.reserve(out.size() + kSyncBegin.size() + kSyncEnd.size());
  wrapped += kSyncBegin;
  wrapped += out;
  wrapped += kSyncEnd;
  return wrapped;
}

void Renderer::invalidate() { invalid_ = true; }

bool Renderer::has_blinking_cells(const uint8_t* page0) {
  for (int i = 1; i < pc::kPageBytes; i += 2) {
    if (page0[i] & 0x80) return true;
  }
  return false;
}

}  // namespace fw::term
