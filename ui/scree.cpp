// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/scree.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/host.h"
#include "ui/console.h"
#include "ui/help.h"
#include "ui/key.h"

namespace fw {

namespace {
// Draws windows, bars and menus in two ways: frames, shadows and bar colours go cell by cell into
// video memory, while texts go through the console's cursor and window. A window opened with para1
// set first records the cells it will cover in s_array, and restore_fenster() puts back the newest
// record, so windows close in reverse order of opening. Both menus print their texts once, then
// only repaint attributes as the choice moves.
bool on_screen(int x, int y) { return x >= 1 && x <= pc::kColumns && y >= 1 && y <= pc::kRows; }
}  // namespace

void put_char(int x, int y, uint8_t c) {
  // A cell takes two bytes, character first and attribute second: on 80 columns, cell (3, 2) has
  // its character at offset 164 and its attribute at 165.
  if (on_screen(x, y)) screen_byte(((y - 1) * pc::kColumns + (x - 1)) * 2, c);
}

void put_attr(int x, int y, uint8_t a) {
  if (on_screen(x, y)) screen_byte(((y - 1) * pc::kColumns + (x - 1)) * 2 + 1, a);
}

namespace {

// The screen under a saved window: its bounds (window plus shadow) and the
// cells as gettext stores them.
struct SavedWindow {
  std::array<int16_t, 4> bounds{};
  std::vector<uint8_t> cells;
};

// A null entry is free. Slots fill from the front and empty from the back, so the highest one in
// use is the newest window.
std::array<std::unique_ptr<SavedWindow>, kWindowStackSize> s_array;
int s_unsaved = 0;  // windows opened to be saved when the stack was full

enum : uint8_t {
  kTopLeft = 201,
  kHorizontal = 205,
  kTopRight = 187,
  kVertical = 186,
  kBottomLeft = 200,
  kBottomRight = 188,
  kSeparatorLeft = 199,
  kSeparator = 196,
  kSeparatorRight = 182,
};
constexpr uint8_t kShadowAttr = 8;
constexpr uint8_t kSelectedButtonAttr = 127;

void frame_row(int left, int right, int y, uint8_t l, uint8_t mid, uint8_t r) {
  put_char(left, y, l);
  for (int x = left + 1; x < right; ++x) put_char(x, y, mid);
  put_char(right, y, r);
}

struct Button {
  const char* text;
  int width;
};

// The text starts with a blank, which puts the hot letter in the second cell, the one showbalken()
// colours. An unknown letter gives a button of no width.
Button button_for(char letter, int farbe) {
  switch (letter) {
    case 'O': return {" OK ", 4};
    case 'N': return {" No ", 4};
    case 'C': return {" Cancel ", 8};
    case 'H': return {" Help ", 6};
    case 'A': return {" Abort ", 7};
    case 'R': return farbe == 0 ? Button{" Rotate ", 8} : Button{" Retry ", 7};
    default: return {"", 0};
  }
}

}  // namespace

void fenster(int left, int top, int right, int bottom, int farbe, char para1, char para2,
             const char* titel) {
  if (para1 != 0) {
    auto free_entry = std::find(s_array.begin(), s_array.end(), nullptr);
    if (free_entry != s_array.end()) {
      // A shadow that would leave the screen is cut off, and so is its record.
      int save_right = std::min(right + 2, pc::kColumns);
      int save_bottom = std::min(bottom + 1, pc::kRows);
      auto saved = std::make_unique<SavedWindow>();
      saved->bounds = {static_cast<int16_t>(left), static_cast<int16_t>(top),
                       static_cast<int16_t>(save_right), static_cast<int16_t>(save_bottom)};
      // Two bytes per cell, bounds inclusive: a window at 10..20, 5..8 is saved as 10..22, 5..9,
      // so 13 * 5 * 2 = 130 bytes.
      saved->cells.resize(static_cast<size_t>((save_right - left + 1) * (save_bottom - top + 1)) * 2);
      gettext(left, top, save_right, save_bottom, saved->cells.data());
      *free_entry = std::move(saved);
    } else {
      ++s_unsaved;
    }
  }

  window(left, top, right, bottom);
  textattr(farbe);
  // Clears only the window just set, so it must come after gettext() has read the old cells.
  clrscr();
  window(1, 1, pc::kColumns, pc::kRows);

  frame_row(left, right, top, kTopLeft, kHorizontal, kTopRight);
  for (int y = top + 1; y < bottom; ++y) {
    // Leaves one row, bottom - 1, between the separator and the border.
    if (para2 != 0 && y == bottom - 2) {
      frame_row(left, right, y, kSeparatorLeft, kSeparator, kSeparatorRight);
    } else {
      put_char(left, y, kVertical);
      put_char(right, y, kVertical);
    }
  }
  frame_row(left, right, bottom, kBottomLeft, kHorizontal, kBottomRight);

  // Only attributes change, so the characters underneath stay readable in the shadow.
  for (int x = left + 2; x <= right + 2; ++x) put_attr(x, bottom + 1, kShadowAttr);
  for (int y = top + 1; y <= bottom; ++y) {
    put_attr(right + 1, y, kShadowAttr);
    put_attr(right + 2, y, kShadowAttr);
  }

  if (titel[0] != '\0') {
    int length = static_cast<int>(std::strlen(titel));
    // With its two blanks the title takes length + 2 cells: four letters on 10..30 start at column
    // 18 and end at 23.
    gotoxy((left + right) / 2 - (length + 1) / 2, top);
    cprintf(" %s ", titel);
  }
}

void restore_fenster() {
  if (s_unsaved > 0) {
    --s_unsaved;  // its screen was not kept: closing it must not close the caller's
    return;
  }
  for (auto entry = s_array.rbegin(); entry != s_array.rend(); ++entry) {
    if (*entry == nullptr) continue;
    const SavedWindow& saved = **entry;
    puttext(saved.bounds[0], saved.bounds[1], saved.bounds[2], saved.bounds[3], saved.cells.data());
    entry->reset();
    return;
  }
}

int saved_windows() {
  return static_cast<int>(std::count_if(s_array.begin(), s_array.end(), [](const auto& e) { return e != nullptr; }));
}

void reset_window_stack() {
  for (auto& entry : s_array) entry.reset();
  s_unsaved = 0;
}

struct WindowStackAside::Saved {
  std::array<std::unique_ptr<SavedWindow>, kWindowStackSize> array;
  int unsaved = 0;
};

WindowStackAside::WindowStackAside() : saved_(std::make_unique<Saved>(Saved{std::move(s_array), s_unsaved})) {
  reset_window_stack();
}

WindowStackAside::~WindowStackAside() {
  // Frees windows still saved at this point without repainting them.
  s_array = std::move(saved_->array);
  s_unsaved = saved_->unsaved;
}

void showbalken(int anfang, int zeile, int balken, int farbe, int l) {
  for (int i = 0; i < l; ++i) {
    int x = anfang - 1 + i;
    uint8_t attr;
    // The bar starts one column before the text, so i == 1 is column anfang itself. On background
    // 1 the hot key gets 26 and the rest 30.
    if (balken != 0)
      attr = static_cast<uint8_t>(farbe);
    else
      attr = static_cast<uint8_t>(farbe * 16 + (i == 1 ? 10 : 14));
    put_attr(x, zeile, attr);
  }
}

// Each character of b is the hot key of one row, and its position gives the result: with "LSQ" and
// top 5, S moves the bar to row 6 and returns 2.
int menue(const char* s, const char* b, int left, int top, int right, int bfarbe, int hgfarbe,
          int hilfe) {
  const int n = static_cast<int>(std::strlen(b));
  const int last = top + n - 1;
  // One cell more than the text on either side, to match the start at left - 1.
  const int width = right - left + 3;
  const int bar_attr = bfarbe * 16 + 15;

  window(left, top, right, pc::kRows);
  cputs(s);
  window(1, 1, pc::kColumns, pc::kRows);

  int bar = top;
  showbalken(left, top, 1, bar_attr, width);
  for (int row = top + 1; row <= last; ++row) showbalken(left, row, 0, hgfarbe, width);

  discard_keys();
  for (;;) {
    set_focus(left, bar);
    const int c = taste();
    const int old = bar;
    bool chosen = c == kKeyEnter;
    // strchr() narrows its argument to a char and also finds the terminator, so 0 and extended
    // codes must stay out: Ins, 338, would pass for 'R' (82).
    const char* hot = c > 0 && c < 256 ? std::strchr(b, c) : nullptr;
    if (c == kKeyDown || c == '2') {
      bar = bar == last ? top : bar + 1;
    } else if (c == kKeyUp || c == '8') {
      bar = bar == top ? last : bar - 1;
    } else if (hot != nullptr) {
      bar = top + static_cast<int>(hot - b);
      chosen = true;
    } else if (c == kKeyEsc) {
      return 0;
    } else if (c == kKeyF1) {
      help(hilfe);
    }
    // Repainting before the return leaves the bar on an item picked by its hot key.
    if (bar != old) {
      showbalken(left, old, 0, hgfarbe, width);
      showbalken(left, bar, 1, bar_attr, width);
    }
    if (chosen) return bar - top + 1;
  }
}

int menue_line(int spalte, int zeile, const char* string, int farbe, int hilfe, const char* extra) {
  const int n = static_cast<int>(std::strlen(string));
  std::vector<int> start(static_cast<size_t>(n));
  std::vector<int> width(static_cast<size_t>(n));

  gotoxy(spalte, zeile);
  int column = spalte;
  for (int k = 0; k < n; ++k) {
    Button button = button_for(string[k], farbe);
    cputs(button.text);
    start[k] = column;
    width[k] = button.width;
    column += button.width;
  }
  // The + 1 cancels the column showbalken() steps back, so the bar covers exactly the button.
  auto paint = [&](int k, bool selected) {
    if (selected)
      showbalken(start[k] + 1, zeile, 1, kSelectedButtonAttr, width[k]);
    else
      showbalken(start[k] + 1, zeile, 0, farbe, width[k]);
  };
  for (int k = 0; k < n; ++k) paint(k, k == 0);

  discard_keys();
  int current = 0;
  for (;;) {
    set_focus(start[current] + 1, zeile);  // the button's letter
    const int c = taste();
    const int old = current;
    bool chosen = false;
    const char* letter = c > 0 && c < 256 ? std::strchr(string, c) : nullptr;
    const char* other = extra != nullptr && c > 0 && c < 256 ? std::strchr(extra, c) : nullptr;
    // Tested first, so a key in extra wins over arrows and button letters; with "+-" the minus
    // returns 101.
    if (other != nullptr) return kExtraKey + static_cast<int>(other - extra);
    if (c == kKeyRight || c == '6' || c == kKeyTab) {
      current = (current + 1) % n;
    } else if (c == kKeyLeft || c == '4' || c == kKeyShiftTab) {
      // Adding n keeps the remainder from going negative: of three buttons, 0 steps back to 2.
      current = (current + n - 1) % n;
    } else if (c == kKeyF1 || c == 'H') {
      // Comes before the letter test, so H opens the help and the loop goes on instead of
      // returning a choice; Enter on the Help button does the same.
      help(hilfe);
    } else if (c == kKeyEnter && string[current] == 'H') {
      help(hilfe);
    } else if (letter != nullptr) {
      current = static_cast<int>(letter - string);
      chosen = true;
    } else if (c == kKeyEsc) {
      return 0;
    } else if (c == kKeyEnter) {
      chosen = true;
    }
    if (current != old) {
      paint(old, false);
      paint(current, true);
    }
    if (chosen) return current + 1;
  }
}

}  // namespace fw
