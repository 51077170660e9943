// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/cp437.h"

#include <gtest/gtest.h>

#include <string>

namespace fw::pc {
namespace {

std::string code(int c) { return std::string(1, static_cast<char>(static_cast<uint8_t>(c))); }

TEST(Cp437, Glyphs) {
  const struct {
    int code;
    const char* utf8;
  } cases[] = {
      {0, " "},   {255, " "}, {32, " "},  {1, "☺"},   {2, "☻"},   {3, "♥"},   {7, "•"},
      {15, "☼"},  {16, "►"},  {19, "‼"},  {20, "¶"},  {21, "§"},  {24, "↑"},  {27, "←"},
      {31, "▼"},  {65, "A"},  {126, "~"}, {127, "⌂"}, {128, "Ç"}, {154, "Ü"}, {158, "₧"},
      {159, "ƒ"}, {169, "⌐"}, {176, "░"}, {179, "│"}, {186, "║"}, {191, "┐"}, {196, "─"},
      {197, "┼"}, {201, "╔"}, {205, "═"}, {206, "╬"}, {216, "╪"}, {218, "┌"}, {219, "█"},
      {220, "▄"}, {223, "▀"}, {224, "α"}, {225, "ß"}, {227, "π"}, {239, "∩"}, {240, "≡"},
      {249, "∙"}, {250, "·"}, {251, "√"}, {252, "ⁿ"}, {253, "²"}, {254, "■"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cp437_to_utf8(static_cast<uint8_t>(c.code)), c.utf8) << "code " << c.code;
  }
}

// Every code but the two blanks must come back as itself: a typo or a
// character listed twice in the table breaks this.
TEST(Cp437, EveryCodeRoundTripsThroughUtf8) {
  for (int c = 1; c <= 254; ++c) {
    const std::string_view utf8 = cp437_to_utf8(static_cast<uint8_t>(c));
    EXPECT_EQ(cp437_from_utf8(utf8), code(c)) << "code " << c << " " << utf8;
  }
  EXPECT_EQ(cp437_from_utf8(cp437_to_utf8(0)), " ");
  EXPECT_EQ(cp437_from_utf8(cp437_to_utf8(255)), " ");
}

TEST(Cp437, FromUnicode) {
  const struct {
    char32_t cp;
    int code;
  } cases[] = {
      {U'\0', 0},     {U'\r', 13},      {U'\n', 10},     {U' ', 32},  {U'~', 126},
      {U'\x7f', 127}, {U'☺', 1},        {U'▼', 31},      {U'⌂', 127}, {U'Ç', 128},
      {U'■', 254},    {U'\u00A0', 255}, {U'β', 225},     {U'Ω', 234}, {U'\u2126', 234},
      {U'€', -1},     {U'ÿ', 152},      {U'\u0100', -1}, {U'😀', -1},  {U'\uFFFD', -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cp437_from_unicode(c.cp), c.code) << "U+" << std::hex << static_cast<uint32_t>(c.cp);
  }
}

TEST(Cp437, FromUtf8) {
  const struct {
    std::string utf8;
    std::string cp437;
  } cases[] = {
      {"", ""},
      {"Score: 100\r\n", "Score: 100\r\n"},
      {"Größe", "Gr\x94\xE1\x65"},
      {"╔═╗║╚╝", "\xC9\xCD\xBB\xBA\xC8\xBC"},
      {"☺ ■", "\x01 \xFE"},
      {std::string("a\0b", 3), std::string("a\0b", 3)},
      {"5 €", "5 ?"},           // no such character
      {"😀!", "?!"},             // four bytes, still one character
      {"\xE2\x95", "??"},       // cut short
      {"\xE2\x95\x41", "??A"},  // cut short by an ASCII byte
      {"\xC0\xAF", "??"},       // overlong '/'
      {"\xED\xA0\x80", "???"},  // surrogate
      {"\x80x\xFF", "?x?"},     // stray bytes
  };
  for (const auto& c : cases) EXPECT_EQ(cp437_from_utf8(c.utf8), c.cp437) << c.utf8;
}

TEST(Cp437, AsciiStandIns) {
  for (int c = 32; c <= 126; ++c) EXPECT_EQ(cp437_to_ascii(static_cast<uint8_t>(c)), c);
  for (int c = 0; c < 256; ++c) {
    const char a = cp437_to_ascii(static_cast<uint8_t>(c));
    EXPECT_TRUE(a >= 32 && a <= 126) << "code " << c << " gives " << static_cast<int>(a);
  }
  const struct {
    int code;
    char ascii;
  } cases[] = {
      {0, ' '},   {255, ' '}, {196, '-'}, {205, '='}, {179, '|'}, {186, '|'}, {218, '+'}, {191, '+'},
      {192, '+'}, {217, '+'}, {201, '+'}, {188, '+'}, {197, '+'}, {206, '+'}, {195, '+'}, {185, '+'},
      {209, '+'}, {181, '+'}, {219, '#'}, {176, '.'}, {177, ':'}, {178, '#'}, {220, '#'}, {254, 'o'},
      {130, 'e'}, {142, 'A'}, {165, 'N'}, {24, '^'},  {25, 'v'},  {26, '>'},  {27, '<'},  {16, '>'},
      {17, '<'},  {168, '?'}, {241, '+'}, {248, 'o'}, {250, '.'},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cp437_to_ascii(static_cast<uint8_t>(c.code)), c.ascii) << "code " << c.code;
  }
}

// Every character the screens use (the pictures, the frames, tiles, help
// texts, the setup's check mark) and what it reads as without UTF-8.
TEST(Cp437, TheScreensReadAsIntendedInAscii) {
  const struct {
    const char* utf8;
    const char* ascii;
  } cases[] = {
      {"Level ···· ▐       ▌", "Level .... [       ]"},  // a value box of the main screen
      {"╔══╗║╟──╢╚══╝", "+==+|+--++==+"},
      {"┌──┐│└──┘", "+--+|+--+"},
      {"░░▒▒▓▓", "..::##"},
      {"██", "##"},                      // a tile's square
      {"▀█▀", "###"},                    // the editor's tile
      {"▲▲ [←][→]", "^^ [<][>]"},        // the belt's marks and its keys
      {"■ Start game", "o Start game"},  // help texts
      {" -∙-  [PGDN]", " -.-  [PGDN]"},
      {"Sound   √", "Sound   v"},  // the setup's check mark
  };
  for (const auto& c : cases) {
    std::string shown;
    for (char b : cp437_from_utf8(c.utf8)) shown += cp437_to_ascii(static_cast<uint8_t>(b));
    EXPECT_EQ(shown, c.ascii) << c.utf8;
  }
}

}  // namespace
}  // namespace fw::pc
