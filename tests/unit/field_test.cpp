// SPDX-License-Identifier: GPL-2.0-or-later
// The well: its walls and floor, the collision tests, stamping, full rows,
// drawing the falling tile and removing rows on screen and in the grid.
#include "game/field.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "shell/shell.h"
#include "support/emulator.h"
#include "support/tile_set.h"
#include "ui/console.h"

namespace fw {
namespace {

using test::Emulator;
using namespace test;  // masks

// A mask word as the game reads it from a record.
struct Mask {
  // Both words are stored low byte first: the square mask in bytes 0 and 1, the turn mask in bytes
  // 2 and 3. Mask(0x092, 0x111) gives the bytes 92 00 11 01.
  explicit Mask(uint16_t m, uint16_t turn = 0)
      : bytes{uint8_t(m & 0xFF), uint8_t(m >> 8), uint8_t(turn & 0xFF), uint8_t(turn >> 8)} {}
  const uint8_t* ptr() const { return bytes.data(); }
  std::array<uint8_t, 4> bytes;
};

// g_stp[0] holds the well width and reset_feld() builds the walls from it, so the width has to be
// set before the grid is rebuilt. Both are globals shared by the tests: the constructor renews
// them, and the destructor puts back only g_stp.
class Field : public ::testing::Test {
 protected:
  explicit Field(int w = 10) {
    g_stp = {static_cast<uint8_t>(w), 0, 0};
    reset_feld();
  }
  ~Field() override { g_stp = {10, 0, 1}; }
};

TEST_F(Field, ANewGridHasWallsAFloorAndFreeWellColumnsForEveryWidth) {
  for (int w = 5; w <= 14; ++w) {
    g_stp[0] = static_cast<uint8_t>(w);
    reset_feld();
    for (int c = 0; c < kFeldColumns; ++c)
      for (int r = 0; r < kFeldRows; ++r) {
        // Row 0 counts as wall just like column 0 and the floor in row 20. With w = 5 the free
        // columns are 1 to 5, and everything from column 6 to the right edge of the grid reads 1.
        const bool free = c >= 1 && c <= w && r >= 1 && r <= 19;
        ASSERT_EQ(feld(c, r), free ? 0 : 1) << "w " << w << " cell " << c << "," << r;
      }
  }
}

TEST_F(Field, OutsideTheGridReadsAsWallAndWritesGoNowhere) {
  const auto before = g_feld;
  // One step past each edge, then the extremes of a signed byte. The writes store 0 because the
  // cells along the border hold 1: a write that strayed onto one of them would show in the
  // comparison below.
  for (auto [c, r] : {std::pair{-1, 5}, {16, 5}, {3, -1}, {3, 21}, {127, 127}, {-128, 0}}) {
    EXPECT_EQ(feld(c, r), 1);
    set_feld(c, r, 0);
  }
  EXPECT_EQ(g_feld, before);
}

TEST_F(Field, ADamagedWidthKeepsTheGameInsideItsGrid) {
  // Widths are held to 5..14, and the left edge follows from the width used, not from the stored
  // one. A cell is two screen columns wide, so the stored 255, taken as 14, puts the edge at 42 -
  // 28 = 14.
  for (auto [stored, used] : {std::pair{0, 5}, {4, 5}, {15, 14}, {255, 14}, {9, 9}}) {
    g_stp[0] = static_cast<uint8_t>(stored);
    EXPECT_EQ(well_width(), used) << stored;
    EXPECT_EQ(well_left(), 42 - 2 * used) << stored;
  }
}

// One call of a collision test. The box is three by three with its top left cell at (spalte,
// zeile); bit k of the mask is the square in box column k % 3 and box row k / 3.
struct Case {
  const char* what;
  int (*test)(int8_t, int8_t, const uint8_t*);
  int spalte, zeile;
  uint16_t mask;
  int expected;
};

// The wrappers give the three tests one signature that Case::test can point to.
int down(int8_t s, int8_t z, const uint8_t* p) { return checkdown(s, z, p); }
int left(int8_t s, int8_t z, const uint8_t* p) { return checkleft(s, z, p); }
int right(int8_t s, int8_t z, const uint8_t* p) { return checkright(s, z, p); }

TEST_F(Field, CollisionTestsInAnEmptyWellOfTen) {
  // Positions are those before the move. A bottom row in a box at row 17 lies on row 19 and would
  // step onto the floor at 20, hence 0; from 16 it reaches 19, hence 1. The bits of 0x092 (1, 4
  // and 7) are the middle column of the box, so in those cases only empty box cells lie over the
  // wall in column 0.
  const Case cases[] = {
      {"top row may fall to 18", down, 4, 17, kTopRow, 1},
      {"top row stops at 18 though row 19 is free", down, 4, 18, kTopRow, 0},
      {"bottom row stops on the floor", down, 4, 17, kBottomRow, 0},
      {"bottom row may fall above it", down, 4, 16, kBottomRow, 1},
      {"a new tile fits at the top", down, 4, 0, kFullBox, 1},
      {"left column meets the left wall", left, 1, 5, kLeftColumn, 0},
      {"right column may go to box column 0", left, 1, 5, kRightColumn, 1},
      {"box over the left wall, empty left column", down, 0, 5, kRightColumn | 0x092, 1},
      {"box over the left wall, right move", right, 0, 5, kRightColumn | 0x092, 1},
      {"box over the left wall, square in it", down, 0, 5, kLeftColumn, 0},
      {"right column meets the right wall", right, 8, 5, kRightColumn, 0},
      {"left column moves right inside", right, 8, 5, kLeftColumn, 1},
      {"an empty mask always passes", down, 4, 17, 0, 1},
      {"bits above 8 are not squares", right, 8, 5, 0xFE00 | kLeftColumn, 1},
  };
  for (const Case& c : cases) {
    const Mask m(c.mask);
    EXPECT_EQ(c.test(static_cast<int8_t>(c.spalte), static_cast<int8_t>(c.zeile), m.ptr()), c.expected)
        << c.what;
  }
}

TEST_F(Field, AnOccupiedCellBlocksOnlyTheMoveThatWouldCoverIt) {
  set_feld(5, 10, 1);
  const Mask centre(0x010);  // box cell (1, 1)
  // The square is at (5, 9) with the box at (4, 8).
  EXPECT_EQ(checkdown(4, 8, centre.ptr()), 0);
  // One row higher the square goes from (5, 8) to (5, 9), just above the occupied cell.
  EXPECT_EQ(checkdown(4, 7, centre.ptr()), 1);
  EXPECT_EQ(checkleft(5, 9, centre.ptr()), 0);   // square from (6, 10) to (5, 10)
  EXPECT_EQ(checkright(3, 9, centre.ptr()), 0);  // square from (4, 10) to (5, 10)
  // Here the square goes from (4, 9) to (5, 9) and passes over the occupied cell.
  EXPECT_EQ(checkright(3, 8, centre.ptr()), 1);
}

TEST_F(Field, TurningAsksOnlyTheTurnMask) {
  set_feld(4, 5, 1);  // box (4, 5) cell 0
  // The next orientation's squares are not looked at, only the turn mask.
  const Mask free_turn(kBottomRow, kBottomRow);
  // Both masks have the same squares, so the answers can differ only through the turn word.
  // kTopRow there covers (4, 5) to (6, 5) and hits the occupied cell; kBottomRow covers row 7,
  // which is free.
  const Mask blocked_turn(kBottomRow, kTopRow);
  EXPECT_EQ(checkrotate(4, 5, free_turn.ptr()), 1);
  EXPECT_EQ(checkrotate(4, 5, blocked_turn.ptr()), 0);
}

TEST_F(Field, StampingFillsTheSquaresAndFullRowsAreFoundButNeverTheFloor) {
  const Mask bar(kBottomRow);
  EXPECT_EQ(liniekomplett(19), 0);
  for (int s = 1; s <= 7; s += 3) alterfeld(static_cast<int8_t>(s), 17, bar.ptr());  // columns 1..9
  EXPECT_EQ(feld(9, 19), 1);
  EXPECT_EQ(feld(9, 18), 0);
  EXPECT_EQ(liniekomplett(19), 0);
  set_feld(10, 19, 1);
  EXPECT_EQ(liniekomplett(19), 1);
  EXPECT_EQ(liniekomplett(18), 0);
  // The floor is occupied in every column, so a bare look at the cells of row 20 would call it
  // full.
  EXPECT_EQ(liniekomplett(20), 0);
}

TEST_F(Field, SquaresAreCountedFromBitsZeroToEight) {
  // 0x100 has its one square in the second byte of the record, so counting the first byte alone
  // would give 0. 0xFE01 also sets bits 9 to 15, which must not count.
  for (auto [mask, n] :
       {std::pair<uint16_t, int>{0, 0}, {kFullBox, 9}, {0x111, 3}, {0xFE01, 1}, {0x100, 1}}) {
    const Mask m(mask);
    EXPECT_EQ(check_quad(m.ptr()), n) << mask;
  }
}

TEST_F(Field, ATileIsDrawnAsFullBlocksAndErasedWithCodeZeroOnBlack) {
  Emulator e;
  const int links = well_left();  // 22
  const Mask m(0x111);            // the diagonal
  e.call([&] {
    window(links, 4, 80, 25);
    showtile(3, 2, 0x1E, m.ptr());
  });
  for (int k : {0, 4, 8}) {
    // Screen positions here are absolute, while the tile is placed by well column and row. For k =
    // 4 the square is in column 4, row 3, so x = 22 + 8 - 2 = 28 and y = 2 + 1 + 3 = 6.
    const int x = links + 2 * (3 + k % 3) - 2;
    const int y = 2 + k / 3 + 3;
    EXPECT_EQ(e.ch(x, y), 0xDB);
    EXPECT_EQ(e.ch(x + 1, y), 0xDB);
    EXPECT_EQ(e.attr(x + 1, y), 0x1E);
  }
  EXPECT_EQ(e.ch(links + 2 * 4 - 2, 5), ' ');  // box cell 1 left alone
  e.call([&] { hidetile(3, 2, m.ptr()); });
  for (int k : {0, 4, 8}) {
    const int x = links + 2 * (3 + k % 3) - 2;
    EXPECT_EQ(e.ch(x, 2 + k / 3 + 3), 0);
    EXPECT_EQ(e.attr(x + 1, 2 + k / 3 + 3), 0);
  }
}

// Row r of the well on screen, as the first character of each cell.
std::string screen_row(Emulator& e, int r) {
  std::string s;
  for (int c = 1; c <= well_width(); ++c) s += static_cast<char>(e.ch(well_left() + 2 * c - 2, r + 3));
  return s;
}

TEST_F(Field, RemovingTwoRowsMovesEverythingAboveDownInGridAndOnScreen) {
  Emulator e;
  g_stp[0] = 5;
  reset_feld();
  const int links = well_left();
  // Rows 1..19 on screen: the row's letter in every cell; grid: row r has
  // column (r % 5) + 1 occupied, rows 17 and 18 full.
  e.call([&] {
    window(1, 1, 80, 25);
    for (int r = 1; r <= 19; ++r) {
      textattr(r);
      gotoxy(links, r + 3);
      for (int c = 1; c <= 10; ++c) putch('A' + r - 1);
      for (int c = 1; c <= 5; ++c) set_feld(c, r, r == 17 || r == 18 || c == r % 5 + 1);
    }
    // The upper row has to go first. Removing 18 first would bring the full row 17 down to 18, and
    // remove_line(17) would then take the old row 16 instead.
    remove_line(17);
    remove_line(18);
  });
  EXPECT_EQ(screen_row(e, 1), std::string(5, ' '));
  EXPECT_EQ(screen_row(e, 2), std::string(5, ' '));
  EXPECT_EQ(e.attr(links, 4), 0);
  EXPECT_EQ(e.attr(links + 9, 5), 0);
  // Rows 3 to 18 now show the old rows 1 to 16, letters A to P; Q and R, the two full rows, are
  // gone. Row 19 lay below them and keeps its S.
  for (int r = 3; r <= 18; ++r)
    EXPECT_EQ(screen_row(e, r), std::string(5, static_cast<char>('A' + r - 3))) << r;
  EXPECT_EQ(screen_row(e, 19), std::string(5, 'S'));
  EXPECT_EQ(e.attr(links, 10), 5);     // the old row 5, now row 7, keeps its colour
  EXPECT_EQ(e.ch(links - 1, 5), ' ');  // nothing beside the well moved
  for (int c = 1; c <= 5; ++c) {
    EXPECT_EQ(feld(c, 1), 0);
    EXPECT_EQ(feld(c, 2), 0);
    for (int r = 3; r <= 18; ++r) EXPECT_EQ(feld(c, r), c == (r - 2) % 5 + 1 ? 1 : 0) << c << "," << r;
    EXPECT_EQ(feld(c, 19), c == 19 % 5 + 1 ? 1 : 0);
    EXPECT_EQ(feld(c, 20), 1);
  }
}

TEST_F(Field, RemovingTheTopRowOnlyBlanksIt) {
  Emulator e;
  for (int c = 1; c <= 10; ++c) set_feld(c, 1, 1);
  e.call([&] {
    window(1, 1, 80, 25);
    textattr(0x0C);
    gotoxy(well_left(), 4);
    for (int x = well_left(); x <= 41; ++x) putch(0xDB);
    gotoxy(well_left(), 5);
    // A marker in row 2: removing row 1 must leave the row below it alone.
    cputs("x");
    remove_line(1);
  });
  EXPECT_EQ(screen_row(e, 1), std::string(10, ' '));
  EXPECT_EQ(e.ch(well_left(), 5), 'x');
  EXPECT_EQ(feld(1, 1), 0);
  EXPECT_EQ(feld(10, 1), 0);
}

}  // namespace
}  // namespace fw
