// SPDX-License-Identifier: GPL-2.0-or-later
// The VGA text screen as pixels: 80 x 25 cells of 9 x 16, 720 x 400.
//
// A cell is its glyph from the 8 x 16 font in its foreground colour on its
// background; the ninth column is the background, except for the line
// drawing characters C0h-DFh, where it repeats the eighth so that lines
// join.  Attribute bit 7 blinks: the background has eight colours, and in
// the off phase the glyph takes the background colour.  The cursor is drawn
// over its cell in the cell's foreground colour: rows 14-15 (normal) or the
// whole cell (solid), in its own blink phase.
//
// The display runs at 70 frames a second: the blink phase turns every 16
// frames, the cursor's every 8, counted on the clock the caller passes.
// Display keeps what a front end shows, so that it draws a picture only when
// the page, the cursor or a phase that shows has changed, and sleeps until
// the next turn of such a phase at the most.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "platform/host.h"

namespace fw::vga {

constexpr int kCellWidth = 9;
constexpr int kCellHeight = 16;
constexpr int kScreenWidth = pc::kColumns * kCellWidth;  // 720
constexpr int kScreenHeight = pc::kRows * kCellHeight;   // 400
constexpr int kFramesPerSecond = 70;
constexpr int kBlinkFrames = 16;
constexpr int kCursorBlinkFrames = 8;
constexpr int kNormalCursorTop = 14;  // rows 14-15 of the cell

// The phases at a time (true: blinking cells show their glyph, the cursor
// shows), and when each next turns.
bool blink_on_at(int64_t us);
bool cursor_on_at(int64_t us);
int64_t next_blink_turn_us(int64_t us);
int64_t next_cursor_turn_us(int64_t us);

bool cursor_visible(const pc::Cursor& cursor);

// 0xAARRGGBB of a BIOS colour.
uint32_t argb(int vga);

// The pixel of each BIOS colour in a picture: 0xAARRGGBB, or a word whose
// bytes in memory are red, green, blue and alpha (a canvas's image data).
using Colours = std::array<uint32_t, 16>;
Colours argb_colours();
Colours rgba_byte_colours();

// A band of the picture's pixel rows, [top, bottom).
struct PixelRows {
  int top = 0;
  int bottom = kScreenHeight;
};

// The cells of a text row drawn anew: columns [left, right); none where
// they are equal.
struct CellSpan {
  uint8_t left = 0;
  uint8_t right = 0;
  bool empty() const { return left >= right; }
  bool operator==(const CellSpan&) const = default;
};
using DrawnCells = std::array<CellSpan, pc::kRows>;

// Draws page 0 (character, attribute pairs) into pixels, row by row,
// kScreenWidth x kScreenHeight.
void draw_screen(const uint8_t* page0, const pc::Cursor& cursor, bool blink_on, bool cursor_on,
                 std::span<uint32_t> pixels, const Colours& colours = argb_colours());

class Display {
 public:
  explicit Display(const Colours& colours = argb_colours()) : colours_(colours) {}
  // Other colours (another palette): the next picture is drawn whole.
  void set_colours(const Colours& colours) {
    colours_ = colours;
    drawn_any_ = false;
    page_changed_ = have_page_;
  }

  // What the PC presents: page 0, of which only the rows in changed may
  // differ from the last, and the cursor.
  void take(const uint8_t* page0, pc::RowMask changed, const pc::Cursor& cursor);
  bool has_page() const { return have_page_; }
  const uint8_t* page() const { return page_.data(); }

  // Whether the picture at mono_us differs from the one drawn last.
  bool stale(int64_t mono_us) const;
  // Draws the picture at mono_us into pixels (kScreenWidth x kScreenHeight),
  // which hold the picture this drew last: only the cells that changed (the
  // first time, all); the band of rows they are in.
  PixelRows draw(int64_t mono_us, std::span<uint32_t> pixels);
  // The cells the last draw drew.
  const DrawnCells& drawn_cells() const { return drawn_; }
  // When the next phase that shows turns, after mono_us; pc::kNoDeadline
  // when nothing blinks.
  int64_t next_turn_us(int64_t mono_us) const;

 private:
  Colours colours_;
  std::array<uint8_t, pc::kPageBytes> page_{};
  pc::Cursor cursor_;
  pc::Cursor drawn_cursor_;
  DrawnCells changed_{};   // since the last draw
  DrawnCells blinking_{};  // the cells with the blink bit, row by row
  DrawnCells drawn_{};
  bool have_page_ = false;
  bool drawn_any_ = false;
  bool page_changed_ = false;
  bool page_blinks_ = false;
  bool shown_blink_on_ = true;
  bool shown_cursor_on_ = true;
};

}  // namespace fw::vga
