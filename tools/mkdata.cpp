// SPDX-License-Identifier: GPL-2.0-or-later
// mkdata: turns the readable sources in data/ into the binary files the game
// reads at run time, and shows those files on a terminal for review.
//
//   mkdata --out DIR --belt BELT.txt --main MAIN.txt --editor EDITOR.txt
//          --setup SETUP.txt SET.txt...
//   mkdata --preview FILE...      (FALLWERK.API, FALLWERK.ALL, *.TIL, FALLWERK.STP)
//
// Everything is read and checked before anything is written, so a slip in a
// source leaves the previous files in place and names the file and line.
// The output folder belongs to the tool: a *.TIL there that no source makes
// any more is removed, so a deleted set does not linger in the game folder.
//
// The source formats are described at the top of each file in data/.

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/cp437.h"

namespace fs = std::filesystem;

namespace {

// Parses text sources into tiles, screens, sets and setup values, then packs them into byte
// layouts of fixed size, which the preview mode tells apart by length alone. The belt is parsed
// first, because pictures and sets name tiles by belt number and copy them from it; the setup
// comes last, because its set name is looked up among the sets just read. Parsers work on numbered
// lines and report a fault by throwing SourceError, which main turns into a message and exit code
// 1. Writers and preview use the same offsets separately, so a change of layout has to reach both.
constexpr int kColumns = 80;
constexpr int kRows = 25;
constexpr int kScreenBytes = kColumns * kRows * 2;
// The main screen comes first and the editor screen follows at byte 4000, which makes 8000 bytes
// in all.
constexpr int kPictureFileBytes = 2 * kScreenBytes;
constexpr int kBeltTiles = 116;
constexpr int kTileBytes = 18;
constexpr int kBeltBytes = kBeltTiles * kTileBytes;
constexpr int kSlots = 12;
// Ten tables of five entries, 12 bytes an entry: ten for the name and two for the score.
constexpr int kTopFiveBytes = 10 * 5 * 12;
// 2 + 216 + 600 = 818 bytes. The tile area keeps its full twelve records however few the set uses,
// so the score tables start at byte 218 in each set file.
constexpr int kSetBytes = 2 + kSlots * kTileBytes + kTopFiveBytes;
constexpr int kSetupBytes = 16;
// Twelve characters, as in an 8.3 name with its dot, and a closing zero byte. With the three setup
// bytes before it the field fills the 16-byte setup file exactly.
constexpr int kFileNameBytes = 13;

// ---------------------------------------------------------------------------
// Errors carry the place in the source, in the form editors jump to.

struct SourceError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Because this never returns, callers may use an optional's value right after the check that calls
// it, without an else branch.
[[noreturn]] void fail(const std::string& where, int line, const std::string& what) {
  throw SourceError(where + ":" + std::to_string(line) + ": " + what);
}

// The column is 1-based. Belt rows and UTF-8 faults count it in bytes, picture rows in characters.
[[noreturn]] void fail(const std::string& where, int line, int column, const std::string& what) {
  throw SourceError(where + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " + what);
}

// For faults that belong to a whole file or folder rather than to one line.
[[noreturn]] void fail(const std::string& what) { throw SourceError(what); }

// ---------------------------------------------------------------------------
// Files.

struct FileCloser {
  // unique_ptr calls its deleter only for a non-null pointer, so a failed fopen never reaches
  // fclose.
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

std::string read_file(const std::string& path) {
  // Binary mode keeps the bytes as they are on each platform. The preview depends on it, since it
  // recognises a file by its exact size; read_lines deals with carriage returns itself.
  File f(std::fopen(path.c_str(), "rb"));
  if (!f) fail(path + ": cannot open: " + std::strerror(errno));
  std::string bytes;
  std::array<char, 4096> chunk{};
  size_t n = 0;
  while ((n = std::fread(chunk.data(), 1, chunk.size(), f.get())) > 0) bytes.append(chunk.data(), n);
  // fread returns 0 both at the end of the file and on an error, so only this test tells a
  // complete file from one that broke off.
  if (std::ferror(f.get())) fail(path + ": cannot read");
  return bytes;
}

void write_file(const fs::path& path, const std::vector<uint8_t>& bytes) {
  // Written beside and renamed, so the game never meets half a file.
  const fs::path temp = path.string() + ".new";
  {
    // The inner block closes the file before the rename below, which some systems refuse while the
    // file is open.
    File f(std::fopen(temp.c_str(), "wb"));
    if (!f) fail(temp.string() + ": cannot create: " + std::strerror(errno));
    if (std::fwrite(bytes.data(), 1, bytes.size(), f.get()) != bytes.size()) {
      fail(temp.string() + ": cannot write");
    }
    // fwrite may only have filled the stdio buffer. Flushing here brings out a full disk while the
    // old file is still in place under its real name.
    if (std::fflush(f.get()) != 0) fail(temp.string() + ": cannot write");
  }
  fs::rename(temp, path);
}

struct Line {
  int number = 0;
  std::string text;
};

// The lines of a text file, without their line ends.
std::vector<Line> read_lines(const std::string& path) {
  // An empty file gives no lines at all, so callers that report the last line must allow for an
  // empty vector.
  const std::string bytes = read_file(path);
  std::vector<Line> lines;
  size_t start = 0;
  int number = 1;
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    // A last line without a line end still counts. After a final line end, start equals the size
    // and the loop stops, so no extra empty line appears.
    if (end == std::string::npos) end = bytes.size();
    std::string text = bytes.substr(start, end - start);
    if (!text.empty() && text.back() == '\r') text.pop_back();
    // Blank lines are kept as well, so that the numbers agree with those an editor shows.
    lines.push_back({number++, std::move(text)});
    start = end + 1;
  }
  return lines;
}

// ---------------------------------------------------------------------------
// Words on a line.

std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  // The result is a view into the caller's text and is valid only as long as that text lives.
  return s;
}

// A line without its '#' comment and surrounding blanks.
std::string_view strip_comment(std::string_view s) {
  const size_t hash = s.find('#');
  if (hash != std::string_view::npos) s = s.substr(0, hash);
  return trim(s);
}

std::vector<std::string> words(std::string_view s) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    size_t j = i;
    while (j < s.size() && !std::isspace(static_cast<unsigned char>(s[j]))) ++j;
    // With blanks at the end of the text, i has reached the end and j equals i; the test keeps an
    // empty word from being added.
    if (j > i) out.emplace_back(s.substr(i, j - i));
    i = j;
  }
  return out;
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::optional<int> parse_int(std::string_view s) {
  // Six characters limit the value to 999999, or 0xFFFF in hexadecimal, so the sums below cannot
  // overflow an int. Signs are refused as non-digits, which means a result is never negative and
  // callers need only check the upper limit where 0 is allowed.
  if (s.empty() || s.size() > 6) return std::nullopt;
  int value = 0;
  // A bare "0x" is too short for this branch; it falls through to the decimal loop and is refused
  // at the 'x'.
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    for (char c : s.substr(2)) {
      if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
      value =
          value * 16 + (std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::tolower(c) - 'a' + 10);
    }
    return value;
  }
  for (char c : s) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

// ---------------------------------------------------------------------------
// Colours: BIOS numbers 0-15 by name, and attributes as "fg on bg [blink]".

constexpr std::array<std::string_view, 16> kColourNames = {
    "black",    "blue",      "green",      "cyan",      "red",      "magenta",      "brown",  "lightgrey",
    "darkgrey", "lightblue", "lightgreen", "lightcyan", "lightred", "lightmagenta", "yellow", "white",
};

std::optional<int> colour_by_name(std::string name) {
  // Names are brought to the spelling of the table: "Light-Gray" becomes "light gray", then
  // "lightgray", then "lightgrey", which is entry 7.
  name = lower(std::move(name));
  // Both spellings of grey are common.
  for (auto& c : name) {
    if (c == '-' || c == '_') c = ' ';
  }
  name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
  if (const size_t p = name.find("gray"); p != std::string::npos) name.replace(p, 4, "grey");
  for (size_t i = 0; i < kColourNames.size(); ++i) {
    // The position in the table is the colour number itself, so the order of kColourNames must not
    // change.
    if (kColourNames[i] == name) return static_cast<int>(i);
  }
  return std::nullopt;
}

std::string colour_list() {
  std::string out;
  for (auto name : kColourNames) out += (out.empty() ? "" : ", ") + std::string(name);
  return out;
}

// A colour for tile squares: a number or a name.  Tile records hold a
// colour on black, 1-7 or 9-15; black and dark grey are not tile colours.
int parse_tile_colour(const std::string& word, const std::string& where, int line) {
  // A number is tried first. A word that is no number, or is too long for one, gets a second
  // chance as a name.
  std::optional<int> c = parse_int(word);
  if (!c) c = colour_by_name(word);
  if (!c || *c > 15)
    fail(where, line, "'" + word + "' is not a colour (0-15 or one of: " + colour_list() + ")");
  if (*c == 0 || *c == 8) fail(where, line, "'" + word + "' is not a tile colour: use 1-7 or 9-15");
  return *c;
}

// "31", "0x1F", "white on blue", "yellow on red blink".
int parse_attribute(const std::vector<std::string>& w, const std::string& where, int line) {
  // One word can only be a number here. A single colour name is refused, since it would leave the
  // background open.
  if (w.size() == 1) {
    const std::optional<int> n = parse_int(w[0]);
    if (!n || *n > 255)
      fail(where, line, "'" + w[0] + "' is not an attribute (0-255 or \"<colour> on <colour>\")");
    return *n;
  }
  // The line was split at blanks, so a colour must be one word: "light-green on black" passes,
  // while "light green on black" has "green" where "on" belongs.
  if ((w.size() != 3 && w.size() != 4) || lower(w[1]) != "on" || (w.size() == 4 && lower(w[3]) != "blink")) {
    fail(where, line, "an attribute is a number or \"<colour> on <colour>\" with an optional \"blink\"");
  }
  const std::optional<int> fg = colour_by_name(w[0]);
  if (!fg) fail(where, line, "'" + w[0] + "' is not a colour (" + colour_list() + ")");
  const std::optional<int> bg = colour_by_name(w[2]);
  if (!bg) fail(where, line, "'" + w[2] + "' is not a colour (" + colour_list() + ")");
  // The background has three bits in an attribute. A colour from 8 up would spill into bit 7,
  // which means blinking.
  if (*bg > 7) fail(where, line, "a background is one of the eight dark colours (black .. lightgrey)");
  // "white on blue" gives 1 * 16 + 15 = 31, and "yellow on red blink" gives 4 * 16 + 14 + 128 =
  // 206.
  return *bg * 16 + *fg + (w.size() == 4 ? 128 : 0);
}

// ---------------------------------------------------------------------------
// Tiles: 3x3 boxes as 9-bit masks, bit k = row k/3, column k%3.

using Mask = uint16_t;

// A quarter turn clockwise inside the box: the square at (r, c) goes to
// (c, 2 - r).
Mask turn_clockwise(Mask m) {
  Mask out = 0;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      // A full top row, bits 0, 1 and 2 (mask 0x007), moves to the right column, bits 2, 5 and 8
      // (mask 0x124). The centre, bit 4, stays where it is.
      if (m & (1u << (3 * r + c))) out = static_cast<Mask>(out | (1u << (3 * c + (2 - r))));
    }
  }
  return out;
}

// A tile as the sources describe it, with its first orientation only. The other three and the turn
// masks are worked out in tile_record, so they cannot disagree with the picture.
struct Tile {
  bool turns = false;
  uint8_t colour = 0;
  Mask picture = 0;
};

// Packs a tile into nine little-endian words. A turning tile in colour 4 with a full top row
// starts with the bytes 01 04, then 07 00 for orientation 0 and 24 01 for the squares its first
// turn needs.
std::array<uint8_t, kTileBytes> tile_record(const Tile& t) {
  std::array<Mask, 4> orientation{};
  orientation[0] = t.picture;
  // Each orientation is turned from the one before, so the loop has to run upwards. A still tile
  // repeats its picture four times, and readers find a usable mask whichever orientation they ask
  // for.
  for (int c = 1; c < 4; ++c) orientation[c] = t.turns ? turn_clockwise(orientation[c - 1]) : t.picture;
  std::array<uint8_t, kTileBytes> rec{};
  rec[0] = t.turns ? 1 : 0;
  rec[1] = t.colour;
  auto put_word = [&rec](int word, Mask v) {
    rec[2 * word] = static_cast<uint8_t>(v & 0xFF);
    rec[2 * word + 1] = static_cast<uint8_t>(v >> 8);
  };
  for (int c = 0; c < 4; ++c) {
    put_word(2 * c + 1, orientation[c]);
    // To turn from c to c+1 the squares of c+1 must be free.
    put_word(2 * c + 2, orientation[(c + 1) % 4]);
  }
  return rec;
}

// belt.txt: 116 tiles, each a header "<number> <colour> turns|still" and
// three picture rows of "[]" (square) and ".." (free).
std::vector<Tile> read_belt(const std::string& path) {
  const std::vector<Line> lines = read_lines(path);
  std::vector<Tile> belt;
  std::map<Mask, int> seen;  // picture -> belt number, to catch a tile entered twice
  size_t i = 0;
  // Headers and picture rows share this one cursor, so blank lines and comment lines may stand
  // anywhere, even between the rows of a tile. The pointers stay valid because lines is not
  // changed after it is read.
  auto next_content = [&]() -> const Line* {
    while (i < lines.size()) {
      const Line& l = lines[i++];
      if (!strip_comment(l.text).empty()) return &l;
    }
    return nullptr;
  };
  while (const Line* head = next_content()) {
    const std::vector<std::string> w = words(strip_comment(head->text));
    // The number in the source is only a check: the position decides. A tile left out, repeated or
    // swapped is reported at the first header that breaks the sequence, before sets and pictures
    // can refer to the wrong tile.
    const int expected = static_cast<int>(belt.size()) + 1;
    if (w.size() != 3) fail(path, head->number, "expected a tile header \"<number> <colour> turns|still\"");
    const std::optional<int> number = parse_int(w[0]);
    if (!number) fail(path, head->number, "expected a tile header \"<number> <colour> turns|still\"");
    if (*number != expected) {
      fail(path, head->number, "tile " + w[0] + " where tile " + std::to_string(expected) + " comes next");
    }
    if (expected > kBeltTiles)
      fail(path, head->number, "the belt holds " + std::to_string(kBeltTiles) + " tiles");
    Tile t;
    t.colour = static_cast<uint8_t>(parse_tile_colour(w[1], path, head->number));
    const std::string mode = lower(w[2]);
    if (mode != "turns" && mode != "still")
      fail(path, head->number, "'" + w[2] + "': say \"turns\" or \"still\"");
    t.turns = mode == "turns";

    for (int r = 0; r < 3; ++r) {
      const Line* row = next_content();
      if (row == nullptr)
        fail(path, static_cast<int>(lines.size()), "tile " + w[0] + " ends before its third row");
      const std::string_view text = strip_comment(row->text);
      // The exact length guarantees that the three two-character pieces taken below lie inside the
      // text.
      if (text.size() != 6) {
        fail(path, row->number, "a picture row is three squares written \"[]\" or \"..\", e.g. \"[][]..\"");
      }
      for (int c = 0; c < 3; ++c) {
        const std::string_view cell = text.substr(2 * static_cast<size_t>(c), 2);
        if (cell == "[]") {
          t.picture = static_cast<Mask>(t.picture | (1u << (3 * r + c)));
        } else if (cell != "..") {
          // The text was trimmed, so its place in the full line is looked up again. In a row
          // indented by two blanks, a bad second square gives 2 + 2 + 1 = column 5.
          const int column = static_cast<int>(row->text.find(text)) + 2 * c + 1;
          fail(path, row->number, column,
               "'" + std::string(cell) + "': write a square \"[]\" or a free place \"..\"");
        }
      }
    }
    if (t.picture == 0) fail(path, head->number, "tile " + w[0] + " has no squares");
    // A turning tile whose picture a quarter turn leaves unchanged, such as a lone centre square
    // or the full box, is refused. A straight bar passes, because it differs after one turn even
    // though two turns bring it back.
    if (t.turns) {
      const Mask a = turn_clockwise(t.picture);
      if (a == t.picture && turn_clockwise(a) == t.picture) {
        fail(path, head->number, "tile " + w[0] + " looks the same in all four turns: mark it \"still\"");
      }
    }
    // Only the starting picture is compared. The same picture with another colour or turn mode is
    // refused, while a picture that matches another tile only after a turn is accepted.
    if (auto [it, fresh] = seen.emplace(t.picture, expected); !fresh) {
      fail(path, head->number,
           "tile " + w[0] + " has the same picture as tile " + std::to_string(it->second));
    }
    belt.push_back(t);
  }
  // Too many tiles were stopped at their header, so only a short belt gets here. Later code may
  // index the belt with any number from 1 to 116 once it has checked that range.
  if (belt.size() != kBeltTiles) {
    fail(path, static_cast<int>(lines.size()),
         "the belt has " + std::to_string(belt.size()) + " tiles; it needs " + std::to_string(kBeltTiles));
  }
  return belt;
}

// ---------------------------------------------------------------------------
// Screen pictures.

using Screen = std::array<uint8_t, kScreenBytes>;

// Code points of a UTF-8 line, or the 1-based byte column of a bad sequence.
std::vector<char32_t> decode_utf8(const std::string& text, const std::string& where, int line) {
  std::vector<char32_t> out;
  for (size_t i = 0; i < text.size();) {
    // The decoder moves i forward, so the start of the sequence is kept for the error message.
    const size_t at = i;
    const int32_t cp = fw::pc::utf8_next_code_point(text, i);
    if (cp < 0) fail(where, line, static_cast<int>(at) + 1, "not UTF-8");
    out.push_back(static_cast<char32_t>(cp));
  }
  return out;
}

// Turns a legend letter back into bytes for an error message. U+00E9 takes the two-byte branch and
// becomes C3 A9.
std::string utf8(char32_t cp) {
  const auto v = static_cast<uint32_t>(cp);
  std::string out;
  if (v < 0x80) {
    out += static_cast<char>(v);
  } else if (v < 0x800) {
    out += static_cast<char>(0xC0 | (v >> 6));
    out += static_cast<char>(0x80 | (v & 0x3F));
  } else if (v < 0x10000) {
    out += static_cast<char>(0xE0 | (v >> 12));
    out += static_cast<char>(0x80 | ((v >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (v & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (v >> 18));
    out += static_cast<char>(0x80 | ((v >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((v >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (v & 0x3F));
  }
  return out;
}

std::string hex_code_point(char32_t cp) {
  std::array<char, 16> buf{};
  // At least four digits are printed, and more when the value needs them, as in U+00E9 and
  // U+1F600.
  std::snprintf(buf.data(), buf.size(), "U+%04X", static_cast<unsigned>(cp));
  return buf.data();
}

// A picture row: '|', 80 characters, '|', then at most a comment.  The bars
// keep trailing blanks visible and show at once when a row is too short.
std::vector<char32_t> picture_row(const Line& l, const std::string& where) {
  // Columns have to be counted in characters: a box-drawing character is one cell on the screen
  // but three bytes in UTF-8. The caller passes only lines that begin with '|', so there is at
  // least one character and the searches from begin() + 1 are valid.
  const std::vector<char32_t> cps = decode_utf8(l.text, where, l.number);
  // Only the character at index 81 decides whether the row is closed, so a '|' may also be part of
  // the picture.
  if (cps.size() < kColumns + 2 || cps[kColumns + 1] != U'|') {
    // This search serves the message alone. In a row that closes after 78 characters the bar is at
    // index 79, which gives column 80 and the count 78.
    size_t bar = std::find(cps.begin() + 1, cps.end(), U'|') - cps.begin();
    if (bar == cps.size()) {
      fail(where, l.number, "a row is '|', 80 characters and '|'; this one has no closing '|'");
    }
    fail(where, l.number, static_cast<int>(bar) + 1,
         "a row is '|', 80 characters and '|'; this one closes after " + std::to_string(bar - 1));
  }
  // A comment can be recognised only from here on; inside the bars '#' is an ordinary picture
  // character.
  for (size_t k = kColumns + 2; k < cps.size(); ++k) {
    if (cps[k] == U'#') break;
    if (cps[k] != U' ' && cps[k] != U'\t') {
      fail(where, l.number, static_cast<int>(k) + 1, "only a '#' comment may follow a row");
    }
  }
  return {cps.begin() + 1, cps.begin() + 1 + kColumns};
}

struct TilePlacement {
  int tile = 0;  // belt number
  int left = 0;  // 1-based column of the tile's top-left cell
  int top = 0;   // 1-based row
};

// "116 at 14,6"
std::optional<TilePlacement> parse_placement(std::string_view line) {
  const std::vector<std::string> w = words(line);
  // A nullopt covers each way the line can be malformed, and the caller reports it with the line
  // number. Whether the numbers fit the belt and the screen is checked there too.
  if (w.size() != 3 || lower(w[1]) != "at") return std::nullopt;
  const size_t comma = w[2].find(',');
  if (comma == std::string::npos) return std::nullopt;
  const std::optional<int> tile = parse_int(w[0]);
  // No blanks are allowed around the comma: "14, 6" splits into a fourth word and is refused.
  const std::optional<int> left = parse_int(std::string_view(w[2]).substr(0, comma));
  const std::optional<int> top = parse_int(std::string_view(w[2]).substr(comma + 1));
  if (!tile || !left || !top) return std::nullopt;
  return TilePlacement{*tile, *left, *top};
}

// A picture file: [legend] letter = attribute, [picture] 25 rows of
// characters, [colours] 25 rows of legend letters, and in the editor picture
// [tiles] "<belt number> at <column>,<row>" for tiles drawn from the belt.
Screen read_screen(const std::string& path, const std::vector<Tile>& belt) {
  // The rows are kept as pointers into this vector and decoded only after the whole file is read,
  // so legend, picture, colours and tiles may come in any order.
  const std::vector<Line> lines = read_lines(path);
  std::map<char32_t, int> legend;
  std::vector<const Line*> picture;
  std::vector<const Line*> colours;
  std::vector<TilePlacement> tiles;
  std::string section;
  for (const Line& l : lines) {
    const std::string_view bare = strip_comment(l.text);
    // The raw line is tested, not the stripped one, because a picture may contain '#'. For the
    // same reason the bar must stand in the very first column.
    if (!l.text.empty() && l.text[0] == '|') {
      if (section == "picture") {
        picture.push_back(&l);
      } else if (section == "colours") {
        colours.push_back(&l);
      } else {
        fail(path, l.number, 1, "a picture row outside [picture] or [colours]");
      }
      continue;
    }
    if (bare.empty()) continue;
    if (bare.front() == '[') {
      if (bare.back() != ']') fail(path, l.number, "a section heading is [name]");
      // The heading stays in force until the next one, and a section may be opened again later;
      // its rows are then added to those already there.
      section = lower(std::string(bare.substr(1, bare.size() - 2)));
      if (section == "colors") section = "colours";
      if (section != "legend" && section != "picture" && section != "colours" && section != "tiles") {
        fail(path, l.number, "unknown section [" + section + "] (legend, picture, colours, tiles)");
      }
      continue;
    }
    if (section == "legend") {
      // The letter may itself be a character other files use for
      // comments, so the legend line is split at the first '='.
      const size_t eq = bare.find('=');
      if (eq == std::string_view::npos) fail(path, l.number, "a legend line is \"<letter> = <attribute>\"");
      const std::vector<char32_t> key = decode_utf8(std::string(trim(bare.substr(0, eq))), path, l.number);
      // The key is counted in characters after decoding, so a letter outside ASCII is fine.
      if (key.size() != 1 || key[0] == U' ' || key[0] == U'|') {
        fail(path, l.number, "a legend key is one character (not a blank and not '|')");
      }
      const int attr = parse_attribute(words(bare.substr(eq + 1)), path, l.number);
      // emplace leaves an existing entry alone and reports it, so a repeated letter is an error
      // and never silently recolours the picture.
      if (!legend.emplace(key[0], attr).second) fail(path, l.number, "this letter is in the legend twice");
    } else if (section == "tiles") {
      const std::optional<TilePlacement> p = parse_placement(bare);
      if (!p) fail(path, l.number, "a tile line is \"<belt number> at <column>,<row>\"");
      if (p->tile < 1 || p->tile > kBeltTiles) fail(path, l.number, "the belt has tiles 1 to 116");
      // The left column can be at most 75 and the top row at most 23. The marking and drawing
      // loops below rely on this to stay inside the arrays.
      if (p->left < 1 || p->left + 5 > kColumns || p->top < 1 || p->top + 2 > kRows) {
        fail(path, l.number, "a tile is 6 columns by 3 rows and must stay on the screen");
      }
      tiles.push_back(*p);
    } else {
      fail(path, l.number,
           section.empty() ? "text before the first [section]" : "not a picture row (rows start with '|')");
    }
  }
  const int last_line = lines.empty() ? 1 : lines.back().number;
  if (picture.size() != kRows) {
    // With too many rows the message points at the first surplus one, index 25; with too few it
    // points at the end of the file.
    fail(path, picture.size() > kRows ? picture[kRows]->number : last_line,
         "[picture] has " + std::to_string(picture.size()) + " rows; a screen has 25");
  }
  if (colours.size() != kRows) {
    fail(path, colours.size() > kRows ? colours[kRows]->number : last_line,
         "[colours] has " + std::to_string(colours.size()) + " rows; a screen has 25");
  }

  Screen screen{};
  // Marks the cells that belong to tiles before any character is looked at, so that the check
  // below works whatever the order of the tiles.
  std::array<std::array<bool, kColumns>, kRows> under_tile{};
  for (const TilePlacement& p : tiles) {
    for (int y = p.top; y < p.top + 3; ++y) {
      for (int x = p.left; x < p.left + 6; ++x) under_tile[y - 1][x - 1] = true;
    }
  }
  for (int y = 0; y < kRows; ++y) {
    const std::vector<char32_t> chars = picture_row(*picture[y], path);
    const std::vector<char32_t> keys = picture_row(*colours[y], path);
    for (int x = 0; x < kColumns; ++x) {
      // Control characters, tabs included, are refused before the lookup and share its error
      // message.
      const int code = chars[x] < 0x20 ? -1 : fw::pc::cp437_from_unicode(chars[x]);
      if (code < 0) {
        // The column is x + 2: one for the opening bar and one because columns count from 1.
        fail(path, picture[y]->number, x + 2, hex_code_point(chars[x]) + " has no place in code page 437");
      }
      // Tile cells come from the belt; a character drawn there would be
      // silently lost, so the picture keeps them blank.
      if (under_tile[y][x] && chars[x] != U' ') {
        fail(path, picture[y]->number, x + 2, "this cell belongs to a tile from [tiles]: leave it blank");
      }
      // A blank can never be a legend key, so each of the 80 cells needs a letter. This holds for
      // cells under a tile too, although the tile's colour replaces theirs afterwards.
      const auto key = legend.find(keys[x]);
      if (key == legend.end()) {
        fail(path, colours[y]->number, x + 2, "'" + utf8(keys[x]) + "' is not in the legend");
      }
      // Character first, attribute second, row after row, as text-mode video memory has them.
      screen[2 * (y * kColumns + x)] = static_cast<uint8_t>(code);
      screen[2 * (y * kColumns + x) + 1] = static_cast<uint8_t>(key->second);
    }
  }

  // Drawn as the program draws a tile: each square two full blocks, every
  // cell of the tile's rows in its colour, so free squares stay black.
  for (const TilePlacement& p : tiles) {
    // Runs after the cells are filled, since it overwrites both bytes of each tile cell. The belt
    // number was checked to be 1 to 116 when its line was read.
    const Tile& t = belt[p.tile - 1];
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) {
        const bool square = (t.picture >> (3 * i + j)) & 1u;
        for (int k = 0; k < 2; ++k) {
          // Columns and rows in the source count from 1. A tile at 14,6 starts at cell 5 * 80 + 13
          // = 413, which is byte 826 of the screen.
          const int cell = (p.top - 1 + i) * kColumns + (p.left - 1 + 2 * j + k);
          // 219 is the full block in code page 437.
          screen[2 * cell] = square ? 219 : ' ';
          screen[2 * cell + 1] = t.colour;
        }
      }
    }
  }
  return screen;
}

// ---------------------------------------------------------------------------
// Tile sets.

struct TileSet {
  std::string file_name;  // "CLASSIC.TIL"
  std::vector<Tile> tiles;
};

// A set's name is its source's name: classic.txt makes CLASSIC.TIL.  The
// game's own save dialog accepts letters and digits (and blanks and '!',
// which a file name here had better not have).
std::string set_file_name(const std::string& path) {
  std::string stem = fs::path(path).stem().string();
  // Eight characters and ".TIL" make twelve, which leaves room for the closing zero in the setup
  // file's name field.
  if (stem.empty() || stem.size() > 8) fail(path + ": a set's file name is 1 to 8 letters or digits");
  for (char& c : stem) {
    if (!std::isalnum(static_cast<unsigned char>(c)))
      fail(path + ": a set's file name is 1 to 8 letters or digits");
    // Sources that differ only in case end up with the same name, and build refuses the second of
    // them.
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return stem + ".TIL";
}

// One line a tile: "<belt number> [colour]".
TileSet read_set(const std::string& path, const std::vector<Tile>& belt) {
  // The order of the lines is the order of the slots, and the same belt tile may be listed more
  // than once.
  TileSet set;
  set.file_name = set_file_name(path);
  const std::vector<Line> lines = read_lines(path);
  for (const Line& l : lines) {
    const std::vector<std::string> w = words(strip_comment(l.text));
    if (w.empty()) continue;
    if (w.size() > 2) fail(path, l.number, "a tile line is \"<belt number> [colour]\"");
    const std::optional<int> number = parse_int(w[0]);
    if (!number || *number < 1 || *number > kBeltTiles)
      fail(path, l.number, "'" + w[0] + "' is not a belt number (1-116)");
    if (set.tiles.size() == kSlots) fail(path, l.number, "a set holds at most 12 tiles");
    // This is a copy, so a colour given in the set changes only this set's tile and leaves the
    // belt as it was.
    Tile t = belt[*number - 1];
    if (w.size() == 2) t.colour = static_cast<uint8_t>(parse_tile_colour(w[1], path, l.number));
    set.tiles.push_back(t);
  }
  if (set.tiles.empty()) fail(path, lines.empty() ? 1 : lines.back().number, "a set needs at least one tile");
  return set;
}

std::vector<uint8_t> set_file(const TileSet& set) {
  // Everything starts at zero, so the unused slots, the high byte of the count and the scores need
  // no further writing.
  std::vector<uint8_t> out(kSetBytes, 0);
  // One byte is enough, as read_set admits at most twelve tiles.
  out[0] = static_cast<uint8_t>(set.tiles.size());
  for (size_t n = 0; n < set.tiles.size(); ++n) {
    const auto rec = tile_record(set.tiles[n]);
    // Records follow the count word without gaps: slot 0 starts at byte 2 and slot 1 at byte 20.
    std::copy(rec.begin(), rec.end(), out.begin() + 2 + static_cast<long>(kTileBytes * n));
  }
  // Ten empty top-five tables: ten dots for a name, score 0.
  for (int entry = 0; entry < kTopFiveBytes / 12; ++entry) {
    // Entry 0 begins at byte 218. Ten dots fill its name, and the two bytes after them keep their
    // zeros as the score.
    std::fill_n(out.begin() + 2 + kSlots * kTileBytes + 12 * entry, 10, '.');
  }
  return out;
}

// ---------------------------------------------------------------------------
// Setup.

struct Setup {
  // These values never reach a file by themselves, because read_setup insists that all four keys
  // are given.
  int width = 10;
  int handicap = 0;
  bool sound = true;
  std::string tiles;
  // Kept because the set name can be checked only in build, where the names of the sets are known,
  // and the message should still point at this line.
  int tiles_line = 0;
};

// "width 10", "handicap 0", "sound on", "tiles CLASSIC.TIL".
Setup read_setup(const std::string& path) {
  Setup s;
  std::set<std::string> given;
  for (const Line& l : read_lines(path)) {
    const std::vector<std::string> w = words(strip_comment(l.text));
    if (w.empty()) continue;
    const std::string key = lower(w[0]);
    if (w.size() != 2) fail(path, l.number, "a setup line is \"<key> <value>\"");
    // Keys are compared in lower case, so "Width" after "width" is a repeat. The same collection
    // shows below which keys are missing.
    if (!given.insert(key).second) fail(path, l.number, "'" + key + "' is set twice");
    if (key == "width") {
      const std::optional<int> v = parse_int(w[1]);
      if (!v || *v < 5 || *v > 14) fail(path, l.number, "the width is 5 to 14");
      s.width = *v;
    } else if (key == "handicap") {
      const std::optional<int> v = parse_int(w[1]);
      // 1 to 3 are refused, since 0 means no handicap and the smallest real one is 4.
      if (!v || (*v != 0 && (*v < 4 || *v > 14))) fail(path, l.number, "the handicap is 0 (none) or 4 to 14");
      s.handicap = *v;
    } else if (key == "sound") {
      const std::string v = lower(w[1]);
      if (v != "on" && v != "off") fail(path, l.number, "sound is \"on\" or \"off\"");
      s.sound = v == "on";
    } else if (key == "tiles") {
      s.tiles = w[1];
      // Set file names are made in upper case, so "classic.til" in the setup still matches
      // CLASSIC.TIL.
      for (char& c : s.tiles) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      s.tiles_line = l.number;
    } else {
      fail(path, l.number, "unknown key '" + w[0] + "' (width, handicap, sound, tiles)");
    }
  }
  for (const char* key : {"width", "handicap", "sound", "tiles"}) {
    // A missing key has no line of its own, so the message names only the file.
    if (given.count(key) == 0) fail(path + ": '" + key + "' is missing");
  }
  return s;
}

std::vector<uint8_t> setup_file(const Setup& s) {
  std::vector<uint8_t> out(kSetupBytes, 0);
  out[0] = static_cast<uint8_t>(s.width);
  out[1] = static_cast<uint8_t>(s.handicap);
  out[2] = s.sound ? 1 : 0;
  // The name must have at most twelve characters, which build ensures before it calls this. Bytes
  // 3 to 15 hold it, and the zeros from the start of the function end it.
  std::copy(s.tiles.begin(), s.tiles.end(), out.begin() + 3);
  return out;
}

// ---------------------------------------------------------------------------
// Building.

struct BuildArgs {
  std::string out_dir, belt, main_screen, editor_screen, setup;
  std::vector<std::string> sets;
};

// Writes nothing until the belt, both pictures, the sets and the setup have been read and have
// passed their checks. A fault in a source leaves by exception, so the return value 0 stands for a
// finished build.
int build(const BuildArgs& a) {
  const std::vector<Tile> belt = read_belt(a.belt);
  const Screen main_screen = read_screen(a.main_screen, belt);
  const Screen editor_screen = read_screen(a.editor_screen, belt);
  std::vector<TileSet> sets;
  std::set<std::string> names;
  for (const std::string& path : a.sets) {
    sets.push_back(read_set(path, belt));
    // Two sources in different folders can share a stem; without this check the second would
    // overwrite the first one's file.
    if (!names.insert(sets.back().file_name).second)
      fail(path + ": a second set named " + sets.back().file_name);
  }
  const Setup setup = read_setup(a.setup);
  // The game is to start with a set that this same run delivers, so a name that matches none of
  // them stops the build.
  if (names.count(setup.tiles) == 0) {
    std::string shipped;
    for (const auto& n : names) shipped += (shipped.empty() ? "" : ", ") + n;
    fail(a.setup, setup.tiles_line, "'" + setup.tiles + "' is not a shipped set (" + shipped + ")");
  }
  if (setup.tiles.size() >= kFileNameBytes) fail(a.setup, setup.tiles_line, "the set's name is too long");

  const fs::path out(a.out_dir);
  fs::create_directories(out);

  // preview_pictures expects this order, main screen before editor screen.
  std::vector<uint8_t> pictures(main_screen.begin(), main_screen.end());
  pictures.insert(pictures.end(), editor_screen.begin(), editor_screen.end());
  write_file(out / "FALLWERK.API", pictures);

  std::vector<uint8_t> all;
  for (const Tile& t : belt) {
    const auto rec = tile_record(t);
    all.insert(all.end(), rec.begin(), rec.end());
  }
  write_file(out / "FALLWERK.ALL", all);

  for (const TileSet& s : sets) write_file(out / s.file_name, set_file(s));
  write_file(out / "FALLWERK.STP", setup_file(setup));

  // Comes last, so old sets are removed only after each new file has been written. Only names with
  // the extension ".TIL" in capitals are considered, and other files in the folder stay.
  for (const auto& entry : fs::directory_iterator(out)) {
    const std::string name = entry.path().filename().string();
    if (entry.path().extension() == ".TIL" && names.count(name) == 0) fs::remove(entry.path());
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Preview: the files as a terminal shows them, 24-bit colour and UTF-8.

constexpr std::array<std::array<int, 3>, 16> kVga = {{
    {0x00, 0x00, 0x00},
    {0x00, 0x00, 0xAA},
    {0x00, 0xAA, 0x00},
    {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00},
    {0xAA, 0x00, 0xAA},
    {0xAA, 0x55, 0x00},
    {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55},
    {0x55, 0x55, 0xFF},
    {0x55, 0xFF, 0x55},
    {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55},
    {0xFF, 0x55, 0xFF},
    {0xFF, 0xFF, 0x55},
    {0xFF, 0xFF, 0xFF},
}};

std::string sgr(uint8_t attr) {
  const auto& fg = kVga[attr & 0x0F];
  // Three bits are taken for the background, because bit 7 stands for blinking and not for a
  // bright colour.
  const auto& bg = kVga[(attr >> 4) & 0x07];
  std::array<char, 64> buf{};
  // The leading 0 resets the terminal, so blinking from the cell before does not carry over.
  // Attribute 0x1F, for instance, sets white on blue without the 5.
  std::snprintf(buf.data(), buf.size(), "\x1b[0;%s38;2;%d;%d;%d;48;2;%d;%d;%dm", (attr & 0x80) ? "5;" : "",
                fg[0], fg[1], fg[2], bg[0], bg[1], bg[2]);
  return buf.data();
}

void put_cell(std::string& out, uint8_t ch, uint8_t attr, uint8_t& last_attr, bool& fresh) {
  // A colour sequence is sent only where the attribute changes, which keeps the output small.
  // fresh forces one for the first cell of a row, where last_attr has no meaning yet.
  if (fresh || attr != last_attr) out += sgr(attr);
  fresh = false;
  last_attr = attr;
  out += fw::pc::cp437_to_utf8(ch);
}

void preview_pictures(const std::vector<uint8_t>& bytes) {
  for (int picture = 0; picture < 2; ++picture) {
    std::string out = picture == 0 ? "Main screen\n" : "\nEditor screen\n";
    for (int y = 0; y < kRows; ++y) {
      uint8_t last = 0;
      bool fresh = true;
      for (int x = 0; x < kColumns; ++x) {
        const size_t at = static_cast<size_t>(picture * kScreenBytes + 2 * (y * kColumns + x));
        put_cell(out, bytes[at], bytes[at + 1], last, fresh);
      }
      // The reset before the line end keeps the last background colour from running on to the
      // terminal's edge, and it is why each row starts fresh.
      out += "\x1b[0m\n";
    }
    std::fputs(out.c_str(), stdout);
  }
}

Mask word_at(const uint8_t* rec, int word) {
  // The reverse of put_word in tile_record: low byte first.
  return static_cast<Mask>(rec[2 * word] | (rec[2 * word + 1] << 8));
}

// Tiles side by side: a heading, then the four orientations in a row.
void preview_tiles(const uint8_t* records, int count, int first_number) {
  constexpr int kPerRow = 2;
  constexpr int kBlockWidth = 4 * 7 + 4;  // four 6-cell boxes and their gaps, then a margin
  for (int start = 0; start < count; start += kPerRow) {
    // A terminal prints line by line, so the heading and the three picture rows of neighbouring
    // tiles are collected here and printed together.
    std::array<std::string, 4> lines;
    for (int n = start; n < std::min(count, start + kPerRow); ++n) {
      const uint8_t* rec = records + kTileBytes * n;
      std::array<char, 64> head{};
      std::snprintf(head.data(), head.size(), "%3d  %s  colour %d", first_number + n,
                    rec[0] ? "turns" : "still", rec[1]);
      // The heading is padded to 32 characters, the visible width of four boxes with their gaps
      // and the margin. Colour sequences take no room on the terminal, so they are not counted.
      lines[0] += head.data() + std::string(kBlockWidth - std::strlen(head.data()), ' ');
      for (int c = 0; c < 4; ++c) {
        // Orientation c is in word 2c + 1; the turn masks in the even words are not shown.
        const Mask m = word_at(rec, 2 * c + 1);
        for (int r = 0; r < 3; ++r) {
          std::string& line = lines[r + 1];
          line += sgr(rec[1]);
          for (int j = 0; j < 3; ++j) line += ((m >> (3 * r + j)) & 1u) ? "\u2588\u2588" : "  ";
          line += "\x1b[0m ";
        }
      }
      // The margin is added once for each tile, after its four orientations, and brings the
      // picture rows to the width of the heading.
      for (int r = 1; r < 4; ++r) lines[r] += "    ";
    }
    for (const auto& l : lines) std::printf("%s\n", l.c_str());
  }
}

int preview(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    const std::string text = read_file(path);
    const std::vector<uint8_t> bytes(text.begin(), text.end());
    std::printf("%s\n", path.c_str());
    // The length decides, not the name. The four sizes, 8000, 2088, 818 and 16 bytes, all differ,
    // and a new format must keep it so.
    if (bytes.size() == kPictureFileBytes) {
      preview_pictures(bytes);
    } else if (bytes.size() == kBeltBytes) {
      preview_tiles(bytes.data(), kBeltTiles, 1);
    } else if (bytes.size() == kSetBytes) {
      const int count = bytes[0] | (bytes[1] << 8);
      std::printf("%d tiles\n", count);
      // The count comes from the file and may be larger than the twelve records that exist, so it
      // is limited here, while the line above prints it as stored. Slots are numbered from 0, belt
      // tiles from 1.
      preview_tiles(bytes.data() + 2, std::min(count, kSlots), 0);
    } else if (bytes.size() == kSetupBytes) {
      // The precision of 13 stops the output at the end of the file's last field, even if the name
      // has no closing zero.
      std::printf("width %d, handicap %d, sound %s, tiles %.13s\n", bytes[0], bytes[1],
                  bytes[2] ? "on" : "off", reinterpret_cast<const char*>(bytes.data() + 3));
    } else {
      fail(path + ": not a file mkdata makes (" + std::to_string(bytes.size()) + " bytes)");
    }
    std::printf("\n");
  }
  return 0;
}

constexpr const char* kUsage =
    "usage: mkdata --out DIR --belt BELT --main MAIN --editor EDITOR --setup SETUP SET...\n"
    "       mkdata --preview FILE...\n";

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  try {
    // Recognised only as the first argument; further along it is treated as an unknown option and
    // brings up the usage text.
    if (!args.empty() && args[0] == "--preview") {
      if (args.size() < 2) {
        std::fputs(kUsage, stderr);
        return 2;
      }
      return preview({args.begin() + 1, args.end()});
    }
    BuildArgs a;
    // The pointers lead straight into a, so storing an argument fills the matching field, and the
    // same table serves for finding missing options.
    const std::map<std::string, std::string*> options = {
        {"--out", &a.out_dir},          {"--belt", &a.belt},   {"--main", &a.main_screen},
        {"--editor", &a.editor_screen}, {"--setup", &a.setup},
    };
    for (size_t i = 0; i < args.size(); ++i) {
      const auto opt = options.find(args[i]);
      // An option in last place has no value to take. It falls to the next branch, where its two
      // dashes bring up the usage text.
      if (opt != options.end() && i + 1 < args.size()) {
        *opt->second = args[++i];
      } else if (args[i].starts_with("--")) {
        std::fputs(kUsage, stderr);
        return 2;
      } else {
        a.sets.push_back(args[i]);
      }
    }
    for (const auto& [name, value] : options) {
      // An empty value counts as missing too. The map is sorted, so with several options missing
      // "--belt" is named before "--editor".
      if (value->empty()) {
        std::fprintf(stderr, "mkdata: %s is missing\n%s", name.c_str(), kUsage);
        return 2;
      }
    }
    if (a.sets.empty()) {
      std::fprintf(stderr, "mkdata: no tile sets given\n%s", kUsage);
      return 2;
    }
    return build(a);
  } catch (const SourceError& e) {
    std::fprintf(stderr, "%s\n", e.what());
    // Exit code 1 means that a source or file was at fault, 2 that the command line was.
    return 1;
  } catch (const fs::filesystem_error& e) {
    // Creating the folder, renaming, listing and removing report their failures this way, without
    // a place in a source.
    std::fprintf(stderr, "mkdata: %s\n", e.what());
    return 1;
  }
}
