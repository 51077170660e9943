// SPDX-License-Identifier: GPL-2.0-or-later
#include "frontend/window/sdl_keys.h"

#include "frontend/common/key_places.h"

namespace fw::window {
namespace {

// SDL's scan codes are the keys' USB places.
static_assert(SDL_SCANCODE_A == keys::kPlaceA && SDL_SCANCODE_RETURN == keys::kPlaceEnter &&
              SDL_SCANCODE_F1 == keys::kPlaceF1 && SDL_SCANCODE_UP == keys::kPlaceUp &&
              SDL_SCANCODE_KP_DIVIDE == keys::kPlaceKeypadSlash &&
              SDL_SCANCODE_NONUSBACKSLASH == keys::kPlaceNonUsBackslash);

// Passes SDL's key events on to the shared keys code: state() unpacks the modifier bits, and both
// public functions hand them over with the scan code, unchanged because the two numberings agree.
keys::KeyState state(uint16_t mods) {
  return {(mods & KMOD_SHIFT) != 0, (mods & KMOD_ALT) != 0, (mods & KMOD_CTRL) != 0, (mods & KMOD_CAPS) != 0,
          (mods & KMOD_NUM) != 0};
}

}  // namespace

std::optional<pc::BiosKey> bios_key(SDL_Scancode scancode, SDL_Keycode letter, uint16_t mods) {
  // Only a to z counts as a letter; another key code, such as that of a digit, is passed as 0.
  const char l = letter >= 'a' && letter <= 'z' ? static_cast<char>(letter) : 0;
  return keys::key_at(scancode, l, state(mods));
}

bool is_fullscreen_key(SDL_Scancode scancode, uint16_t mods) {
  return keys::is_fullscreen_key(scancode, state(mods));
}

}  // namespace fw::window
