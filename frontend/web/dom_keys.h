// SPDX-License-Identifier: GPL-2.0-or-later
// The browser's keys as the PC keyboard's: KeyboardEvent.code names the
// place of a key on the keyboard ("KeyA", "ArrowLeft", "Numpad5"), which
// keys::key_at turns into the BIOS key word, as the window does with SDL's
// scan codes.
//
// What the page does with a key follows from it: a PC key is kept from the
// browser (F1 would open the browser's help, Tab move the focus, the arrows
// scroll), except Ctrl or Alt with a key that types a character, which the
// browser keeps as its own commands (the game uses none of them); the PC gets
// it all the same.
#pragma once

#include <string_view>

#include "frontend/common/key_places.h"

namespace fw::web {

// The place of the key KeyboardEvent.code names; 0 for one the PC keyboard
// has not (modifiers, the Windows keys, media keys).
int place_of(std::string_view code);

enum class KeyUse {
  none,            // not the PC's: left to the browser
  pc,              // the PC's alone
  pc_and_browser,  // the PC's, and the browser's default too
  fullscreen,      // switches the page's screen to the full screen and back
};
KeyUse key_use(int place, keys::KeyState state);

}  // namespace fw::web
