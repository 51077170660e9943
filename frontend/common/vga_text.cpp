#include "frontend/common/vga_text.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "frontend/common/vga_font.h"
#include "frontend/common/vga_palette.h"

namespace fw::vga {
namespace {

int64_t phase_at(int64_t us, int frames) { return us * kFramesPerSecond / (int64_t{frames} * 1'000'000); }

int64_t next_turn_us(int64_t us, int frames) {
  const int64_t period = int64_t{frames} * 1'000'000;
  return ((phase_at(us, frames) + 1) * period + kFramesPerSecond - 1) / kFramesPerSecond;
}

}  // namespace

bool blink_on_at(int64_t us) { return phase_at(us, kBlinkFrames) % 2 == 0; }
bool cursor_on_at(int64_t us) { return phase_at(us, kCursorBlinkFrames) % 2 == 0; }
int64_t next_blink_turn_us(int64_t us) { return next_turn_us(us, kBlinkFrames); }
int64_t next_cursor_turn_us(int64_t us) { return next_turn_us(us, kCursorBlinkFrames); }

bool has_blinking_cells(const uint8_t* page0) {
  for (int i = 1; i < pc::kPageBytes; i += 2) {
    if (page0[i] & 0x80) return true;
  }
  return false;
}

bool cursor_visible(const pc::Cursor& cursor) {
  return cursor.shape != pc::CursorShape::hidden && cursor.x >= 1 && cursor.x <= pc::kColumns &&
         cursor.y >= 1 && cursor.y <= pc::kRows;
}

uint32_t argb(int vga) {
  const Rgb c = kVgaColors[vga & 0x0F];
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
    const uint8_t bytes[4] = {kVgaColors[i].r, kVgaColors[i].g, kVgaColors[i].b, 0xFF};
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
  const uint32_t fg = (attr & 0x80) && !blink_on ? bg : colours[attr & 0x0F];
  const bool line_drawing = ch >= 0xC0 && ch <= 0xDF;
  const Glyph& glyph = kFont[ch];
  uint32_t* cell = pixels.data() + row * kCellHeight * kScreenWidth + col * kCellWidth;
  for (int y = 0; y < kCellHeight; ++y) {
    uint32_t* out = cell + y * kScreenWidth;
    const uint8_t bits = glyph[y];
    for (int x = 0; x < kGlyphWidth; ++x) out[x] = (bits & (0x80 >> x)) ? fg : bg;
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

pc::RowMask row_bit(int row) { return pc::RowMask{1} << row; }

pc::RowMask cursor_row(const pc::Cursor& cursor) { return cursor_visible(cursor) ? row_bit(cursor.y - 1) : 0; }

bool row_blinks(const uint8_t* row) {
  for (int i = 1; i < pc::kColumns * 2; i += 2) {
    if (row[i] & 0x80) return true;
  }
  return false;
}

}  // namespace

void Display::take(const uint8_t* page0, pc::RowMask changed, const pc::Cursor& cursor) {
  if (!have_page_) changed = pc::kAllRows;
  // Only the rows the PC counts as changed can differ; a rewrite of what was
  // there draws no picture.
  pc::RowMask differs = have_page_ ? 0 : pc::kAllRows;
  if (!(cursor == cursor_)) differs |= cursor_row(cursor_) | cursor_row(cursor);
  constexpr int kRowBytes = pc::kColumns * 2;
  for (int y = 0; y < pc::kRows; ++y) {
    if (!(changed & row_bit(y))) continue;
    uint8_t* row = page_.data() + y * kRowBytes;
    if (have_page_ && std::memcmp(row, page0 + y * kRowBytes, kRowBytes) == 0) continue;
    std::memcpy(row, page0 + y * kRowBytes, kRowBytes);
    blink_rows_ = row_blinks(row) ? blink_rows_ | row_bit(y) : blink_rows_ & ~row_bit(y);
    differs |= row_bit(y);
  }
  if (differs == 0 && have_page_) return;
  cursor_ = cursor;
  undrawn_rows_ |= differs;
  have_page_ = true;
}

bool Display::stale(int64_t mono_us) const {
  if (!have_page_) return false;
  return undrawn_rows_ != 0 || (blink_rows_ != 0 && blink_on_at(mono_us) != shown_blink_on_) ||
         (cursor_visible(cursor_) && cursor_on_at(mono_us) != shown_cursor_on_);
}

PixelRows Display::draw(int64_t mono_us, std::span<uint32_t> pixels) {
  const bool blink_on = blink_on_at(mono_us);
  const bool cursor_on = cursor_on_at(mono_us);
  pc::RowMask rows = std::exchange(undrawn_rows_, 0);
  if (blink_on != shown_blink_on_) rows |= blink_rows_;
  // Where only the cursor's phase has turned, its cell is all that changes.
  const bool cursor_alone = rows == 0 && cursor_visible(cursor_);
  if (cursor_on != shown_cursor_on_) rows |= cursor_row(cursor_);
  shown_blink_on_ = blink_on;
  shown_cursor_on_ = cursor_on;
  if (cursor_alone) {
    draw_cell(page_.data(), cursor_.y - 1, cursor_.x - 1, blink_on, pixels, colours_);
    if (cursor_on) draw_cursor(page_.data(), cursor_, pixels, colours_);
    return {(cursor_.y - 1) * kCellHeight, cursor_.y * kCellHeight};
  }
  int top = pc::kRows, bottom = 0;
  for (int row = 0; row < pc::kRows; ++row) {
    if (!(rows & row_bit(row))) continue;
    for (int col = 0; col < pc::kColumns; ++col) draw_cell(page_.data(), row, col, blink_on, pixels, colours_);
    top = std::min(top, row);
    bottom = row + 1;
  }
  if (cursor_on && (rows & cursor_row(cursor_))) draw_cursor(page_.data(), cursor_, pixels, colours_);
  if (top >= bottom) return {0, 0};
  return {top * kCellHeight, bottom * kCellHeight};
}

int64_t Display::next_turn_us(int64_t mono_us) const {
  int64_t at = pc::kNoDeadline;
  if (have_page_ && blink_rows_ != 0) at = next_blink_turn_us(mono_us);
  if (have_page_ && cursor_visible(cursor_)) at = std::min(at, next_cursor_turn_us(mono_us));
  return at;
}

}  // namespace fw::vga
