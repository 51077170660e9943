// SPDX-License-Identifier: GPL-2.0-or-later
#include "frontend/web/dom_keys.h"

#include <array>
#include <utility>

namespace fw::web {
namespace {

// Turns a browser key code such as "KeyC" into a place number, then sorts that place, with the
// modifier state, into one of the KeyUse kinds. Lookup tries this table first and works out the
// regular runs (letters, digits 1 to 9, F1 to F10) by offset from the first place of each run. No
// state is kept between calls.
constexpr std::array<std::pair<std::string_view, int>, 37> kNamed{{
    {"Enter", keys::kPlaceEnter},
    {"Escape", keys::kPlaceEscape},
    {"Backspace", keys::kPlaceBackspace},
    {"Tab", keys::kPlaceTab},
    {"Space", keys::kPlaceSpace},
    {"Minus", keys::kPlaceMinus},
    {"Equal", keys::kPlaceEquals},
    {"BracketLeft", keys::kPlaceLeftBracket},
    {"BracketRight", keys::kPlaceRightBracket},
    {"Backslash", keys::kPlaceBackslash},
    {"Semicolon", keys::kPlaceSemicolon},
    {"Quote", keys::kPlaceApostrophe},
    {"Backquote", keys::kPlaceGrave},
    {"Comma", keys::kPlaceComma},
    {"Period", keys::kPlacePeriod},
    {"Slash", keys::kPlaceSlash},
    {"Insert", keys::kPlaceInsert},
    {"Home", keys::kPlaceHome},
    {"PageUp", keys::kPlacePageUp},
    {"Delete", keys::kPlaceDelete},
    {"End", keys::kPlaceEnd},
    {"PageDown", keys::kPlacePageDown},
    {"ArrowRight", keys::kPlaceRight},
    {"ArrowLeft", keys::kPlaceLeft},
    {"ArrowDown", keys::kPlaceDown},
    {"ArrowUp", keys::kPlaceUp},
    {"NumpadDivide", keys::kPlaceKeypadSlash},
    {"NumpadMultiply", keys::kPlaceKeypadStar},
    {"NumpadSubtract", keys::kPlaceKeypadMinus},
    {"NumpadAdd", keys::kPlaceKeypadPlus},
    {"NumpadEnter", keys::kPlaceKeypadEnter},
    {"NumpadDecimal", keys::kPlaceKeypadPoint},
    {"Numpad0", keys::kPlaceKeypad0},
    {"Digit0", keys::kPlace0},
    {"IntlBackslash", keys::kPlaceNonUsBackslash},
    {"F11", keys::kPlaceF11},
    {"F12", keys::kPlaceF12},
}};

// The number that ends a name of prefix + digits, within first..last.
int numbered(std::string_view code, std::string_view prefix, int first, int last) {
  if (code.size() <= prefix.size() || code.substr(0, prefix.size()) != prefix) return -1;
  // Checking n before each further digit keeps a long number from overflowing: with last 10,
  // "F123" reaches 12 and is refused at the 3.
  int n = 0;
  for (const char c : code.substr(prefix.size())) {
    if (c < '0' || c > '9' || n > last) return -1;
    n = n * 10 + (c - '0');
  }
  return n >= first && n <= last ? n : -1;
}

// Relies on the order of the place constants: letters and digits must lie between kPlaceA and
// kPlace0, punctuation between kPlaceMinus and kPlaceSlash.
bool types_a_character(int place) {
  return (place >= keys::kPlaceA && place <= keys::kPlace0) || place == keys::kPlaceSpace ||
         (place >= keys::kPlaceMinus && place <= keys::kPlaceSlash);
}

}  // namespace

int place_of(std::string_view code) {
  for (const auto& [name, place] : kNamed) {
    if (name == code) return place;
  }
  // The exact length keeps longer names that begin with "Key" out; "KeyC" gives kPlaceA + 2.
  if (code.size() == 4 && code.substr(0, 3) == "Key" && code[3] >= 'A' && code[3] <= 'Z')
    return keys::kPlaceA + (code[3] - 'A');
  // Starts at 1 because zero has its own table entry, outside this offset: "Digit3" gives kPlace1
  // + 2.
  if (const int n = numbered(code, "Digit", 1, 9); n > 0) return keys::kPlace1 + n - 1;
  if (const int n = numbered(code, "Numpad", 1, 9); n > 0) return keys::kPlaceKeypad1 + n - 1;
  if (const int n = numbered(code, "F", 1, 10); n > 0) return keys::kPlaceF1 + n - 1;
  // 0 stands for a code with no known place.
  return 0;
}

KeyUse key_use(int place, keys::KeyState state) {
  // Asked first, so the fullscreen key wins whatever key_at would say of it.
  if (keys::is_fullscreen_key(place, state)) return KeyUse::fullscreen;
  if (!keys::key_at(place, 0, state)) return KeyUse::none;
  // Shift alone does not count here: a shifted letter stays KeyUse::pc, while Ctrl or Alt with it
  // gives pc_and_browser.
  if ((state.ctrl || state.alt) && types_a_character(place)) return KeyUse::pc_and_browser;
  return KeyUse::pc;
}

}  // namespace fw::web
