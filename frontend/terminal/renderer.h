// SPDX-License-Identifier: GPL-2.0-or-later
// Brings a terminal from the last presented frame to the next one.
//
// Looks only at the rows it is told may have changed and sends only the
// cells that did (per-row changed ranges), moves the cursor and changes
// colours only where needed, repeats a character with REP where the
// terminal has it, and wraps each frame in the synchronized-update marks
// (mode 2026) when the terminal has them.  The cursor ends each frame where
// the PC's cursor stands, or, while that is hidden, at the focus, where a
// screen reader looks.  Knows nothing of terminal size: it draws the
// 80 x 25 screen at the top-left.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "platform/host.h"

namespace fw::term {

enum class ColorMode { ansi16, palette256, truecolor };

struct RenderOptions {
  ColorMode color = ColorMode::truecolor;
  bool utf8 = true;
  bool sync_updates = false;
  // With 16 colours: SGR 100-107 give bright backgrounds (the Linux console,
  // for one, shows them dark).
  bool bright_backgrounds = false;
  // CSI n b repeats the last character.
  bool repeat = false;
};

// Blinking cells (attribute bit 7) show their foreground for this long, then
// their background colour in place of the foreground for as long.
constexpr int64_t kBlinkHalfPeriodUs = 240'000;

class Renderer {
 public:
  explicit Renderer(RenderOptions options);

  const RenderOptions& options() const { return options_; }
  // What the terminal turned out to have beyond the looks of the cells.
  void retune(bool sync_updates, bool repeat) {
    options_.sync_updates = sync_updates;
    options_.repeat = repeat;
  }

  // The bytes to send for this frame; empty when nothing changed.  rows:
  // those that may differ from the previous frame's page.  blink_on is the
  // blink phase: true shows the foreground of blinking cells.  The bytes
  // stay valid until the next call.
  std::string_view frame(const uint8_t* page0, pc::RowMask rows, const pc::Cursor& cursor, bool blink_on,
                         const pc::Focus& focus = {});

  // Forget what the terminal shows: the next frame clears and draws all.
  void invalidate();

  // Rows of the last frame with blinking cells.
  pc::RowMask blinking_rows() const { return blink_rows_; }

 private:
  struct SgrState {
    int fg = -1;  // BIOS colour last sent, -1 when unknown
    int bg = -1;
  };
  // What the terminal is in: colours and where its cursor stands (1-based;
  // 0 when unknown).
  struct TermState {
    SgrState sgr;
    int x = 0;
    int y = 0;
  };

  // A cell as the terminal shows it: display code (high byte; the ASCII
  // stand-in when not in UTF-8), background (bits 4-7), foreground (0-3).
  // Parts that cannot be seen are zero, so cells that look alike compare equal.
  uint16_t look(uint8_t ch, uint8_t attr, bool blink_on) const;
  bool is_blank(uint16_t look) const { return (look >> 8) == ' '; }
  bool shows_as_background(int vga) const;

  int sgr_cost(const SgrState& state, uint16_t look) const;
  int char_bytes(uint16_t look) const;
  void put_sgr(std::string& out, TermState& st, uint16_t look) const;
  void put_cell(std::string& out, TermState& st, uint16_t look) const;
  static void move_to(std::string& out, TermState& st, int x, int y);
  // Bytes that writing cells x0..x1-1 of row y, as they stand, would cost;
  // gives up (returns limit) once it reaches limit.
  int rewrite_cost(int y, int x0, int x1, SgrState& state, int limit) const;
  // The changed cells of rows not yet done, top down or bottom up; only
  // those in colours (look & 0xFF) unless that is negative.
  void draw_rows(std::string& out, TermState& st, pc::RowMask rows, bool top_down, bool full,
                 int only_colours = -1);
  // The changed cells of rows a colour at a time, the terminal's first.
  void draw_by_colours(std::string& out, TermState& st, pc::RowMask rows);
  // Cells after x in row y that would be written next and look as lk.
  int repeats_after(int y, int x, uint16_t lk) const;

  RenderOptions options_;
  std::array<uint8_t, 256> display_code_{};
  std::array<uint8_t, 256> char_bytes_{};  // of a display code as sent
  std::array<std::string, 16> fg_params_;
  std::array<std::string, 16> bg_params_;

  std::array<uint16_t, pc::kColumns * pc::kRows> shown_{};
  std::array<uint16_t, pc::kColumns * pc::kRows> next_{};  // the frame being made
  std::array<bool, pc::kColumns * pc::kRows> done_{};      // ... its cells drawn so far
  std::array<uint8_t, pc::kPageBytes> page_seen_{};        // the page the looks were made of
  std::array<std::pair<int, int>, pc::kRows> span_{};      // columns of each row's new looks
  pc::RowMask blink_rows_ = 0;
  pc::Cursor last_cursor_;
  pc::Focus last_focus_;
  bool last_blink_on_ = true;
  bool invalid_ = true;

  TermState term_;
  std::string out_;      // the frame's bytes, reused
  std::string scratch_;  // the other order's
  bool shape_known_ = false;
  pc::CursorShape shape_ = pc::CursorShape::normal;
};

}  // namespace fw::term
