// SPDX-License-Identifier: GPL-2.0-or-later
#include "frontend/common/key_places.h"

#include <array>
#include <utility>

#include "frontend/common/bios_keys.h"

namespace fw::keys {
namespace {

// The unshifted US character of each key that types one.
constexpr std::array<std::pair<int, char>, 12> kPunctuation{{
    {kPlaceMinus, '-'},
    {kPlaceEquals, '='},
    {kPlaceLeftBracket, '['},
    {kPlaceRightBracket, ']'},
    {kPlaceBackslash, '\\'},
    {kPlaceSemicolon, ';'},
    {kPlaceApostrophe, '\''},
    {kPlaceGrave, '`'},
    {kPlaceComma, ','},
    {kPlacePeriod, '.'},
    {kPlaceSlash, '/'},
    {kPlaceSpace, ' '},
}};

// Keys known by their place alone: neither the layout's letter nor Num Lock changes what they
// give.
constexpr std::array<std::pair<int, ExtKey>, 10> kExtended{{
    {kPlaceUp, kUp},
    {kPlaceDown, kDown},
    {kPlaceLeft, kLeft},
    {kPlaceRight, kRight},
    {kPlaceHome, kHome},
    {kPlaceEnd, kEnd},
    {kPlacePageUp, kPgUp},
    {kPlacePageDown, kPgDn},
    {kPlaceInsert, kIns},
    {kPlaceDelete, kDel},
}};

// Counts on the places of A to Z and of 1 to 9 running without a gap; 0 comes after 9 there, so it
// needs its own line. Returns 0 for a place that types no character.
char us_character(int place) {
  if (place >= kPlaceA && place <= kPlaceZ) return static_cast<char>('a' + (place - kPlaceA));
  if (place >= kPlace1 && place <= kPlace9) return static_cast<char>('1' + (place - kPlace1));
  if (place == kPlace0) return '0';
  for (const auto& [p, c] : kPunctuation) {
    if (p == place) return c;
  }
  return 0;
}

// A letter key: the BIOS word of the US key at its place, with the layout's
// letter; Caps Lock turns Shift round for letters only.
std::optional<pc::BiosKey> letter_key(char us, char letter, Mods m, bool caps) {
  const bool upper = m.shift != caps;
  auto key = printable_with(static_cast<char32_t>(us), 0, Mods{upper, m.alt, m.ctrl});
  // A word without a character has nothing to replace, and without a letter from the layout the US
  // one stands.
  if (!key || key->ch == 0 || letter < 'a' || letter > 'z') return key;
  const auto l = static_cast<uint8_t>(letter);
  // Ctrl wins over upper case. At the US Y key with the layout's letter 'z', Ctrl gives 26, Shift
  // 'Z' and neither 'z'; the rest of the key word stays that of the US key.
  key->ch = m.ctrl ? static_cast<uint8_t>(l - 'a' + 1) : upper ? static_cast<uint8_t>(l - 'a' + 'A') : l;
  return key;
}

std::optional<pc::BiosKey> keypad_key(int place, Mods m, bool num_lock) {
  int digit = -1;
  if (place >= kPlaceKeypad1 && place <= kPlaceKeypad9) digit = 1 + (place - kPlaceKeypad1);
  if (place == kPlaceKeypad0) digit = 0;
  // Shift turns Num Lock round on the keypad, as the BIOS does.
  const bool digits = num_lock != m.shift;
  if (digit >= 0) {
    if (digits) return m.alt || m.ctrl ? std::nullopt : std::optional(kKeypadDigits[digit]);
    // Shift has done its work in choosing between digit and movement, so it is not passed on: with
    // Num Lock on, Shift and keypad 4 give the plain word of kKeypadNav[4].
    return extended(kKeypadNav[digit], Mods{false, m.alt, m.ctrl});
  }
  switch (place) {
    case kPlaceKeypadPoint:
      if (digits) return m.alt || m.ctrl ? std::nullopt : std::optional(kKeypadPoint);
      return extended(kDel, Mods{false, m.alt, m.ctrl});
    case kPlaceKeypadSlash: return kKeypadSlash;
    case kPlaceKeypadStar: return kKeypadStar;
    case kPlaceKeypadMinus: return kKeypadMinus;
    case kPlaceKeypadPlus: return kKeypadPlus;
    case kPlaceKeypadEnter: return control_key(13, m);
    default: return std::nullopt;
  }
}

}  // namespace

std::optional<pc::BiosKey> key_at(int place, char letter, KeyState state) {
  const Mods m{state.shift, state.alt, state.ctrl};
  switch (place) {
    case kPlaceEscape: return control_key(27, m);
    case kPlaceEnter: return control_key(13, m);
    case kPlaceTab: return control_key(9, m);
    case kPlaceBackspace: return control_key(8, m);
    // us_character has no entry for this place, so its word is made here, the same whatever the
    // layout's letter.
    case kPlaceNonUsBackslash:
      return m.alt || m.ctrl ? std::nullopt
                             : std::optional(pc::BiosKey{m.shift ? uint8_t{'|'} : uint8_t{'\\'}, 0x56});
    default: break;
  }
  // The function keys' places run on without a gap: place 68 is 58 + 10, hence fkey(11).
  if (place >= kPlaceF1 && place <= kPlaceF12) return extended(fkey(1 + (place - kPlaceF1)), m);
  for (const auto& [p, key] : kExtended) {
    if (p == place) return extended(key, m);
  }
  if (place >= kPlaceKeypadSlash && place <= kPlaceKeypadPoint) return keypad_key(place, m, state.num_lock);
  const char us = us_character(place);
  // Modifiers pressed alone end here too, as they have no character.
  if (us == 0) return std::nullopt;
  if (us >= 'a' && us <= 'z') return letter_key(us, letter, m, state.caps_lock);
  return printable_with(static_cast<char32_t>(us), 0, m);
}

bool is_fullscreen_key(int place, KeyState state) {
  // F11 with a modifier stays a key for the program. Alt-Enter counts whatever Shift and Ctrl do,
  // on either Enter key.
  if (place == kPlaceF11) return !state.shift && !state.ctrl && !state.alt;
  return (place == kPlaceEnter || place == kPlaceKeypadEnter) && state.alt;
}

}  // namespace fw::keys
