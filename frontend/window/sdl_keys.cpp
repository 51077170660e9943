#include "frontend/window/sdl_keys.h"

#include <array>
#include <utility>

#include "frontend/common/bios_keys.h"

namespace fw::window {
namespace {

using keys::ExtKey;
using keys::Mods;

// The unshifted US character of each key that types one.
constexpr std::array<std::pair<SDL_Scancode, char>, 12> kPunctuation{{
    {SDL_SCANCODE_MINUS, '-'},
    {SDL_SCANCODE_EQUALS, '='},
    {SDL_SCANCODE_LEFTBRACKET, '['},
    {SDL_SCANCODE_RIGHTBRACKET, ']'},
    {SDL_SCANCODE_BACKSLASH, '\\'},
    {SDL_SCANCODE_SEMICOLON, ';'},
    {SDL_SCANCODE_APOSTROPHE, '\''},
    {SDL_SCANCODE_GRAVE, '`'},
    {SDL_SCANCODE_COMMA, ','},
    {SDL_SCANCODE_PERIOD, '.'},
    {SDL_SCANCODE_SLASH, '/'},
    {SDL_SCANCODE_SPACE, ' '},
}};

constexpr std::array<std::pair<SDL_Scancode, ExtKey>, 10> kExtended{{
    {SDL_SCANCODE_UP, keys::kUp},
    {SDL_SCANCODE_DOWN, keys::kDown},
    {SDL_SCANCODE_LEFT, keys::kLeft},
    {SDL_SCANCODE_RIGHT, keys::kRight},
    {SDL_SCANCODE_HOME, keys::kHome},
    {SDL_SCANCODE_END, keys::kEnd},
    {SDL_SCANCODE_PAGEUP, keys::kPgUp},
    {SDL_SCANCODE_PAGEDOWN, keys::kPgDn},
    {SDL_SCANCODE_INSERT, keys::kIns},
    {SDL_SCANCODE_DELETE, keys::kDel},
}};

char us_character(SDL_Scancode sc) {
  if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) return static_cast<char>('a' + (sc - SDL_SCANCODE_A));
  if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9) return static_cast<char>('1' + (sc - SDL_SCANCODE_1));
  if (sc == SDL_SCANCODE_0) return '0';
  for (const auto& [code, c] : kPunctuation) {
    if (code == sc) return c;
  }
  return 0;
}

// A letter key: the BIOS word of the US key at its place, with the layout's
// letter; Caps Lock turns Shift round for letters only.
std::optional<pc::BiosKey> letter_key(char us, SDL_Keycode letter, Mods m, bool caps) {
  const bool upper = m.shift != caps;
  auto key = keys::printable_with(static_cast<char32_t>(us), 0, Mods{upper, m.alt, m.ctrl});
  if (!key || key->ch == 0 || letter < 'a' || letter > 'z') return key;
  const auto l = static_cast<uint8_t>(letter);
  key->ch = m.ctrl ? static_cast<uint8_t>(l - 'a' + 1) : upper ? static_cast<uint8_t>(l - 'a' + 'A') : l;
  return key;
}

std::optional<pc::BiosKey> keypad_key(SDL_Scancode sc, Mods m, bool num_lock) {
  int digit = -1;
  if (sc >= SDL_SCANCODE_KP_1 && sc <= SDL_SCANCODE_KP_9) digit = 1 + (sc - SDL_SCANCODE_KP_1);
  if (sc == SDL_SCANCODE_KP_0) digit = 0;
  // Shift turns Num Lock round on the keypad, as the BIOS does.
  const bool digits = num_lock != m.shift;
  if (digit >= 0) {
    if (digits) return m.alt || m.ctrl ? std::nullopt : std::optional(keys::kKeypadDigits[digit]);
    return keys::extended(keys::kKeypadNav[digit], Mods{false, m.alt, m.ctrl});
  }
  switch (sc) {
    case SDL_SCANCODE_KP_PERIOD:
      if (digits) return m.alt || m.ctrl ? std::nullopt : std::optional(keys::kKeypadPoint);
      return keys::extended(keys::kDel, Mods{false, m.alt, m.ctrl});
    case SDL_SCANCODE_KP_DIVIDE: return keys::kKeypadSlash;
    case SDL_SCANCODE_KP_MULTIPLY: return keys::kKeypadStar;
    case SDL_SCANCODE_KP_MINUS: return keys::kKeypadMinus;
    case SDL_SCANCODE_KP_PLUS: return keys::kKeypadPlus;
    case SDL_SCANCODE_KP_ENTER: return keys::control_key(13, m);
    default: return std::nullopt;
  }
}

}  // namespace

std::optional<pc::BiosKey> bios_key(SDL_Scancode scancode, SDL_Keycode letter, uint16_t mods) {
  const Mods m{(mods & KMOD_SHIFT) != 0, (mods & KMOD_ALT) != 0, (mods & KMOD_CTRL) != 0};
  switch (scancode) {
    case SDL_SCANCODE_ESCAPE: return keys::control_key(27, m);
    case SDL_SCANCODE_RETURN: return keys::control_key(13, m);
    case SDL_SCANCODE_TAB: return keys::control_key(9, m);
    case SDL_SCANCODE_BACKSPACE: return keys::control_key(8, m);
    // The 102nd key of a European keyboard, beside the left Shift.
    case SDL_SCANCODE_NONUSBACKSLASH:
      return m.alt || m.ctrl ? std::nullopt
                             : std::optional(pc::BiosKey{m.shift ? uint8_t{'|'} : uint8_t{'\\'}, 0x56});
    default: break;
  }
  if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F12)
    return keys::extended(keys::fkey(1 + (scancode - SDL_SCANCODE_F1)), m);
  for (const auto& [code, key] : kExtended) {
    if (code == scancode) return keys::extended(key, m);
  }
  if (scancode >= SDL_SCANCODE_KP_DIVIDE && scancode <= SDL_SCANCODE_KP_PERIOD)
    return keypad_key(scancode, m, (mods & KMOD_NUM) != 0);
  const char us = us_character(scancode);
  if (us == 0) return std::nullopt;
  if (us >= 'a' && us <= 'z') return letter_key(us, letter, m, (mods & KMOD_CAPS) != 0);
  return keys::printable_with(static_cast<char32_t>(us), 0, m);
}

bool is_fullscreen_key(SDL_Scancode scancode, uint16_t mods) {
  if (scancode == SDL_SCANCODE_F11) return (mods & (KMOD_SHIFT | KMOD_CTRL | KMOD_ALT)) == 0;
  return (scancode == SDL_SCANCODE_RETURN || scancode == SDL_SCANCODE_KP_ENTER) && (mods & KMOD_ALT) != 0;
}

}  // namespace fw::window
