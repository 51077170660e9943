// SPDX-License-Identifier: GPL-2.0-or-later
#include "game/field.h"

#include <algorithm>
#include <cstring>

#include "shell/shell.h"
#include "tiles/tiles.h"
#include "ui/console.h"

namespace fw {

// Keeps the well as a grid of bytes and works out from it where the falling tile may go and which
// rows are full. A game begins with reset_feld; each move is tested by a check function, shown by
// hidetile and showtile, and reaches the grid only through alterfeld once the tile has landed. The
// tests share one scan of the tile's mask, and a read outside the grid counts as wall, so a box
// may hang over an edge with its empty squares.
std::array<uint8_t, kFeldColumns * kFeldRows> g_feld{};

namespace {

constexpr int kBoxCells = 9;

bool inside(int spalte, int zeile) {
  return spalte >= 0 && spalte < kFeldColumns && zeile >= 0 && zeile < kFeldRows;
}

// The common scan: 0 at the first square of the mask that meets an occupied
// cell when the box stands at (spalte, zeile).
int fits(int spalte, int zeile, uint16_t mask) {
  for (int k = 0; k < kBoxCells; ++k)
    if ((mask >> k) & 1 && feld(spalte + k % 3, zeile + k / 3) != 0) return 0;
  return 1;
}

}  // namespace

uint8_t feld(int spalte, int zeile) { return inside(spalte, zeile) ? g_feld[spalte * kFeldRows + zeile] : 1; }

void set_feld(int spalte, int zeile, uint8_t wert) {
  if (inside(spalte, zeile)) g_feld[spalte * kFeldRows + zeile] = wert;
}

// At 14 the wall column w + 1 is 15, the grid's last; a wider well would have no right wall of its
// own.
int well_width() { return std::clamp<int>(g_stp[0], 5, 14); }

// The right edge stays at screen column 41: width 10 gives 22, and its 20 characters end at 41.
int well_left() { return 42 - 2 * well_width(); }

void reset_feld() {
  g_feld.fill(1);
  const int w = well_width();
  // Frees rows 1 to 19; row 0 and the floor in row 20 keep their 1.
  for (int c = 1; c <= w; ++c) std::memset(&g_feld[c * kFeldRows + 1], 0, kFloorRow - 1);
}

int checkdown(int8_t spalte, int8_t zeile, const uint8_t* ptr) {
  if (zeile == 18) return 0;  // the box would reach below the floor
  return fits(spalte, zeile + 1, tile_word(ptr));
}

int checkleft(int8_t spalte, int8_t zeile, const uint8_t* ptr) {
  return fits(spalte - 1, zeile, tile_word(ptr));
}

int checkright(int8_t spalte, int8_t zeile, const uint8_t* ptr) {
  return fits(spalte + 1, zeile, tile_word(ptr));
}

int checkrotate(int8_t spalte, int8_t zeile, const uint8_t* ptr) {
  return fits(spalte, zeile, tile_word(ptr + 2));
}

void alterfeld(int8_t spalte, int8_t zeile, const uint8_t* ptr) {
  const uint16_t mask = tile_word(ptr);
  for (int k = 0; k < kBoxCells; ++k)
    if ((mask >> k) & 1) set_feld(spalte + k % 3, zeile + k / 3, 1);
}

int liniekomplett(int zeile) {
  // A box landing at row 18 has the floor as its third row, which is all occupied and would pass
  // as full.
  if (zeile == kFloorRow) return 0;
  const int w = well_width();
  for (int c = 1; c <= w; ++c)
    if (feld(c, zeile) == 0) return 0;
  return 1;
}

int check_quad(const uint8_t* ptr) {
  const uint16_t mask = tile_word(ptr);
  int n = 0;
  for (int k = kBoxCells - 1; k >= 0; --k) n += (mask >> k) & 1;
  return n;
}

void showtile(int8_t spalte, int8_t zeile, uint8_t farbe, const uint8_t* ptr) {
  const uint16_t mask = tile_word(ptr);
  textattr(farbe);
  for (int k = 0; k < kBoxCells; ++k) {
    if (((mask >> k) & 1) == 0) continue;
    gotoxy(2 * (spalte + k % 3) - 1, zeile + k / 3);
    cputs("\xDB\xDB");
  }
  focus_tile(spalte, zeile, ptr);
}

void focus_tile(int8_t spalte, int8_t zeile, const uint8_t* ptr) {
  const uint16_t mask = tile_word(ptr);
  for (int k = 0; k < kBoxCells; ++k) {
    if (((mask >> k) & 1) == 0) continue;
    // set_focus takes screen positions, not the window's: at width 10, cell (4, 1) is window
    // column 7, row 1, and screen column 22 + 8 - 2 = 28, row 4.
    set_focus(well_left() + 2 * (spalte + k % 3) - 2, zeile + k / 3 + 3);
    return;
  }
}

void hidetile(int8_t spalte, int8_t zeile, const uint8_t* ptr) {
  const uint16_t mask = tile_word(ptr);
  textattr(0);
  for (int k = 0; k < kBoxCells; ++k) {
    if (((mask >> k) & 1) == 0) continue;
    gotoxy(2 * (spalte + k % 3) - 1, zeile + k / 3);
    putch(0);
    putch(0);
  }
}

void remove_line(int zeile) {
  if (zeile < 1 || zeile >= kFloorRow) return;
  const int w = well_width();
  const int links = well_left();
  // Screen first: the rows above slide down over the full one.
  if (zeile > 1) movetext(links, 4, 41, zeile + 2, links, 5);
  textattr(0);
  gotoxy(links, 4);
  for (int x = links; x <= 41; ++x) putch(' ');
  for (int c = 1; c <= w; ++c) {
    uint8_t* column = &g_feld[c * kFeldRows];
    // Rows 1 to zeile - 1 move to 2 to zeile. They overlap, hence memmove; row 0 stays out of it,
    // and row 1 is freed below.
    std::memmove(column + 2, column + 1, zeile - 1);
    column[1] = 0;
  }
}

}  // namespace fw
