// SPDX-License-Identifier: GPL-2.0-or-later
// The PC keyboard behind SDL's keys: SDL's scan codes are the keys' places
// on the keyboard, which keys::key_at turns into BIOS key words.
#pragma once

#include <SDL_keyboard.h>

#include <optional>

#include "platform/keyboard.h"

namespace fw::window {

// The key word for a press (or a repeat, the keyboard's typematic); nothing
// for a modifier alone or a key the PC keyboard has not.  letter: SDL's key
// code for the key (the layout's character on it).
std::optional<pc::BiosKey> bios_key(SDL_Scancode scancode, SDL_Keycode letter, uint16_t mods);

// Alt-Enter and F11 switch the window to the full screen and back; the
// program never sees them.
bool is_fullscreen_key(SDL_Scancode scancode, uint16_t mods);

}  // namespace fw::window
