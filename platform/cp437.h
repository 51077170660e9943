// SPDX-License-Identifier: GPL-2.0-or-later
// Code page 437, the character set of the PC's text screen.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace fw::pc {

// UTF-8 text for a character as it stands in video memory: 1-31 and 127 are
// their glyphs (☺, ♥, ►, ...), 0 and 255 show as a blank.
std::string_view cp437_to_utf8(uint8_t c);
// The same character as one code point (0 and 255: the space).
char32_t cp437_to_unicode(uint8_t c);

// A readable printable-ASCII stand-in for terminals that cannot show UTF-8
// (box drawing becomes + - | =, the light shades . and :, blocks #, and so on).
char cp437_to_ascii(uint8_t c);

// Text written in UTF-8 (as the program's sources hold it) turned into
// code page 437; ASCII passes unchanged, a character with no CP437 form
// becomes '?'.
std::string cp437_from_utf8(std::string_view utf8);

// The code point that starts at s[i], with i moved past it; -1 for a
// malformed sequence (then one byte is consumed).
int32_t utf8_next_code_point(std::string_view s, size_t& i);

// The CP437 code of one Unicode code point, or -1 when there is none.
int cp437_from_unicode(char32_t cp);

}  // namespace fw::pc
