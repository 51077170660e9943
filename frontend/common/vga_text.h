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
#pragma once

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

bool has_blinking_cells(const uint8_t* page0);
bool cursor_visible(const pc::Cursor& cursor);

// 0xAARRGGBB of a BIOS colour.
uint32_t argb(int vga);

// Draws page 0 (character, attribute pairs) into pixels, row by row,
// kScreenWidth x kScreenHeight of 0xAARRGGBB.
void draw_screen(const uint8_t* page0, const pc::Cursor& cursor, bool blink_on, bool cursor_on,
                 std::span<uint32_t> pixels);

}  // namespace fw::vga
