// SPDX-License-Identifier: GPL-2.0-or-later
// The data files mkdata builds from data/ (read from FALLWERK_DATA_DIR): the
// places and shapes the program relies on when it reads them, worked out
// here on their own, not with the tool's code.  Then mkdata itself on bad
// sources: it must refuse them, say where, and write nothing.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Screen positions in these tests count from 1, so columns run 1 to 80 and rows 1 to 25. A cell
// takes two bytes, character then attribute, which makes a picture 80 * 25 * 2 = 4000 bytes.
constexpr int kColumns = 80;
constexpr int kRows = 25;
constexpr int kScreenBytes = kColumns * kRows * 2;
constexpr int kBeltTiles = 116;
// A tile record is a turn flag, a colour byte and eight 16-bit words: 2 + 8 * 2 = 18. The words
// alternate between an orientation and the turn mask that goes with it, for orientations 0 to 3.
constexpr int kTileBytes = 18;
constexpr int kSlots = 12;
// A set is a count word, twelve tile slots and fifty table entries of 12 bytes: 2 + 12 * 18 + 50 *
// 12 = 818. The tables therefore start at byte 218, and a change to any of these sizes has to
// agree with the others.
constexpr int kSetBytes = 818;
constexpr int kTablesOffset = 2 + kSlots * kTileBytes;

const fs::path kDataDir = FALLWERK_DATA_DIR;

// Uses EXPECT because ASSERT needs a function returning void. A missing file therefore yields an
// empty vector, and callers check the size before they index into it.
std::vector<uint8_t> read_data(const std::string& name) {
  std::ifstream in(kDataDir / name, std::ios::binary);
  EXPECT_TRUE(in) << (kDataDir / name) << " is missing";
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Reads a little-endian word; the index counts words from p, not bytes. In a tile record word 0
// covers the flag and colour, so the first picture is word 1, at bytes 2 and 3.
uint16_t word_at(const uint8_t* p, int word) {
  return static_cast<uint16_t>(p[2 * word] | (p[2 * word + 1] << 8));
}

// Leaves out 0, which is black, and 8, which is dark grey. Values above 15 would set background or
// blink bits and are refused as well.
bool tile_colour(int c) { return (c >= 1 && c <= 7) || (c >= 9 && c <= 15); }

// A quarter turn clockwise in the 3x3 box: the square that lands at (r, c)
// came from (2 - c, r).
uint16_t turned(uint16_t m) {
  // Square (r, c) is bit 3 * r + c, with row 0 at the top. The top left square, mask 1, moves to
  // the top right and gives mask 4; a second turn takes it to the bottom right, mask 256.
  uint16_t out = 0;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      if (m & (1u << (3 * (2 - c) + r))) out = static_cast<uint16_t>(out | (1u << (3 * r + c)));
    }
  }
  return out;
}

// The same shape wherever it lies in the box and however it is turned.
uint16_t shape_key(uint16_t m) {
  // Pushes each of the four turns into the top left corner and keeps the smallest mask. An upright
  // pair, mask 9, turns into mask 6, which shifts left to 3, so both ways of lying share key 3.
  // The mask must not be 0: with no square to find, the loop that looks for an occupied top row
  // would not end.
  uint16_t best = 0xFFFF;
  for (int t = 0; t < 4; ++t, m = turned(m)) {
    uint16_t s = m;
    while ((s & 0b000000111) == 0) s = static_cast<uint16_t>(s >> 3);  // empty top row: up
    while ((s & 0b001001001) == 0) s = static_cast<uint16_t>(s >> 1);  // empty left column: left
    // Shifting by one bit cannot carry a square into the neighbouring row, because it happens
    // while the left column is empty.
    best = std::min(best, s);
  }
  return best;
}

// A view of one 80x25 picture that does not own its bytes, so the buffer must outlive it. Cell
// (14, 6) starts at byte 2 * (5 * 80 + 13) = 826. In text() both end columns are included.
struct Picture {
  const uint8_t* cells;
  uint8_t ch(int x, int y) const { return cells[2 * ((y - 1) * kColumns + (x - 1))]; }
  uint8_t attr(int x, int y) const { return cells[2 * ((y - 1) * kColumns + (x - 1)) + 1]; }
  std::string text(int y, int first, int last) const {
    std::string s;
    for (int x = first; x <= last; ++x) s += static_cast<char>(ch(x, y));
    return s;
  }
};

// Code 0 shows as an empty cell just as a space does, so either may stand where nothing should be
// seen.
bool blank(uint8_t c) { return c == ' ' || c == 0; }

std::vector<std::string> shipped_sets() {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(kDataDir)) {
    if (entry.path().extension() == ".TIL") names.push_back(entry.path().filename().string());
  }
  // A directory is listed in no particular order; sorting keeps failure reports the same from run
  // to run.
  std::sort(names.begin(), names.end());
  return names;
}

// googletest builds a new fixture for each test, so both files are read afresh every time. A
// failed ASSERT in SetUp skips the test body, which lets the accessors below hand out pointers
// without checking bounds.
class DataBuild : public ::testing::Test {
 protected:
  std::vector<uint8_t> api_ = read_data("FALLWERK.API");
  std::vector<uint8_t> all_ = read_data("FALLWERK.ALL");
  void SetUp() override {
    ASSERT_EQ(api_.size(), 2u * kScreenBytes);
    ASSERT_EQ(all_.size(), static_cast<size_t>(kBeltTiles * kTileBytes));
  }
  Picture main_screen() const { return {api_.data()}; }
  // The file holds the main picture first and the editor's directly behind it.
  Picture editor_screen() const { return {api_.data() + kScreenBytes}; }
  // Belt tiles are numbered from 1, so p must lie in 1 to 116; tile 116 starts at byte 18 * 115 =
  // 2070.
  const uint8_t* belt_tile(int p) const { return all_.data() + kTileBytes * (p - 1); }
};

TEST_F(DataBuild, FilesHaveTheirExactSizes) {
  // The sizes are written out instead of being built from the constants above, so a wrong constant
  // cannot hide a wrong file.
  const struct {
    std::string name;
    size_t bytes;
  } files[] = {{"FALLWERK.API", 8000}, {"FALLWERK.ALL", 2088}, {"FALLWERK.STP", 16}};
  for (const auto& f : files) EXPECT_EQ(read_data(f.name).size(), f.bytes) << f.name;
  const std::vector<std::string> sets = shipped_sets();
  EXPECT_GE(sets.size(), 3u);
  for (const auto& name : sets) EXPECT_EQ(read_data(name).size(), static_cast<size_t>(kSetBytes)) << name;
}

TEST_F(DataBuild, BeltTilesTurnAsTheirMasksSay) {
  for (int p = 1; p <= kBeltTiles; ++p) {
    SCOPED_TRACE("belt tile " + std::to_string(p));
    const uint8_t* rec = belt_tile(p);
    ASSERT_LE(rec[0], 1) << "turn flag";
    EXPECT_TRUE(tile_colour(rec[1])) << "colour " << int{rec[1]};
    std::array<uint16_t, 4> orientation{};
    std::array<uint16_t, 4> turn{};
    for (int c = 0; c < 4; ++c) {
      orientation[c] = word_at(rec, 2 * c + 1);
      turn[c] = word_at(rec, 2 * c + 2);
      EXPECT_NE(orientation[c], 0) << "orientation " << c << " is empty";
      // Nine squares need bits 0 to 8; anything higher would lie outside the box.
      EXPECT_EQ(orientation[c] & 0xFE00, 0) << "orientation " << c;
      EXPECT_EQ(turn[c] & 0xFE00, 0) << "turn mask " << c;
    }
    // If one quarter turn changes nothing, no further turn does either, so a single comparison is
    // enough. The reverse is not demanded: a tile that would look different when turned may still
    // be marked as still.
    const bool same_every_turn = turned(orientation[0]) == orientation[0];
    if (rec[0] == 1) {
      EXPECT_FALSE(same_every_turn) << "looks the same in every turn, yet turns";
      for (int c = 0; c < 4; ++c) {
        // The modulo closes the circle: orientation 3 turned once more must give orientation 0.
        const uint16_t next = orientation[(c + 1) % 4];
        EXPECT_EQ(next, turned(orientation[c]))
            << "orientation " << (c + 1) % 4 << " is not " << c << " turned";
        // The turn mask has to contain the squares the tile is about to occupy. Extra bits are
        // allowed, so this is a subset check and not an equality.
        EXPECT_EQ(turn[c] & next, next) << "turn mask " << c << " misses squares of the next orientation";
      }
    } else {
      for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(orientation[c], orientation[0]) << "a still tile shows its picture in every orientation";
        EXPECT_EQ(turn[c], orientation[0]);
      }
    }
  }
}

// 116 is the number of shapes (up to turning and place in the box) that fit
// the 3x3 box, so distinct shapes mean the belt holds every one of them.
TEST_F(DataBuild, BeltHoldsEveryShapeOnce) {
  std::set<uint16_t> shapes;
  for (int p = 1; p <= kBeltTiles; ++p) {
    EXPECT_TRUE(shapes.insert(shape_key(word_at(belt_tile(p), 1))).second)
        << "belt tile " << p << " repeats a shape";
  }
  // Counts the shapes by brute force over all non-empty masks, 1 to 511, which confirms 116
  // without relying on the belt file.
  std::set<uint16_t> all_shapes;
  for (uint16_t m = 1; m < 512; ++m) all_shapes.insert(shape_key(m));
  EXPECT_EQ(all_shapes.size(), static_cast<size_t>(kBeltTiles));

  // The 2x2 square would wobble if it turned in a 3x3 box.
  const uint16_t square = shape_key(0b000011011);
  for (int p = 1; p <= kBeltTiles; ++p) {
    if (shape_key(word_at(belt_tile(p), 1)) == square) {
      EXPECT_EQ(belt_tile(p)[0], 0) << "belt tile " << p;
    }
  }
}

TEST_F(DataBuild, EditorShowsTheBeltAtPositionOne) {
  const Picture ed = editor_screen();
  // With tile 1 in the middle the belt wraps round, so its left neighbour is 116. Numbers are
  // right-aligned in three columns that start one column right of the picture's edge.
  const struct {
    int tile;
    int number_column;
    int left;
    const char* number;
  } shown[] = {{116, 15, 14, "116"}, {1, 22, 21, "  1"}, {2, 29, 28, "  2"}};
  const uint8_t number_attr = ed.attr(15, 4);
  // Compares foreground with background; the mask 0x07 drops the blink bit, which is no part of
  // the background colour.
  EXPECT_NE(number_attr & 0x0F, (number_attr >> 4) & 0x07) << "the numbers must show";
  for (const auto& s : shown) {
    SCOPED_TRACE("belt tile " + std::to_string(s.tile));
    EXPECT_EQ(ed.text(4, s.number_column, s.number_column + 2), s.number);
    for (int x = s.number_column; x < s.number_column + 3; ++x) EXPECT_EQ(ed.attr(x, 4), number_attr);
    const uint8_t* rec = belt_tile(s.tile);
    const uint16_t picture = word_at(rec, 1);
    for (int i = 0; i < 3; ++i) {
      for (int k = 0; k < 6; ++k) {
        // A square is two columns wide, so k / 2 maps six screen columns onto three squares. For
        // tile 116, bits 2, 4, 5 and 6, row 0 is filled only at k = 4 and 5.
        const bool square = (picture >> (3 * i + k / 2)) & 1u;
        const int x = s.left + k;
        const int y = 6 + i;
        EXPECT_EQ(ed.ch(x, y), square ? 219 : ' ') << "column " << x << " row " << y;
        // Empty squares must carry the tile's colour too, not just the filled ones.
        EXPECT_EQ(ed.attr(x, y), rec[1]) << "column " << x << " row " << y;
      }
    }
  }
}

// Columns 38-74, rows 4-22: the twelve frames and black everywhere else,
// their insides included.
TEST_F(DataBuild, EditorHasTwelveSlotFramesOnBlack) {
  const Picture ed = editor_screen();
  struct Expected {
    uint8_t ch = ' ';
    uint8_t attr = 0;
  };
  // One row and one column more than the screen has, so it can be indexed from 1 like Picture; row
  // 0 and column 0 stay unused.
  std::array<std::array<Expected, kColumns + 1>, kRows + 1> want{};
  for (int n = 0; n < kSlots; ++n) {
    // Frames are 8 columns by 5 rows, leaving 6 by 3 inside, just right for a tile. Slot 7 sits at
    // column 39 + 9 * 3 = 66, row 5 + 6 * 1 = 11. The last frame ends at column 73, row 21, so the
    // area checked has a margin of one cell all round.
    const int left = 39 + 9 * (n % 4);
    const int top = 5 + 6 * (n / 4);
    // ┌ ─ ┐ │ └ ┘ for slots 1-11, ╔ ═ ╗ ║ ╚ ╝ for slot 0.
    const std::array<uint8_t, 6> lines = n == 0 ? std::array<uint8_t, 6>{0xC9, 0xCD, 0xBB, 0xBA, 0xC8, 0xBC}
                                                : std::array<uint8_t, 6>{0xDA, 0xC4, 0xBF, 0xB3, 0xC0, 0xD9};
    // Slot 0 is bright white and the others dark grey, in addition to its double lines.
    const uint8_t attr = n == 0 ? 15 : 8;
    for (int x = left; x <= left + 7; ++x) {
      const bool corner = x == left || x == left + 7;
      want[top][x] = {corner ? (x == left ? lines[0] : lines[2]) : lines[1], attr};
      want[top + 4][x] = {corner ? (x == left ? lines[4] : lines[5]) : lines[1], attr};
    }
    for (int y = top + 1; y < top + 4; ++y) want[y][left] = want[y][left + 7] = {lines[3], attr};
  }
  for (int y = 4; y <= 22; ++y) {
    for (int x = 38; x <= 74; ++x) {
      EXPECT_EQ(ed.ch(x, y), want[y][x].ch) << "column " << x << " row " << y;
      EXPECT_EQ(ed.attr(x, y), want[y][x].attr) << "column " << x << " row " << y;
    }
  }
}

TEST_F(DataBuild, FieldsArePainted) {
  // 119 is 0x77, foreground equal to background, so a character left in a file name field would
  // not show; 113 is 0x71, blue on light grey. The name fields are 12 columns wide, matching the
  // longest name that fits the setup file with its closing zero.
  const struct {
    bool editor;
    int row, first, last;
    uint8_t attr;
  } fields[] = {
      {false, 6, 55, 66, 119},  // main: file name
      {false, 6, 75, 77, 113},  // main: width
      {true, 12, 17, 28, 119},  // editor: file name
  };
  for (const auto& f : fields) {
    const Picture pic = f.editor ? editor_screen() : main_screen();
    for (int x = f.first; x <= f.last; ++x) {
      EXPECT_EQ(pic.attr(x, f.row), f.attr)
          << (f.editor ? "editor" : "main") << " column " << x << " row " << f.row;
    }
  }
}

TEST_F(DataBuild, TitleRowsAreWhiteOnBlueWithRoomForThePath) {
  for (const bool editor : {false, true}) {
    const Picture pic = editor ? editor_screen() : main_screen();
    for (int x = 1; x <= kColumns; ++x)
      EXPECT_EQ(pic.attr(x, 1), 31) << (editor ? "editor" : "main") << " column " << x;
  }
  const Picture m = main_screen();
  // Here a code 0 does not pass as blank: the cells must hold real spaces.
  EXPECT_EQ(m.text(1, 1, 60), std::string(60, ' ')) << "the program writes its path there";
  EXPECT_NE(m.text(1, 61, 80), std::string(20, ' ')) << "a title at the right end";
}

TEST_F(DataBuild, MainWellIsBlack) {
  const Picture m = main_screen();
  // The well is 30 columns by 21 rows. Attribute 0 hides any character, so the characters are
  // checked separately.
  for (int y = 3; y <= 23; ++y) {
    for (int x = 13; x <= 42; ++x) {
      EXPECT_TRUE(blank(m.ch(x, y))) << "column " << x << " row " << y;
      EXPECT_EQ(m.attr(x, y), 0) << "column " << x << " row " << y;
    }
  }
}

TEST_F(DataBuild, MainPanelReadoutsAreOnBlack) {
  const Picture m = main_screen();
  // A shown_at of 0 means that no starting text is checked; it cannot be mistaken for a place, as
  // columns start at 1.
  const struct {
    int row, first, last;
    const char* label;
    int shown_at;
    const char* shown;  // what stands there before the game writes
  } readouts[] = {
      {15, 64, 67, "Level", 0, ""},
      {17, 62, 67, "Rows", 63, "   0"},
      {19, 61, 67, "Score", 62, "    0"},
      {21, 61, 67, "Best", 0, ""},
  };
  for (const auto& r : readouts) {
    SCOPED_TRACE(r.label);
    // The mask 0x70 picks out the background, so the foreground colour of a readout may vary.
    for (int x = r.first; x <= r.last; ++x) EXPECT_EQ(m.attr(x, r.row) & 0x70, 0) << "column " << x;
    EXPECT_NE(m.text(r.row, 44, r.first - 1).find(r.label), std::string::npos) << "label left of the readout";
    if (r.shown_at != 0) {
      const std::string shown = r.shown;
      EXPECT_EQ(m.text(r.row, r.shown_at, r.shown_at + static_cast<int>(shown.size()) - 1), shown);
      for (int x = r.shown_at; x < r.shown_at + static_cast<int>(shown.size()); ++x) {
        EXPECT_EQ(m.attr(x, r.row), 12) << "column " << x;
      }
    }
  }
}

// The help texts point at the panels, so every key they name must be there.
TEST_F(DataBuild, PanelsNameTheKeys) {
  const struct {
    bool editor;
    std::vector<std::string> texts;
  } panels[] = {
      {false,
       {"[4] or [A]", "move tile left", "[5] or [S]", "rotate tile", "[6] or [D]", "move tile right",
        "[0] or [SPACE]", "drop tile", "[8]", "increase level", "[P] or [ESC]", "pause/quit game",
        "[F1] Help"}},
      {true, {"[Ctrl]", "move belt", "[I]",    "[INS]", "[ENTER]",     "insert tile", "[N]", "[P]",
              "[+]",    "[-]",       "colour", "[D]",   "[DEL]",       "delete tile", "[S]", "save",
              "[V]",    "view",      "[E]",    "[ESC]", "end editing", "[F1] Help"}},
  };
  for (const auto& p : panels) {
    const Picture pic = p.editor ? editor_screen() : main_screen();
    std::string screen;
    // The line end after each row keeps a text from matching across the right edge into the next
    // row. Where on the screen a text stands is not checked.
    for (int y = 1; y <= kRows; ++y) screen += pic.text(y, 1, kColumns) + "\n";
    for (const auto& t : p.texts) {
      EXPECT_NE(screen.find(t), std::string::npos)
          << (p.editor ? "editor" : "main") << " lacks \"" << t << "\"";
    }
  }
}

TEST_F(DataBuild, ShippedSetsHoldBeltTilesAndEmptyTables) {
  for (const std::string& name : shipped_sets()) {
    SCOPED_TRACE(name);
    const std::vector<uint8_t> set = read_data(name);
    ASSERT_EQ(set.size(), static_cast<size_t>(kSetBytes));
    const int count = word_at(set.data(), 0);
    ASSERT_GE(count, 1);
    // The first word is the number of used slots, which fill from slot 0 without gaps; from slot
    // count onward every byte must be zero.
    ASSERT_LE(count, kSlots);
    for (int n = 0; n < kSlots; ++n) {
      const uint8_t* slot = set.data() + 2 + kTileBytes * n;
      if (n >= count) {
        EXPECT_TRUE(std::all_of(slot, slot + kTileBytes, [](uint8_t b) { return b == 0; }))
            << "empty slot " << n;
        continue;
      }
      EXPECT_TRUE(tile_colour(slot[1])) << "slot " << n << " colour " << int{slot[1]};
      bool from_belt = false;
      for (int p = 1; p <= kBeltTiles && !from_belt; ++p) {
        const uint8_t* rec = belt_tile(p);
        // Compares the turn flag and all eight words but skips byte 1, since a set may give a belt
        // tile a colour of its own.
        from_belt = rec[0] == slot[0] && std::equal(rec + 2, rec + kTileBytes, slot + 2);
      }
      EXPECT_TRUE(from_belt) << "slot " << n << " is no belt tile";
    }
    for (int entry = 0; entry < 50; ++entry) {
      // An entry is ten name characters and a score word. Empty entries hold ten dots and a zero;
      // the last one starts at 218 + 12 * 49 = 806 and ends exactly at 818.
      const uint8_t* e = set.data() + kTablesOffset + 12 * entry;
      EXPECT_EQ(std::string(e, e + 10), "..........") << "top-five entry " << entry;
      EXPECT_EQ(word_at(e + 10, 0), 0) << "top-five entry " << entry;
    }
  }
}

TEST_F(DataBuild, SetupStartsWithAShippedSet) {
  const std::vector<uint8_t> stp = read_data("FALLWERK.STP");
  ASSERT_EQ(stp.size(), 16u);
  EXPECT_EQ(stp[0], 10) << "width";
  EXPECT_EQ(stp[1], 0) << "handicap";
  EXPECT_EQ(stp[2], 1) << "sound";
  // The name has bytes 3 to 15, so at most 12 characters and a zero. The comparison with the
  // shipped names below is case-sensitive.
  const auto name_end = std::find(stp.begin() + 3, stp.end(), 0);
  ASSERT_NE(name_end, stp.end()) << "the name is zero-terminated";
  EXPECT_TRUE(std::all_of(name_end, stp.end(), [](uint8_t b) { return b == 0; })) << "and zero-padded";
  const std::string name(stp.begin() + 3, name_end);
  const std::vector<std::string> sets = shipped_sets();
  EXPECT_NE(std::find(sets.begin(), sets.end(), name), sets.end()) << name << " is not shipped";
}

// ---------------------------------------------------------------------------
// mkdata on sources made here: a small valid set, then one slip at a time.

struct Sources {
  // The test cases fill this by position, so the order of the fields must not change without
  // changing them.
  std::string belt, main, editor, setup, set;
};

// Tile p has the picture p (all 116 differ); pictures that look the same in
// every turn are still.  Each tile takes four lines: header, three rows.
std::string small_belt(int tiles = kBeltTiles) {
  std::string out;
  for (int p = 1; p <= tiles; ++p) {
    const auto m = static_cast<uint16_t>(p);
    out += std::to_string(p) + " 14 " + (turned(m) == m ? "still" : "turns") + "\n";
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) out += (m >> (3 * r + c)) & 1u ? "[]" : "..";
      out += "\n";
    }
  }
  return out;
}

// The legend on lines 1-2, [picture] on 3, its rows on 4-28, [colours] on
// 29, its rows on 30-54.
std::string small_screen(const std::string& extra = "") {
  std::string out = "[legend]\n. = 0\n[picture]\n";
  for (int y = 0; y < kRows; ++y) out += "|" + std::string(kColumns, ' ') + "|\n";
  out += "[colours]\n";
  for (int y = 0; y < kRows; ++y) out += "|" + std::string(kColumns, '.') + "|\n";
  return out + extra;
}

Sources valid_sources() {
  return {small_belt(), small_screen(), small_screen("[tiles]\n116 at 14,6\n"),
          "width 10\nhandicap 0\nsound on\ntiles SMALL.TIL\n", "1\n2 lightred\n"};
}

// Lines count from 1, and a number past the end changes nothing. Replacing with an empty string
// leaves an empty line, so the lines after it keep their numbers.
std::string replace_line(const std::string& text, int line, const std::string& with) {
  std::istringstream in(text);
  std::string out, l;
  for (int n = 1; std::getline(in, l); ++n) out += (n == line ? with : l) + "\n";
  return out;
}

// Each test gets its own temporary directory, removed with everything in it afterwards. The tool
// is run as a separate process, the way a build would call it, and judged by its exit status, its
// output and the files it leaves.
class DataBuildTool : public ::testing::Test {
 protected:
  fs::path dir_;
  void SetUp() override {
    // mkdtemp replaces the six X's in place, so they must end the name and the string must be
    // writable.
    std::string templ = (fs::temp_directory_path() / "mkdata_test.XXXXXX").string();
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    dir_ = templ;
  }
  void TearDown() override { fs::remove_all(dir_); }

  struct Run {
    int status;
    std::string output;
  };
  // Writes the five sources, runs the tool and returns its exit status with everything it printed.
  // A status of -1 means that it could not be started or did not exit normally. The out directory
  // is not created here, so finding it later shows that the tool got as far as writing.
  Run run(const Sources& s) {
    auto write = [this](const std::string& name, const std::string& text) {
      // The stream is a temporary and closes at the end of this statement, so the text is on disk
      // before the command starts. The returned path is quoted for the shell in case it contains
      // spaces.
      std::ofstream(dir_ / name, std::ios::binary) << text;
      return "'" + (dir_ / name).string() + "'";
    };
    const fs::path tool = kDataDir.parent_path() / "mkdata";
    const std::string cmd = "'" + tool.string() + "' --out '" + (dir_ / "out").string() + "' --belt " +
                            write("belt.txt", s.belt) + " --main " + write("main.txt", s.main) +
                            " --editor " + write("editor.txt", s.editor) + " --setup " +
                            write("setup.txt", s.setup) + " " + write("small.txt", s.set) + " 2>&1";
    std::FILE* pipe = ::popen(cmd.c_str(), "r");
    if (pipe == nullptr) return {-1, "popen failed"};
    std::string output;
    std::array<char, 256> buf{};
    while (std::fgets(buf.data(), buf.size(), pipe) != nullptr) output += buf.data();
    // The output is read to its end first, so the tool cannot be held up by a full pipe. pclose
    // returns a wait status, which has to be unpacked to get the exit code.
    const int status = ::pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
  }
};

TEST_F(DataBuildTool, BuildsSmallValidSources) {
  const Run r = run(valid_sources());
  ASSERT_EQ(r.status, 0) << r.output;
  for (const char* name : {"FALLWERK.API", "FALLWERK.ALL", "FALLWERK.STP", "SMALL.TIL"}) {
    EXPECT_TRUE(fs::exists(dir_ / "out" / name)) << name;
  }
  // Set slot 1 is belt tile 2 in light red; the editor draws tile 116.
  std::ifstream til(dir_ / "out" / "SMALL.TIL", std::ios::binary);
  const std::vector<uint8_t> set{std::istreambuf_iterator<char>(til), std::istreambuf_iterator<char>()};
  ASSERT_EQ(set.size(), static_cast<size_t>(kSetBytes));
  // The low byte of the count. Slots count from 0, so slot 1 starts at byte 2 + 18 = 20 and its
  // colour is at byte 21.
  EXPECT_EQ(set[0], 2);
  EXPECT_EQ(set[2 + kTileBytes + 1], 12);
  EXPECT_EQ(word_at(set.data() + 2 + kTileBytes, 1), 2);
  std::ifstream api(dir_ / "out" / "FALLWERK.API", std::ios::binary);
  const std::vector<uint8_t> pics{std::istreambuf_iterator<char>(api), std::istreambuf_iterator<char>()};
  ASSERT_EQ(pics.size(), 2u * kScreenBytes);
  // With the left edge at column 14, square (0,2) covers columns 18 and 19 of row 6, and square
  // (2,0) covers columns 14 and 15 of row 8.
  const Picture ed{pics.data() + kScreenBytes};
  // 116 = squares 2, 4, 5, 6: (0,2) (1,1) (1,2) (2,0).
  EXPECT_EQ(ed.ch(18, 6), 219);
  EXPECT_EQ(ed.ch(14, 6), ' ');
  EXPECT_EQ(ed.attr(14, 6), 14);
  EXPECT_EQ(ed.ch(14, 8), 219);
}

TEST_F(DataBuildTool, RefusesBadSourcesAndSaysWhere) {
  const Sources good = valid_sources();
  const std::string belt_turning_still =
      replace_line(good.belt, 4 * 15 + 1, "16 14 turns");  // tile 16: the middle
  std::string thirteen_tiles;
  for (int n = 0; n < 13; ++n) thirteen_tiles += "1\n";
  // Each case changes one source and leaves the other four valid. The place is file:line: or
  // file:line:column:, and columns count characters with the opening bar as 1: the stray q behind
  // 40 dots is at 42, and the euro sign at 2 although it takes three bytes.
  const struct {
    const char* slip;
    Sources sources;
    std::string where;
    std::string says;
  } cases[] = {
      {"symmetric tile marked turning",
       {belt_turning_still, good.main, good.editor, good.setup, good.set},
       "belt.txt:61:",
       "still"},
      {"dark grey tile",
       {replace_line(good.belt, 5, "2 darkgrey turns"), good.main, good.editor, good.setup, good.set},
       "belt.txt:5:",
       "1-7 or 9-15"},
      {"tile out of order",
       {replace_line(good.belt, 9, "4 14 turns"), good.main, good.editor, good.setup, good.set},
       "belt.txt:9:",
       "tile 3"},
      {"bad square",
       {replace_line(good.belt, 2, "[]x..."), good.main, good.editor, good.setup, good.set},
       "belt.txt:2:",
       "\"[]\""},
      {"short belt", {small_belt(115), good.main, good.editor, good.setup, good.set}, "belt.txt:", "116"},
      {"row too short",
       {good.belt, replace_line(good.main, 10, "|" + std::string(79, ' ') + "|"), good.editor, good.setup,
        good.set},
       "main.txt:10:",
       "80"},
      {"missing row",
       {good.belt, replace_line(good.main, 10, ""), good.editor, good.setup, good.set},
       "main.txt:",
       "24 rows"},
      {"letter not in legend",
       {good.belt, good.main,
        replace_line(good.editor, 31, "|" + std::string(40, '.') + "q" + std::string(39, '.') + "|"),
        good.setup, good.set},
       "editor.txt:31:42:",
       "legend"},
      {"no such character",
       {good.belt, replace_line(good.main, 5, "|\u20AC" + std::string(79, ' ') + "|"), good.editor,
        good.setup, good.set},
       "main.txt:5:2:",
       "U+20AC"},
      {"drawing over a tile",
       {good.belt, good.main,
        replace_line(good.editor, 9, "|" + std::string(15, ' ') + "x" + std::string(64, ' ') + "|"),
        good.setup, good.set},
       "editor.txt:9:17:",
       "tile"},
      {"no such belt tile",
       {good.belt, good.main, good.editor, good.setup, "117\n"},
       "small.txt:1:",
       "1-116"},
      {"thirteen tiles",
       {good.belt, good.main, good.editor, good.setup, thirteen_tiles},
       "small.txt:13:",
       "12"},
      {"black in a set",
       {good.belt, good.main, good.editor, good.setup, "1\n2 black\n"},
       "small.txt:2:",
       "1-7 or 9-15"},
      {"width out of range",
       {good.belt, good.main, good.editor, replace_line(good.setup, 1, "width 15"), good.set},
       "setup.txt:1:",
       "5 to 14"},
      {"unknown first set",
       {good.belt, good.main, good.editor, replace_line(good.setup, 4, "tiles OTHER.TIL"), good.set},
       "setup.txt:4:",
       "SMALL.TIL"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.slip);
    const Run r = run(c.sources);
    // Exactly 1, not merely non-zero: a shell that cannot find the tool exits with 127, which must
    // not count as a refusal.
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find(c.where), std::string::npos) << r.output;
    EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
    // All cases share one directory and none of them may create out, so once a case does, the
    // later ones fail here too; look at the first failure.
    EXPECT_FALSE(fs::exists(dir_ / "out")) << "wrote files despite the slip";
  }
}

}  // namespace
