// SPDX-License-Identifier: GPL-2.0-or-later
#include "frontend/common/vga_text.h"

#include <algorithm>
#include <cstring>

#include "frontend/common/vga_font.h"
#include "frontend/common/vga_palette.h"

namespace fw::vga {
namespace {

// Turns a text page of character and attribute pairs into pixels, either whole with draw_screen()
// or piecemeal through Display. Display::take() copies the page and notes which cells differ,
// stale() tells whether a new picture is due, draw() repaints just those cells, and next_turn_us()
// says when blinking alone will next change something. Blink and cursor phases are computed from
// the time passed in, so these steps agree when given the same clock. A page must be taken before
// the first draw().
int64_t phase_at(int64_t us, int frames) { return us * kFramesPerSecond / (int64_t{frames} * 1'000'000); }

int64_t next_turn_us(int64_t us, int frames) {
  const int64_t period = int64_t{frames} * 1'000'000;
  // Rounds up: rounded down, the time returned could still lie in the old phase, and a caller
  // waking then would find nothing to draw.
  return ((phase_at(us, frames) + 1) * period + kFramesPerSecond - 1) / kFramesPerSecond;
}

}  // namespace

bool blink_on_at(int64_t us) { return phase_at(us, kBlinkFrames) % 2 == 0; }
bool cursor_on_at(int64_t us) { return phase_at(us, kCursorBlinkFrames) % 2 == 0; }
int64_t next_blink_turn_us(int64_t us) { return next_turn_us(us, kBlinkFrames); }
int64_t next_cursor_turn_us(int64_t us) { return next_turn_us(us, kCursorBlinkFrames); }

// Cursor positions count from 1. Code that turns them into a page or row index relies on this
// check first.
bool cursor_visible(const pc::Cursor& cursor) {
  return cursor.shape != pc::CursorShape::hidden && cursor.x >= 1 && cursor.x <= pc::kColumns &&
         cursor.y >= 1 && cursor.y <= pc::kRows;
}

uint32_t argb(int vga) {
  const Rgb c = colors()[vga & 0x0F];
  return 0xFF000000u | uint32_t{c.r} << 16 | uint32_t{c.g} << 8 | c.b;
}

Colours argb_colours() {
  Colours out{};
  for (int i = 0; i < 16; ++i) out[i] = argb(i);
  return out;
}

Colours rgba_byte_colours() {
  Colours out{};
  for (int i = 0; i < 16; ++i) {
    const Rgb c = colors()[i];
    const uint8_t bytes[4] = {c.r, c.g, c.b, 0xFF};
    // Copied as bytes so that memory holds red, green, blue, alpha in that order on either
    // endianness, which shifts would not give.
    std::memcpy(&out[i], bytes, 4);
  }
  return out;
}

namespace {

void draw_cell(const uint8_t* page0, int row, int col, bool blink_on, std::span<uint32_t> pixels,
               const Colours& colours) {
  const uint8_t ch = page0[(row * pc::kColumns + col) * 2];
  const uint8_t attr = page0[(row * pc::kColumns + col) * 2 + 1];
  const uint32_t bg = colours[(attr >> 4) & 0x07];
  // Bit 7 blinks, so the background has just three bits. Attribute 0x9E is colour 14 on colour 1;
  // in the off phase the glyph is painted in colour 1 and vanishes.
  const uint32_t fg = (attr & 0x80) && !blink_on ? bg : colours[attr & 0x0F];
  const bool line_drawing = ch >= 0xC0 && ch <= 0xDF;
  const Glyph& glyph = kFont[ch];
  uint32_t* cell = pixels.data() + row * kCellHeight * kScreenWidth + col * kCellWidth;
  for (int y = 0; y < kCellHeight; ++y) {
    uint32_t* out = cell + y * kScreenWidth;
    const uint8_t bits = glyph[y];
    for (int x = 0; x < kGlyphWidth; ++x) out[x] = (bits & (0x80 >> x)) ? fg : bg;
    // The glyph has eight columns; the ninth repeats the eighth for 0xC0 to 0xDF, so horizontal
    // lines meet the next cell, and is background for the rest.
    out[8] = line_drawing && (bits & 0x01) ? fg : bg;
  }
}

// Over its cell, which is drawn; the cursor must be visible.
void draw_cursor(const uint8_t* page0, const pc::Cursor& cursor, std::span<uint32_t> pixels,
                 const Colours& colours) {
  const int col = cursor.x - 1;
  const int row = cursor.y - 1;
  const uint32_t colour = colours[page0[(row * pc::kColumns + col) * 2 + 1] & 0x0F];
  const int top = cursor.shape == pc::CursorShape::solid ? 0 : kNormalCursorTop;
  uint32_t* cell = pixels.data() + row * kCellHeight * kScreenWidth + col * kCellWidth;
  for (int y = top; y < kCellHeight; ++y) {
    for (int x = 0; x < kCellWidth; ++x) cell[y * kScreenWidth + x] = colour;
  }
}

}  // namespace

void draw_screen(const uint8_t* page0, const pc::Cursor& cursor, bool blink_on, bool cursor_on,
                 std::span<uint32_t> pixels, const Colours& colours) {
  for (int row = 0; row < pc::kRows; ++row) {
    for (int col = 0; col < pc::kColumns; ++col) draw_cell(page0, row, col, blink_on, pixels, colours);
  }
  if (cursor_on && cursor_visible(cursor)) draw_cursor(page0, cursor, pixels, colours);
}

namespace {

// The smallest span covering both, gaps included: 2 to 4 and 10 to 11 give 2 to 11. An empty span
// is passed over, or its bounds would stretch the result.
CellSpan joined(CellSpan a, CellSpan b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  return {std::min(a.left, b.left), std::max(a.right, b.right)};
}

void add_cell(DrawnCells& cells, const pc::Cursor& cursor) {
  if (!cursor_visible(cursor)) return;
  const auto col = static_cast<uint8_t>(cursor.x - 1);
  CellSpan& row = cells[static_cast<size_t>(cursor.y - 1)];
  row = joined(row, {col, static_cast<uint8_t>(col + 1)});
}

}  // namespace

void Display::take(const uint8_t* page0, pc::RowMask changed, const pc::Cursor& cursor) {
  if (!have_page_) changed = pc::kAllRows;
  // Only the rows the PC counts as changed can differ; a rewrite of what was
  // there draws no picture.
  bool differs = !have_page_ || !(cursor == cursor_);
  constexpr int kRowBytes = pc::kColumns * 2;
  for (int y = 0; y < pc::kRows; ++y) {
    if (!(changed & (pc::RowMask{1} << y))) continue;
    uint8_t* row = page_.data() + y * kRowBytes;
    const uint8_t* in = page0 + y * kRowBytes;
    // Narrows from both ends, a whole cell at a time: if columns 10 and 20 differ, the span is 10
    // to 21, the right end exclusive.
    int left = 0, right = pc::kColumns;
    while (left < right && std::memcmp(row + left * 2, in + left * 2, 2) == 0) ++left;
    while (right > left && std::memcmp(row + right * 2 - 2, in + right * 2 - 2, 2) == 0) --right;
    if (left == right) continue;
    std::memcpy(row, in, kRowBytes);
    // Joined with what is already noted, since several takes may come before one draw.
    changed_[y] = joined(changed_[y], {static_cast<uint8_t>(left), static_cast<uint8_t>(right)});
    // Worked out over the whole row, because blinking cells may lie outside the changed span.
    CellSpan blink;
    for (int x = 0; x < pc::kColumns; ++x) {
      if (row[x * 2 + 1] & 0x80)
        blink = joined(blink, {static_cast<uint8_t>(x), static_cast<uint8_t>(x + 1)});
    }
    blinking_[y] = blink;
    differs = true;
  }
  // Returns without clearing page_changed_, so an earlier change still waits for its draw.
  if (!differs) return;
  cursor_ = cursor;
  page_blinks_ = std::any_of(blinking_.begin(), blinking_.end(), [](CellSpan s) { return !s.empty(); });
  page_changed_ = true;
  have_page_ = true;
}

bool Display::stale(int64_t mono_us) const {
  if (!have_page_) return false;
  return page_changed_ || (page_blinks_ && blink_on_at(mono_us) != shown_blink_on_) ||
         (cursor_visible(cursor_) && cursor_on_at(mono_us) != shown_cursor_on_);
}

// Repaints only part of the picture after the first call, so pixels must still hold what the
// previous draw left there. Returns the band of pixel rows touched.
PixelRows Display::draw(int64_t mono_us, std::span<uint32_t> pixels) {
  const bool blink_on = blink_on_at(mono_us);
  const bool cursor_on = cursor_on_at(mono_us);
  DrawnCells cells = changed_;
  if (!drawn_any_) {
    cells.fill({0, pc::kColumns});
  } else {
    if (page_blinks_ && blink_on != shown_blink_on_) {
      // A blink turn alters only cells with the blink bit, so just their spans are added.
      for (int y = 0; y < pc::kRows; ++y) cells[y] = joined(cells[y], blinking_[y]);
    }
    // A cursor that moved or changed its shape leaves its old cell.
    if (!(drawn_cursor_ == cursor_)) add_cell(cells, drawn_cursor_);
    if (!(drawn_cursor_ == cursor_) || cursor_on != shown_cursor_on_) add_cell(cells, cursor_);
  }
  PixelRows band{kScreenHeight, 0};
  for (int y = 0; y < pc::kRows; ++y) {
    if (cells[y].empty()) continue;
    for (int x = cells[y].left; x < cells[y].right; ++x)
      draw_cell(page_.data(), y, x, blink_on, pixels, colours_);
    // Rows come in ascending order, so the bottom is simply the latest one. Text rows 2 and 5 give
    // one band from 2 to 6 cell heights, untouched rows between included.
    band = {std::min(band.top, y * kCellHeight), (y + 1) * kCellHeight};
  }
  // Painting a cell wipes the cursor off it, so it is put back only when its cell was repainted;
  // elsewhere it still stands in pixels.
  if (cursor_on && cursor_visible(cursor_)) {
    const CellSpan row = cells[static_cast<size_t>(cursor_.y - 1)];
    if (cursor_.x - 1 >= row.left && cursor_.x - 1 < row.right)
      draw_cursor(page_.data(), cursor_, pixels, colours_);
  }
  // Records what the picture now shows; stale() and the next draw() compare against it.
  shown_blink_on_ = blink_on;
  shown_cursor_on_ = cursor_on;
  drawn_cursor_ = cursor_;
  drawn_any_ = true;
  page_changed_ = false;
  changed_ = {};
  drawn_ = cells;
  return band.top < band.bottom ? band : PixelRows{0, 0};
}

// The earlier of the two turns that can matter, or kNoDeadline when no cell blinks and the cursor
// is not visible.
int64_t Display::next_turn_us(int64_t mono_us) const {
  int64_t at = pc::kNoDeadline;
  if (have_page_ && page_blinks_) at = next_blink_turn_us(mono_us);
  if (have_page_ && cursor_visible(cursor_)) at = std::min(at, next_cursor_turn_us(mono_us));
  return at;
}

}  // namespace fw::vga
