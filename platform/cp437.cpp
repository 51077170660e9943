// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/cp437.h"

#include <algorithm>
#include <array>
#include <utility>

namespace fw::pc {

namespace {

// What each code looks like on the screen.  0 and 255 are blanks there; 255
// is a no-break space, but a plain space is what a terminal should get.
// clang-format off
constexpr std::array<char32_t, 256> kUnicode = {
    U' ',      U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC',
    U' ', U'!', U'"', U'#', U'$', U'%', U'&', U'\'', U'(', U')', U'*', U'+', U',', U'-', U'.', U'/',
    U'0', U'1', U'2', U'3', U'4', U'5', U'6', U'7', U'8', U'9', U':', U';', U'<', U'=', U'>', U'?',
    U'@', U'A', U'B', U'C', U'D', U'E', U'F', U'G', U'H', U'I', U'J', U'K', U'L', U'M', U'N', U'O',
    U'P', U'Q', U'R', U'S', U'T', U'U', U'V', U'W', U'X', U'Y', U'Z', U'[', U'\\', U']', U'^', U'_',
    U'`', U'a', U'b', U'c', U'd', U'e', U'f', U'g', U'h', U'i', U'j', U'k', U'l', U'm', U'n', U'o',
    U'p', U'q', U'r', U's', U't', U'u', U'v', U'w', U'x', U'y', U'z', U'{', U'|', U'}', U'~',
    U'\u2302',
    // 128
    U'\u00C7', U'\u00FC', U'\u00E9', U'\u00E2', U'\u00E4', U'\u00E0', U'\u00E5', U'\u00E7',
    U'\u00EA', U'\u00EB', U'\u00E8', U'\u00EF', U'\u00EE', U'\u00EC', U'\u00C4', U'\u00C5',
    U'\u00C9', U'\u00E6', U'\u00C6', U'\u00F4', U'\u00F6', U'\u00F2', U'\u00FB', U'\u00F9',
    U'\u00FF', U'\u00D6', U'\u00DC', U'\u00A2', U'\u00A3', U'\u00A5', U'\u20A7', U'\u0192',
    // 160
    U'\u00E1', U'\u00ED', U'\u00F3', U'\u00FA', U'\u00F1', U'\u00D1', U'\u00AA', U'\u00BA',
    U'\u00BF', U'\u2310', U'\u00AC', U'\u00BD', U'\u00BC', U'\u00A1', U'\u00AB', U'\u00BB',
    // 176
    U'\u2591', U'\u2592', U'\u2593', U'\u2502', U'\u2524', U'\u2561', U'\u2562', U'\u2556',
    U'\u2555', U'\u2563', U'\u2551', U'\u2557', U'\u255D', U'\u255C', U'\u255B', U'\u2510',
    // 192
    U'\u2514', U'\u2534', U'\u252C', U'\u251C', U'\u2500', U'\u253C', U'\u255E', U'\u255F',
    U'\u255A', U'\u2554', U'\u2569', U'\u2566', U'\u2560', U'\u2550', U'\u256C', U'\u2567',
    // 208
    U'\u2568', U'\u2564', U'\u2565', U'\u2559', U'\u2558', U'\u2552', U'\u2553', U'\u256B',
    U'\u256A', U'\u2518', U'\u250C', U'\u2588', U'\u2584', U'\u258C', U'\u2590', U'\u2580',
    // 224
    U'\u03B1', U'\u00DF', U'\u0393', U'\u03C0', U'\u03A3', U'\u03C3', U'\u00B5', U'\u03C4',
    U'\u03A6', U'\u0398', U'\u03A9', U'\u03B4', U'\u221E', U'\u03C6', U'\u03B5', U'\u2229',
    // 240
    U'\u2261', U'\u00B1', U'\u2265', U'\u2264', U'\u2320', U'\u2321', U'\u00F7', U'\u2248',
    U'\u00B0', U'\u2219', U'\u00B7', U'\u221A', U'\u207F', U'\u00B2', U'\u25A0', U' ',
};
// clang-format on

// Stand-ins for a terminal without UTF-8.  Tiles are two 219 blocks, so
// blocks become '#' and the small square 254 must not: it is 'o'.  The light
// shades, which fill whole backdrops, are a light texture: '.' and ':'.  The
// half blocks 222 and 221 frame the main screen's value boxes, left and
// right: '[' and ']'.
constexpr std::array<char, 256> make_ascii() {
  // The three ranges below and code 127 together fill all 256 entries, so no code is left as the
  // '\0' that the array starts with.
  std::array<char, 256> t{};
  for (int c = 32; c < 127; ++c) t[c] = static_cast<char>(c);
  constexpr std::string_view kLow = " oo*****#o#mf~~*><|!PS-|^v><L-^v";  // 0..31
  static_assert(kLow.size() == 32);
  for (int c = 0; c < 32; ++c) t[c] = kLow[c];
  t[127] = '^';
  constexpr std::string_view kHigh =  // 128..255
      "CueaaaaceeeiiiAA"
      "EaAooouuyOUcLYPf"
      "aiounNao?--%%!<>"
      ".:#|++++++|+++++"
      "++++-++++++++=++"
      "+++++++++++##][#"
      "aBGpSsutFOOd8fen"
      "=+><||/~o..vn2o ";
  static_assert(kHigh.size() == 128);
  // Code 219 reads kHigh[91], the twelfth character of the sixth row, which is '#'; 222 reads
  // kHigh[94], '['.
  for (int c = 128; c < 256; ++c) t[c] = kHigh[c - 128];
  return t;
}
constexpr std::array<char, 256> kAscii = make_ascii();

// Fixed storage in place of a std::string lets the whole table be a compile-time constant. size
// counts the bytes in use; readers go by it and not by a terminator.
struct Utf8Glyph {
  std::array<char, 4> bytes{};
  uint8_t size = 0;
};

// Picks the shortest form by the size of the value, then puts the top bits into the lead byte and
// six bits into each byte after it. U+2588 takes the three-byte branch and gives E2 96 88. The
// value is not checked for surrogates or for lying beyond U+10FFFF, so it must be a valid code
// point.
constexpr Utf8Glyph encode(char32_t cp) {
  Utf8Glyph g;
  auto put = [&g](uint32_t byte) { g.bytes[g.size++] = static_cast<char>(byte); };
  const auto v = static_cast<uint32_t>(cp);
  if (v < 0x80) {
    put(v);
  } else if (v < 0x800) {
    put(0xC0 | (v >> 6));
    put(0x80 | (v & 0x3F));
  } else if (v < 0x10000) {
    put(0xE0 | (v >> 12));
    put(0x80 | ((v >> 6) & 0x3F));
    put(0x80 | (v & 0x3F));
  } else {
    put(0xF0 | (v >> 18));
    put(0x80 | ((v >> 12) & 0x3F));
    put(0x80 | ((v >> 6) & 0x3F));
    put(0x80 | (v & 0x3F));
  }
  return g;
}

constexpr std::array<Utf8Glyph, 256> make_utf8() {
  std::array<Utf8Glyph, 256> t{};
  for (size_t c = 0; c < 256; ++c) t[c] = encode(kUnicode[c]);
  return t;
}
// Has static storage, which is what lets cp437_to_utf8 hand out views into it.
constexpr std::array<Utf8Glyph, 256> kUtf8 = make_utf8();

// Look-alikes people type in place of the characters the table has.
constexpr std::array<std::pair<char32_t, uint8_t>, 9> kAlternates = {{
    {U'\u00A0', 255},  // no-break space
    {U'\u03B2', 225},  // beta, which 225 doubles as
    {U'\u03BC', 230},  // Greek mu
    {U'\u2126', 234},  // ohm sign
    {U'\u00F8', 237},  // o with stroke
    {U'\u2205', 237},  // empty set
    {U'\u03D5', 237},  // phi symbol
    {U'\u2208', 238},  // element of
    {U'\u2211', 228},  // n-ary summation
}};

using Reverse = std::pair<char32_t, uint8_t>;
// 31 low glyphs, code 127, the 127 codes 128 to 254 and the nine alternates: 168. It must agree
// with the loops of make_reverse: one entry too few would leave a zero pair in the sorted table,
// one too many would write past its end.
constexpr size_t kReverseSize = (31 - 1 + 1) + 1 + (254 - 128 + 1) + kAlternates.size();

constexpr std::array<Reverse, kReverseSize> make_reverse() {
  std::array<Reverse, kReverseSize> t{};
  size_t n = 0;
  // Code 0 is left out because its picture is the space, which belongs to 32. ASCII needs no
  // entries, as cp437_from_unicode answers it before it searches.
  for (int c = 1; c < 32; ++c) t[n++] = {kUnicode[c], static_cast<uint8_t>(c)};
  t[n++] = {kUnicode[127], 127};
  // Stops at 254: 255 also looks like a space here, and is reached through the no-break space
  // among the alternates.
  for (int c = 128; c < 255; ++c) t[n++] = {kUnicode[c], static_cast<uint8_t>(c)};
  for (const auto& alt : kAlternates) t[n++] = alt;
  // Pairs sort by character first, the order that the binary search in cp437_from_unicode and the
  // neighbour check in unique_keys both depend on.
  std::sort(t.begin(), t.end());
  return t;
}
constexpr std::array<Reverse, kReverseSize> kReverse = make_reverse();

// Comparing neighbours is enough because equal characters stand side by side after the sort. With
// a duplicate, the search would quietly settle on the lower code, so a new alternate must not
// repeat a character the table has.
constexpr bool unique_keys() {
  for (size_t i = 1; i < kReverse.size(); ++i) {
    if (kReverse[i - 1].first == kReverse[i].first) return false;
  }
  return true;
}
static_assert(unique_keys(), "two codes claim the same character");

}  // namespace

// i must be below s.size() on entry, since the lead byte is read unchecked.
int32_t utf8_next_code_point(std::string_view s, size_t& i) {
  const auto lead = static_cast<uint8_t>(s[i++]);
  if (lead < 0x80) return lead;
  int extra = 0;
  uint32_t cp = 0;
  // The smallest value that needs a sequence of this length; anything below it was written too
  // long, as C0 80 is for 0.
  uint32_t min = 0;
  if ((lead & 0xE0) == 0xC0) {
    extra = 1, cp = lead & 0x1Fu, min = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2, cp = lead & 0x0Fu, min = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3, cp = lead & 0x07u, min = 0x10000;
  } else {
    // A continuation byte with no lead before it (80 to BF), or F8 to FF, which start nothing.
    return -1;
  }
  // Reads ahead on a copy, so a failure leaves i just after the lead byte. In E2 41 the E2 is
  // reported as malformed and the next call still finds the 'A'.
  size_t j = i;
  for (int k = 0; k < extra; ++k, ++j) {
    if (j >= s.size()) return -1;
    const auto b = static_cast<uint8_t>(s[j]);
    if ((b & 0xC0) != 0x80) return -1;
    // E2 99 A5 starts with 2, becomes 0x99 and then 0x2665, the heart.
    cp = (cp << 6) | (b & 0x3Fu);
  }
  // Refuses overlong forms, values beyond Unicode's last code point (F4 90 80 80 would be
  // 0x110000) and the surrogates, which UTF-8 may not carry.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return -1;
  i = j;
  return static_cast<int32_t>(cp);
}

// The view points into the constant table, so it stays valid and nobody has to free it.
std::string_view cp437_to_utf8(uint8_t c) {
  const Utf8Glyph& g = kUtf8[c];
  return {g.bytes.data(), g.size};
}

char32_t cp437_to_unicode(uint8_t c) { return kUnicode[c]; }

char cp437_to_ascii(uint8_t c) { return kAscii[c]; }

// Two characters can lead to one code: U+263A and the control U+0001 both give 1. Going to Unicode
// and back therefore keeps codes 1 to 254, while 0 and 255 come back as 32.
int cp437_from_unicode(char32_t cp) {
  if (cp < 0x80) return static_cast<int>(cp);  // ASCII, controls included
  const auto it = std::lower_bound(kReverse.begin(), kReverse.end(), cp,
                                   [](const Reverse& r, char32_t key) { return r.first < key; });
  // lower_bound stops at the first entry not below cp, which need not be cp itself: the euro sign
  // U+20AC lands on the ohm sign U+2126 and must give -1.
  if (it == kReverse.end() || it->first != cp) return -1;
  return it->second;
}

std::string cp437_from_utf8(std::string_view utf8) {
  std::string out;
  // Enough for any input, as each step takes at least one byte and adds exactly one.
  out.reserve(utf8.size());
  size_t i = 0;
  while (i < utf8.size()) {
    // Always moves i on, even over a malformed byte, so the loop ends. A heart cut off after E2 99
    // yields two question marks, one for each byte.
    const int32_t cp = utf8_next_code_point(utf8, i);
    const int code = cp < 0 ? -1 : cp437_from_unicode(static_cast<char32_t>(cp));
    out.push_back(code < 0 ? '?' : static_cast<char>(static_cast<uint8_t>(code)));
  }
  return out;
}

}  // namespace fw::pc
