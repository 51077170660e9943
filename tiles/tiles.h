// SPDX-License-Identifier: GPL-2.0-or-later
// Tile records, the tile set, the belt and the rotation viewer.
//
// A tile record is 18 bytes, nine 16-bit little-endian words: the turn flag
// (low byte of word 0) and the colour byte (high byte), then for each
// orientation c = 0..3 its mask (word 2c+1) and its turn mask (word 2c+2):
// the squares that must be free to turn on to orientation c+1.  A mask uses
// bits 0-8; bit k is the square in row k/3, column k%3 of the 3 x 3 box.
// The same bytes are in memory, in tile files and in the belt file.
#pragma once

#include <cstdint>

namespace fw {

constexpr int kTileBytes = 18;
constexpr int kSlots = 12;
constexpr int kBeltTiles = 116;

// The 16-bit word at p (little-endian, as the files store it).
inline uint16_t tile_word(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Record of slot n of the tile set, of belt tile p (1..116).
uint8_t* tile_slot(int n);
const uint8_t* belt_tile(int p);
// Number of tiles in the set (its count word).
int tile_count();

// Draws the mask word at ptr as six columns by three rows from (left, top)
// in attribute farbe; clear squares become blanks in that attribute.
void quickshow(int left, int top, int farbe, const uint8_t* ptr);

// The twelve slots of the tile set on the editor screen, in orientation 0.
void show_all();

// The rotation viewer for the current tile set.
void view();

}  // namespace fw
