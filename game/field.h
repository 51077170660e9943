// SPDX-License-Identifier: GPL-2.0-or-later
// The well during one game: a grid of free (0) and occupied (1) cells, the
// collision tests for the falling tile, and drawing it.
//
// g_feld has 16 columns of 21 rows, column-major.  Column 0 is the left wall,
// columns 1..w the well, w+1.. wall; rows 1..19 are the well from the top,
// row 20 the floor, row 0 lies above the well.  The falling tile is the
// 3 x 3 box at (spalte, zeile) with a mask word: bit k is the box cell in
// row k/3, column k%3.  Grid cell (c, r) shows as two characters at window
// column 2c-1, row r of the text window whose corner is (links, 4).
#pragma once

#include <array>
#include <cstdint>

namespace fw {

constexpr int kFeldColumns = 16;
constexpr int kFeldRows = 21;
constexpr int kFloorRow = 20;

extern std::array<uint8_t, kFeldColumns * kFeldRows> g_feld;

// Cell (spalte, zeile) of the grid.  Outside the grid a read sees a wall and
// a write goes nowhere, so no damaged tile or setup can reach other memory.
uint8_t feld(int spalte, int zeile);
void set_feld(int spalte, int zeile, uint8_t wert);

// The well's width, byte 0 of the setup, kept to 5..14 whatever it holds.
int well_width();
// Screen column of the well's first cell: 42 - 2w.
int well_left();

// The grid of a new game: walls and floor occupied, the w columns free.
void reset_feld();

// 1 when the move is allowed, 0 when a square would meet an occupied cell.
int checkdown(int8_t spalte, int8_t zeile, const uint8_t* ptr);
int checkleft(int8_t spalte, int8_t zeile, const uint8_t* ptr);
int checkright(int8_t spalte, int8_t zeile, const uint8_t* ptr);
// ptr is the current orientation mask; the turn mask after it decides.
int checkrotate(int8_t spalte, int8_t zeile, const uint8_t* ptr);

// Stamps the landed tile into the grid.
void alterfeld(int8_t spalte, int8_t zeile, const uint8_t* ptr);
// 1 when row zeile of the well is full; never the floor.
int liniekomplett(int zeile);
// Squares of the mask (0..9).
int check_quad(const uint8_t* ptr);

// Draw and erase the tile in the current text window; drawn, it is the focus.
void showtile(int8_t spalte, int8_t zeile, uint8_t farbe, const uint8_t* ptr);
void hidetile(int8_t spalte, int8_t zeile, const uint8_t* ptr);
// The focus on the tile: its first square (the top row's leftmost), where a
// terminal begins the next fall's drawing, its left cell.
void focus_tile(int8_t spalte, int8_t zeile, const uint8_t* ptr);

// Removes full row zeile: on screen (the well's rows above it move down one,
// the top row goes black) and in the grid.  Needs the whole screen as the
// text window.
void remove_line(int zeile);

}  // namespace fw
