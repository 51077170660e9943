// SPDX-License-Identifier: GPL-2.0-or-later
// The PC keyboard by the places of its keys.  A key is named by its place
// on the keyboard as USB names it (the HID usage of the keyboard page: A is
// 4, Enter 40, F1 58, ...), which SDL's scan codes and the browser's
// KeyboardEvent.code both are, and turned into the BIOS key word that key
// gives, with Shift, Ctrl, Alt, Caps Lock and Num Lock as the BIOS treats
// them.  Letters follow the keyboard's layout (as a PC with a keyboard
// driver for it); every other key types what it types on the US layout.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/keyboard.h"

namespace fw::keys {

// The places the PC keyboard has (HID usages).
inline constexpr int kPlaceA = 4;
inline constexpr int kPlaceZ = 29;
inline constexpr int kPlace1 = 30;
inline constexpr int kPlace9 = 38;
inline constexpr int kPlace0 = 39;
inline constexpr int kPlaceEnter = 40;
inline constexpr int kPlaceEscape = 41;
inline constexpr int kPlaceBackspace = 42;
inline constexpr int kPlaceTab = 43;
inline constexpr int kPlaceSpace = 44;
inline constexpr int kPlaceMinus = 45;
inline constexpr int kPlaceEquals = 46;
inline constexpr int kPlaceLeftBracket = 47;
inline constexpr int kPlaceRightBracket = 48;
inline constexpr int kPlaceBackslash = 49;
inline constexpr int kPlaceSemicolon = 51;
inline constexpr int kPlaceApostrophe = 52;
inline constexpr int kPlaceGrave = 53;
inline constexpr int kPlaceComma = 54;
inline constexpr int kPlacePeriod = 55;
inline constexpr int kPlaceSlash = 56;
inline constexpr int kPlaceF1 = 58;
inline constexpr int kPlaceF11 = 68;
inline constexpr int kPlaceF12 = 69;
inline constexpr int kPlaceInsert = 73;
inline constexpr int kPlaceHome = 74;
inline constexpr int kPlacePageUp = 75;
inline constexpr int kPlaceDelete = 76;
inline constexpr int kPlaceEnd = 77;
inline constexpr int kPlacePageDown = 78;
inline constexpr int kPlaceRight = 79;
inline constexpr int kPlaceLeft = 80;
inline constexpr int kPlaceDown = 81;
inline constexpr int kPlaceUp = 82;
inline constexpr int kPlaceKeypadSlash = 84;
inline constexpr int kPlaceKeypadStar = 85;
inline constexpr int kPlaceKeypadMinus = 86;
inline constexpr int kPlaceKeypadPlus = 87;
inline constexpr int kPlaceKeypadEnter = 88;
inline constexpr int kPlaceKeypad1 = 89;
inline constexpr int kPlaceKeypad9 = 97;
inline constexpr int kPlaceKeypad0 = 98;
inline constexpr int kPlaceKeypadPoint = 99;
inline constexpr int kPlaceNonUsBackslash =
    100;  // the 102nd key of a European keyboard, beside the left Shift

struct KeyState {
  bool shift = false;
  bool alt = false;
  bool ctrl = false;
  bool caps_lock = false;
  bool num_lock = false;
};

// The key word for a press (or a repeat, the keyboard's typematic) at a
// place; nothing for a modifier alone or a key the PC keyboard has not.
// letter: the layout's letter on the key ('a' to 'z'), or 0 for none.
std::optional<pc::BiosKey> key_at(int place, char letter, KeyState state);

// Alt-Enter and F11 switch the screen to the full screen and back; the
// program never sees them.
bool is_fullscreen_key(int place, KeyState state);

}  // namespace fw::keys
