// The PC keyboard behind SDL's keys: each key's SDL scan code (its place on
// the keyboard) turned straight into the PC's scan code and the BIOS key
// word that key gives, with Shift, Ctrl, Alt, Caps Lock and Num Lock as the
// BIOS treats them.  Letters follow the keyboard's layout (as a PC with a
// keyboard driver for it); every other key types what it types on the US
// layout.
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
