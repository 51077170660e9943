// SPDX-License-Identifier: GPL-2.0-or-later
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

// The ways to a cell: CSI row;col H from anywhere; from a known place also
// line feeds (the tty translates nothing: output processing is off) or
// CSI n B down, CSI n A up, then backspaces or CSI n D left, CSI n C right,
// or a carriage return first.
struct Move {
  enum Kind : uint8_t { absolute, relative, from_line_start } kind = absolute;
  int cost = 0;
};

int csi_n_cost(int n) { return 3 + digits(n) - (n == 1 ? 1 : 0); }  // CSI n X, n = 1 left out

int vertical_cost(int dy) {
  if (dy > 0) return std::min(dy, csi_n_cost(dy));  // LF each, or CSI n B
  if (dy < 0) return csi_n_cost(-dy);
  return 0;
}

int horizontal_cost(int dx) {
  if (dx < 0) return std::min(-dx, csi_n_cost(-dx));  // BS each, or CSI n D
  if (dx > 0) return csi_n_cost(dx);
  return 0;
}

Move cheapest_move(int from_x, int from_y, int x, int y) {
  Move best{Move::absolute, 4 + digits(x) + digits(y)};
  if (x == 1) best.cost = 3 + digits(y);
  if (from_x <= 0 || from_y <= 0) return best;
  const int rel = vertical_cost(y - from_y) + horizontal_cost(x - from_x);
  if (rel < best.cost) best = {Move::relative, rel};
  const int cr = vertical_cost(y - from_y) + 1 + horizontal_cost(x - 1);
  if (cr < best.cost) best = {Move::from_line_start, cr};
  return best;
}

void put_csi_n(std::string& out, int n, char final) {
  out += "\x1b[";
  if (n != 1) put_int(out, n);
  out += final;
}

void put_vertical(std::string& out, int dy) {
  if (dy > 0 && dy <= csi_n_cost(dy)) {
    out.append(static_cast<size_t>(dy), '\n');
  } else if (dy > 0) {
    put_csi_n(out, dy, 'B');
  } else if (dy < 0) {
    put_csi_n(out, -dy, 'A');
  }
}

void put_horizontal(std::string& out, int dx) {
  if (dx < 0 && -dx <= csi_n_cost(-dx)) {
    out.append(static_cast<size_t>(-dx), '\b');
  } else if (dx < 0) {
    put_csi_n(out, -dx, 'D');
  } else if (dx > 0) {
    put_csi_n(out, dx, 'C');
  }
}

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
      char_bytes_[c] = static_cast<uint8_t>(pc::cp437_to_utf8(code).size());
    } else {
      display_code_[c] = static_cast<uint8_t>(pc::cp437_to_ascii(code));
      char_bytes_[c] = 1;
    }
  }
  for (int i = 0; i < 16; ++i) {
    fg_params_[i] = sgr_foreground(options_.color, i);
    bg_params_[i] = sgr_background(options_.color, i);
  }
  // A whole screen of the program's in 24-bit colour, at once: grown a
  // step at a time, the frame was copied over and over and left the steps
  // behind in the heap.
  out_.reserve(8192);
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

int Renderer::char_bytes(uint16_t lk) const { return char_bytes_[look_code(lk)]; }

void Renderer::put_sgr(std::string& out, TermState& st, uint16_t lk) const {
  const bool fg = !is_blank(lk) && look_fg(lk) != st.sgr.fg;
  const bool bg = look_bg(lk) != st.sgr.bg;
  if (!fg && !bg) return;
  out += kCsi;
  if (fg) {
    st.sgr.fg = look_fg(lk);
    out += fg_params_[st.sgr.fg];
  }
  if (bg) {
    st.sgr.bg = look_bg(lk);
    if (fg) out += ';';
    out += bg_params_[st.sgr.bg];
  }
  out += 'm';
}

void Renderer::put_cell(std::string& out, TermState& st, uint16_t lk) const {
  put_sgr(out, st, lk);
  if (options_.utf8) {
    out += pc::cp437_to_utf8(look_code(lk));
  } else {
    out += static_cast<char>(look_code(lk));
  }
  // Past the last column the terminal waits to wrap: where its cursor
  // stands then differs between terminals.
  if (st.x >= pc::kColumns) {
    st.x = st.y = 0;
  } else {
    ++st.x;
  }
}

void Renderer::move_to(std::string& out, TermState& st, int x, int y) {
  const Move m = cheapest_move(st.x, st.y, x, y);
  switch (m.kind) {
    case Move::absolute:
      out += kCsi;
      put_int(out, y);
      if (x != 1) {
        out += ';';
        put_int(out, x);
      }
      out += 'H';
      break;
    case Move::relative:
      put_vertical(out, y - st.y);
      put_horizontal(out, x - st.x);
      break;
    case Move::from_line_start:
      put_vertical(out, y - st.y);
      out += '\r';
      put_horizontal(out, x - 1);
      break;
  }
  st.x = x;
  st.y = y;
}

int Renderer::rewrite_cost(int y, int x0, int x1, SgrState& state, int limit) const {
  int cost = 0;
  for (int x = x0; x < x1 && cost < limit; ++x) {
    const uint16_t lk = next_[(y - 1) * pc::kColumns + (x - 1)];
    cost += sgr_cost(state, lk);
    if (!is_blank(lk)) state.fg = look_fg(lk);
    state.bg = look_bg(lk);
    cost += char_bytes(lk);
  }
  return std::min(cost, limit);
}

int Renderer::repeats_after(int y, int x, uint16_t lk) const {
  const int row = (y - 1) * pc::kColumns;
  int n = 0;
  // The last column is left to put_cell, which knows about the pending wrap.
  // Unchanged cells that look the same may as well be written again.
  for (int i = x + 1; i < pc::kColumns && next_[row + i - 1] == lk; ++i) ++n;
  return n;
}

void Renderer::draw_rows(std::string& out, TermState& st, pc::RowMask rows, bool top_down, bool full,
                         int only_colours) {
  for (int k = 0; k < pc::kRows; ++k) {
    const int y = top_down ? k + 1 : pc::kRows - k;
    if (!(rows & (pc::RowMask{1} << (y - 1)))) continue;
    const int row = (y - 1) * pc::kColumns;
    for (int x = span_[y - 1].first; x <= span_[y - 1].second; ++x) {
      const uint16_t lk = next_[row + x - 1];
      if (done_[row + x - 1] || (!full && lk == shown_[row + x - 1])) continue;
      if (only_colours >= 0 && (lk & 0xFF) != only_colours) continue;

      if (st.y != y || st.x != x) {
        // Writing the few unchanged cells in between may be cheaper than a move.
        bool through = false;
        if (st.y == y && st.x > 0 && st.x < x) {
          const int by_move = cheapest_move(st.x, st.y, x, y).cost + sgr_cost(st.sgr, lk);
          SgrState after = st.sgr;
          int by_writing = rewrite_cost(y, st.x, x, after, by_move);
          if (by_writing < by_move) by_writing += sgr_cost(after, lk);
          through = by_writing < by_move;
        }
        if (through) {
          while (st.x < x) {
            done_[row + st.x - 1] = true;
            put_cell(out, st, next_[row + st.x - 1]);
          }
        } else {
          move_to(out, st, x, y);
        }
      }
      done_[row + x - 1] = true;
      put_cell(out, st, lk);
      if (options_.repeat) {
        const int n = repeats_after(y, x, lk);
        // CSI n b against n more copies of the character.
        if (n > 0 && 3 + digits(n) < n * char_bytes(lk)) {
          out += kCsi;
          put_int(out, n);
          out += 'b';
          for (int i = 1; i <= n; ++i) done_[row + x - 1 + i] = true;
          st.x += n;
          x += n;
        }
      }
    }
  }
}

void Renderer::draw_by_colours(std::string& out, TermState& st, pc::RowMask rows) {
  // The colours of the changed cells, the terminal's own first, then as
  // they come: each is set once.
  std::array<int, 256> order{};
  int n = 0;
  std::array<bool, 256> seen{};
  const int current = st.sgr.bg >= 0 ? (st.sgr.bg << 4 | std::max(st.sgr.fg, 0)) : -1;
  for (int y = 1; y <= pc::kRows; ++y) {
    if (!(rows & (pc::RowMask{1} << (y - 1)))) continue;
    const int row = (y - 1) * pc::kColumns;
    for (int i = row + span_[y - 1].first - 1; i < row + span_[y - 1].second; ++i) {
      const int colours = next_[i] & 0xFF;
      if (next_[i] == shown_[i] || seen[colours]) continue;
      seen[colours] = true;
      order[n++] = colours;
    }
  }
  if (current >= 0 && seen[current]) {
    std::rotate(order.begin(), std::find(order.begin(), order.begin() + n, current), order.begin() + n);
  }
  for (int k = 0; k < n; ++k) draw_rows(out, st, rows, true, false, order[k]);
}

std::string_view Renderer::frame(const uint8_t* page0, pc::RowMask rows, const pc::Cursor& cursor,
                                 bool blink_on, const pc::Focus& focus) {
  const bool full = invalid_;
  if (full) rows = pc::kAllRows;
  // The other phase changes the look of the rows that blink.
  const bool phase_changed = blink_on != last_blink_on_;
  if (phase_changed) rows |= blink_rows_;
  last_blink_on_ = blink_on;

  // Looks are made only where the page's bytes changed (the whole row where
  // its blinking cells change phase); elsewhere they stand as shown.
  pc::RowMask changed = 0;
  const pc::RowMask whole_rows = full ? pc::kAllRows : (phase_changed ? blink_rows_ : 0);
  for (int y = 1; y <= pc::kRows; ++y) {
    const pc::RowMask bit = pc::RowMask{1} << (y - 1);
    if (!(rows & bit)) continue;
    const int row = (y - 1) * pc::kColumns;
    const uint8_t* cells = page0 + row * 2;
    uint8_t* seen = page_seen_.data() + row * 2;
    int lo = 0;
    int hi = pc::kColumns - 1;
    if (!(whole_rows & bit)) {
      while (lo < pc::kColumns && cells[2 * lo] == seen[2 * lo] && cells[2 * lo + 1] == seen[2 * lo + 1])
        ++lo;
      if (lo == pc::kColumns) continue;
      while (cells[2 * hi] == seen[2 * hi] && cells[2 * hi + 1] == seen[2 * hi + 1]) --hi;
    }
    std::copy_n(cells + 2 * lo, 2 * (hi - lo + 1), seen + 2 * lo);
    bool differs = false;
    for (int x = lo; x <= hi; ++x) {
      const uint16_t lk = look(cells[2 * x], cells[2 * x + 1], blink_on);
      next_[row + x] = lk;
      differs |= lk != shown_[row + x];
    }
    bool blinks = false;
    for (int x = 0; x < pc::kColumns; ++x) blinks |= (cells[2 * x + 1] & 0x80) != 0;
    blink_rows_ = blinks ? blink_rows_ | bit : blink_rows_ & ~bit;
    if (differs || full) changed |= bit;
    span_[y - 1] = {lo + 1, hi + 1};
  }
  if (!full && changed == 0 && cursor == last_cursor_ && focus == last_focus_) return {};

  out_.clear();
  if (options_.sync_updates) out_ += kSyncBegin;
  const size_t body = out_.size();
  if (full) {
    // Clear in black, not in the terminal's own background colour, so a
    // terminal larger than the screen is black around it.
    out_ += "\x1b[0m";
    term_ = TermState{};
    out_ += kCsi;
    out_ += bg_params_[0];
    out_ += 'm';
    term_.sgr.bg = 0;
    out_ += "\x1b[2J";
    shape_known_ = false;
    invalid_ = false;
  }

  // Where the terminal's cursor ends: the PC's, shown, or the focus.
  int end_x = 0;
  int end_y = 0;
  if (cursor.shape != pc::CursorShape::hidden) {
    end_x = std::clamp(cursor.x, 1, pc::kColumns);
    end_y = std::clamp(cursor.y, 1, pc::kRows);
  } else if (focus.x > 0) {
    end_x = std::clamp(focus.x, 1, pc::kColumns);
    end_y = std::clamp(focus.y, 1, pc::kRows);
  }
  const auto to_end = [end_x, end_y](const TermState& from) {
    if (end_x == 0 || (from.x == end_x && from.y == end_y)) return 0;
    return cheapest_move(from.x, from.y, end_x, end_y).cost;
  };

  // Top down or bottom up, whichever is shorter with the way to where the
  // cursor ends: a tile that falls clears its top row and draws a new bottom
  // one, and the order that starts in the colour the terminal already has
  // saves a colour change.
  TermState st = term_;
  const size_t drawn_from = out_.size();
  const auto undo = [this, changed] {
    for (int y = 0; y < pc::kRows; ++y) {
      if (changed & (pc::RowMask{1} << y)) std::fill_n(done_.begin() + y * pc::kColumns, pc::kColumns, false);
    }
  };
  undo();
  draw_rows(out_, st, changed, true, full);
  if (!full && (changed & (changed - 1)) != 0) {
    const auto try_order = [&](const auto& draw) {
      scratch_.clear();
      TermState other = term_;
      undo();
      draw(other);
      if (scratch_.size() + to_end(other) < out_.size() - drawn_from + to_end(st)) {
        out_.resize(drawn_from);
        out_ += scratch_;
        st = other;
      }
    };
    try_order([&](TermState& other) { draw_rows(scratch_, other, changed, false, false); });
    try_order([&](TermState& other) { draw_by_colours(scratch_, other, changed); });
  }
  term_ = st;
  for (int y = 1; y <= pc::kRows; ++y) {
    if (!(changed & (pc::RowMask{1} << (y - 1)))) continue;
    const size_t row = static_cast<size_t>(y - 1) * pc::kColumns;
    std::copy_n(next_.begin() + static_cast<std::ptrdiff_t>(row), pc::kColumns,
                shown_.begin() + static_cast<std::ptrdiff_t>(row));
  }
  last_cursor_ = cursor;
  last_focus_ = focus;

  if (end_x != 0 && (term_.x != end_x || term_.y != end_y)) move_to(out_, term_, end_x, end_y);
  if (!shape_known_ || shape_ != cursor.shape) {
    switch (cursor.shape) {
      case pc::CursorShape::hidden: out_ += "\x1b[?25l"; break;
      case pc::CursorShape::solid: out_ += "\x1b[2 q\x1b[?25h"; break;
      case pc::CursorShape::normal: out_ += "\x1b[0 q\x1b[?25h"; break;
    }
    shape_known_ = true;
    shape_ = cursor.shape;
  }

  if (out_.size() == body) return {};
  if (options_.sync_updates) out_ += kSyncEnd;
  return out_;
}

void Renderer::invalidate() { invalid_ = true; }

}  // namespace fw::term
