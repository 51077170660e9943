// SPDX-License-Identifier: GPL-2.0-or-later
// Drawing tiles: quickshow's bit layout, the twelve slots of the editor
// screen, and the rotation viewer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "shell/shell.h"
#include "support/emulator.h"
#include "support/game_folder.h"
#include "tiles/tiles.h"
#include "ui/key.h"
#include "ui/scree.h"

namespace fw {
namespace {

using test::Emulator;
using test::GameFolder;

// A record whose four orientations are the masks given, colour farbe.
std::string record(int farbe, uint16_t m0, uint16_t m1, uint16_t m2, uint16_t m3) {
  // Bytes 2 to 9 take the four masks, two bytes each; bytes 10 to 17 stay zero.
  std::string r(18, '\0');
  r[0] = 1;
  r[1] = static_cast<char>(farbe);
  const uint16_t masks[4] = {m0, m1, m2, m3};
  for (int c = 0; c < 4; ++c) {
    // Low byte first: a mask of 0x0104 is stored as 04 01.
    r[2 + 4 * c] = static_cast<char>(masks[c] & 0xFF);
    r[3 + 4 * c] = static_cast<char>(masks[c] >> 8);
  }
  return r;
}

// The tile set: count tiles, tile n with colour n + 1 (9 instead of 8) and
// orientation c holding only bit (n + c) % 9.
void set_tiles(int count) {
  // Clearing the whole area first leaves every slot past count as a zero record, which the checks
  // of empty slots rely on.
  g_tile_anf.fill(0);
  g_tile_anf[0] = static_cast<uint8_t>(count);
  for (int n = 0; n < count; ++n) {
    int farbe = n + 1 == 8 ? 9 : n + 1;
    // Each orientation of a tile has a different bit, so drawing the wrong one shows. Tile 7 has
    // bits 7, 8, 0 and 1; tile 9 has the bits of tile 0 and differs from it by colour.
    auto bit = [&](int c) { return static_cast<uint16_t>(1u << ((n + c) % 9)); };
    std::string r = record(farbe, bit(0), bit(1), bit(2), bit(3));
    // A record contains zero bytes, so it is copied by length and not as a C string.
    std::memcpy(tile_slot(n), r.data(), 18);
  }
  std::strcpy(g_filename.data(), "TEST.TIL");
}

// The cell of box square k of a tile drawn at (left, top).
int sq_x(int left, int k) { return left + 2 * (k % 3); }
// A square is two cells wide and one high, and sq_x gives its left cell. Square 5 of a tile at
// (10, 5) is at x = 10 + 2 * 2 = 14, y = 5 + 1 = 6.
int sq_y(int top, int k) { return top + k / 3; }

TEST(Quickshow, BitZeroIsTopLeftAndBitEightBottomRight) {
  Emulator e;
  const std::string r = record(0x0C, 0x0101 | 0x0004 | 0xFE00, 0, 0, 0);  // bits 0, 2, 8 and junk above 8
  // The + 2 skips the first byte and the colour, so quickshow gets the mask of orientation 0; the
  // colour goes in as its own argument.
  e.call([&] { quickshow(10, 5, 0x0C, reinterpret_cast<const uint8_t*>(r.data()) + 2); });
  for (int k = 0; k < 9; ++k) {
    const bool set = k == 0 || k == 2 || k == 8;
    for (int half : {0, 1}) {
      EXPECT_EQ(e.ch(sq_x(10, k) + half, sq_y(5, k)), set ? 0xDB : ' ') << k;
      EXPECT_EQ(e.attr(sq_x(10, k) + half, sq_y(5, k)), 0x0C) << k;
    }
  }
  // The block covers columns 10 to 15 and rows 5 to 7; the cells just left, right and below keep
  // the screen's attribute.
  EXPECT_EQ(e.attr(9, 5), 7);
  EXPECT_EQ(e.attr(16, 5), 7);
  EXPECT_EQ(e.attr(10, 8), 7);
}

TEST(Quickshow, AnEmptyRecordInAttributeZeroBlanksItsBlock) {
  Emulator e;
  const std::string full = record(15, 0x1FF, 0, 0, 0), empty(18, '\0');
  e.call([&] { quickshow(30, 10, 15, reinterpret_cast<const uint8_t*>(full.data()) + 2); });
  // Drawn over the full tile, so a square that was skipped instead of blanked would still show.
  e.call([&] { quickshow(30, 10, 0, reinterpret_cast<const uint8_t*>(empty.data()) + 2); });
  for (int y = 10; y <= 12; ++y)
    for (int x = 30; x <= 35; ++x) {
      EXPECT_EQ(e.ch(x, y), ' ');
      EXPECT_EQ(e.attr(x, y), 0);
    }
}

TEST(ShowAll, DrawsTheTwelveSlotsInOrientationZeroAndBlanksEmptyOnes) {
  Emulator e;
  // The odd bytes of the page are the attributes. 0x55 is none of the colours drawn here, so it
  // tells an untouched cell from a blanked one.
  for (int i = 0; i < 2000; ++i) e.machine.page(0)[2 * i + 1] = 0x55;
  set_tiles(5);
  e.call([] { show_all(); });
  for (int n = 0; n < 12; ++n) {
    SCOPED_TRACE(n);
    // Four slots to a row: slot 6 is at left = 40 + 9 * 2 = 58, top = 6 + 6 = 12.
    const int left = 40 + 9 * (n % 4), top = 6 + 6 * (n / 4);
    const int farbe = n < 5 ? n + 1 : 0;
    for (int k = 0; k < 9; ++k) {
      EXPECT_EQ(e.ch(sq_x(left, k), sq_y(top, k)), n < 5 && k == n ? 0xDB : ' ') << k;
      EXPECT_EQ(e.attr(sq_x(left, k) + 1, sq_y(top, k)), farbe) << k;
    }
    EXPECT_EQ(e.attr(left - 1, top), 0x55);
  }
}

class View : public ::testing::Test {
 protected:
  // Runs before the test body, so a test has a current file only once set_tiles has stored its
  // name.
  View() { g_filename.fill('\0'); }
};

TEST_F(View, TheWindowFitsTheNumberOfTiles) {
  struct Case {
    int count, top, bottom;
  };
  // The counts are the first and last of each number of tile rows. Another row of tiles adds four
  // screen rows, two above and two below, so the middle stays at row 13.
  for (Case c : {Case{1, 9, 17}, Case{4, 9, 17}, Case{5, 7, 19}, Case{8, 7, 19}, Case{9, 5, 21}, Case{12, 5, 21}}) {
    SCOPED_TRACE(c.count);
    Emulator e;
    set_tiles(c.count);
    ASSERT_TRUE(e.call_until_waiting([] { view(); }));
    EXPECT_EQ(e.ch(5, c.top), 0xC9);
    EXPECT_EQ(e.ch(42, c.bottom), 0xBC);
    EXPECT_EQ(e.ch(5, c.bottom - 2), 0xC7);
    EXPECT_EQ(e.text(21, c.top, 6), " View ");
    EXPECT_EQ(e.attr(20, c.top + 1), 15);
    EXPECT_EQ(e.text(13, c.bottom - 1, 22), " Rotate  Help  Cancel ");
    for (int n = 0; n < c.count; ++n) {
      const int left = 9 + 8 * (n % 4), top = c.top + 2 + 4 * (n / 4);
      EXPECT_EQ(e.ch(sq_x(left, n % 9), sq_y(top, n % 9)), 0xDB) << n;
      EXPECT_EQ(e.attr(sq_x(left, n % 9), sq_y(top, n % 9)), n + 1 == 8 ? 9 : n + 1) << n;
    }
    // No fourth row of tiles, nothing past the last tile.
    const int after = c.count;
    // A full last row has no free place: with 4 tiles the next one would start at row 15, which is
    // the separator.
    if (after % 4 != 0) {
      for (int q = 0; q < 9; ++q) EXPECT_EQ(e.ch(sq_x(9 + 8 * (after % 4), q), sq_y(c.top + 2 + 4 * (after / 4), q)), ' ');
    }
  }
}

TEST_F(View, RotateTurnsEveryTileAndTheFourthBringsThemBack) {
  for (int rotations = 0; rotations <= 4; ++rotations) {
    SCOPED_TRACE(rotations);
    Emulator e;
    set_tiles(6);
    // The keys are queued before view() starts; it takes them all and then waits, which is when
    // the screen is read.
    for (int i = 0; i < rotations; ++i) e.host.key('R');
    ASSERT_TRUE(e.call_until_waiting([] { view(); }));
    for (int n = 0; n < 6; ++n) {
      const int left = 9 + 8 * (n % 4), top = 9 + 4 * (n / 4);
      // Orientation c of tile n holds bit n + c, so tile 5 shows square 8 after three rotations
      // and square 5 again after four.
      const int k = (n + rotations % 4) % 9;
      for (int q = 0; q < 9; ++q) EXPECT_EQ(e.ch(sq_x(left, q), sq_y(top, q)), q == k ? 0xDB : ' ') << n << " " << q;
    }
  }
}

TEST_F(View, CancelAndEscCloseItAndHelpDoesNot) {
  for (int key : {int{'C'}, int{kKeyEsc}}) {
    Emulator e;
    set_tiles(3);
    const std::string before = e.page0();
    // R comes first, so the old screen must come back even after the tiles were redrawn.
    e.host.keys({'R', key});
    ASSERT_TRUE(e.call([] { view(); }));
    EXPECT_EQ(e.page0(), before);
    EXPECT_EQ(saved_windows(), 0);
  }
  Emulator e;
  set_tiles(3);
  // Esc closes the help and not the viewer under it, so one saved window is left and the buttons
  // still show.
  e.host.keys({'H', kKeyEsc});
  ASSERT_TRUE(e.call_until_waiting([] { view(); }));
  EXPECT_EQ(e.text(13, 16, 8), " Rotate ");
  EXPECT_EQ(saved_windows(), 1);
}

TEST_F(View, NeedsACurrentFileWithTiles) {
  struct Case {
    const char* name;
    int count;
    const char* first_line;
  };
  // Each case lacks one thing: the first has tiles but no name, the second a name but no tiles.
  for (Case c : {Case{"", 3, "There are no current tiles."}, Case{"EMPTY.TIL", 0, "There are no tiles in file"}}) {
    Emulator e;
    set_tiles(c.count);
    // Must follow set_tiles, which stores TEST.TIL as the name.
    std::strcpy(g_filename.data(), c.name);
    ASSERT_TRUE(e.call_until_waiting([] { view(); }));
    EXPECT_EQ(e.text(27, 11, static_cast<int>(std::strlen(c.first_line))), c.first_line);
    EXPECT_EQ(saved_windows(), 1);  // the message, no viewer behind it
  }
}

}  // namespace
}  // namespace fw
