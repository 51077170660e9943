// SPDX-License-Identifier: GPL-2.0-or-later
// Tile sets for game tests, written straight into the program's memory.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>

namespace fw::test {

struct Tile {
  uint8_t turns = 0;  // the turn flag: 0 never turns
  uint8_t farbe = 0x0C;
  std::array<uint16_t, 4> masks{};
  // The squares that must be free to turn on from each orientation; when
  // left empty, the full 3 x 3 box.
  std::array<uint16_t, 4> turn_masks{0x1FF, 0x1FF, 0x1FF, 0x1FF};
};

// A tile that never turns and looks the same in every orientation.
Tile still(uint16_t mask, uint8_t farbe = 0x0C);

// Makes the tiles the current tile set of a file named name, with ten
// empty top-five tables.
void set_tile_set(std::initializer_list<Tile> tiles, const char* name = "TEST.TIL");

// What a game leaves behind in the program's globals, put back as a fresh
// run has it: no tile set, the built-in setup, no changed table, no name.
void forget_game();
// The tile set and its tables as a tile file holds them (818 bytes).
std::string memory_file();

// Masks of the 3 x 3 box: bit k is row k / 3, column k % 3.
constexpr uint16_t kTopRow = 0x007;
constexpr uint16_t kBottomRow = 0x1C0;
constexpr uint16_t kLeftColumn = 0x049;
constexpr uint16_t kRightColumn = 0x124;
constexpr uint16_t kFullBox = 0x1FF;
constexpr uint16_t kLowerTwoRows = 0x1F8;

}  // namespace fw::test
