// SPDX-License-Identifier: GPL-2.0-or-later
// The web page's keys: the browser's KeyboardEvent.code as the key's place,
// the BIOS key word that place gives, and which keys the page keeps from
// the browser.
#include "frontend/web/dom_keys.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

#include "frontend/common/bios_keys.h"

namespace fw::web {
namespace {

using keys::KeyState;

struct Case {
  std::string_view code;
  char letter;
  KeyState state;
  std::optional<pc::BiosKey> key;
};

TEST(DomKeys, EachCodeGivesTheKeyAtItsPlace) {
  const KeyState none{}, shift{.shift = true}, ctrl{.ctrl = true}, num{.num_lock = true};
  const Case cases[] = {
      {"KeyA", 'a', none, pc::BiosKey{'a', 0x1E}},
      {"KeyZ", 'y', shift, pc::BiosKey{'Y', 0x2C}},  // a German layout: the layout's letter
      {"Digit1", 0, none, pc::BiosKey{'1', 0x02}},
      {"Digit0", 0, shift, pc::BiosKey{')', 0x0B}},
      {"Minus", 0, shift, pc::BiosKey{'_', 0x0C}},
      {"Backquote", 0, none, pc::BiosKey{'`', 0x29}},
      {"Quote", 0, shift, pc::BiosKey{'"', 0x28}},
      {"Space", 0, none, pc::BiosKey{' ', 0x39}},
      {"Enter", 0, none, keys::kEnter},
      {"Escape", 0, none, keys::kEsc},
      {"Tab", 0, shift, keys::kShiftTab},
      {"Backspace", 0, none, keys::kBackspace},
      {"F1", 0, none, keys::ext(0x3B)},
      {"F10", 0, none, keys::ext(0x44)},
      {"F12", 0, none, keys::ext(0x86)},
      {"ArrowLeft", 0, none, keys::ext(0x4B)},
      {"ArrowRight", 0, ctrl, keys::ext(0x74)},
      {"PageDown", 0, none, keys::ext(0x51)},
      {"Delete", 0, none, keys::ext(0x53)},
      {"Numpad5", 0, num, pc::BiosKey{'5', 0x4C}},
      {"Numpad5", 0, none, keys::ext(0x4C)},
      {"Numpad0", 0, none, keys::ext(0x52)},
      {"NumpadDecimal", 0, num, keys::kKeypadPoint},
      {"NumpadAdd", 0, none, keys::kKeypadPlus},
      {"NumpadEnter", 0, none, keys::kEnter},
      {"IntlBackslash", 0, none, pc::BiosKey{'\\', 0x56}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const int place = place_of(c.code);
    ASSERT_NE(place, 0);
    EXPECT_EQ(keys::key_at(place, c.letter, c.state), c.key);
  }
  // Keys the PC keyboard has not, and names that only look like codes.
  for (std::string_view code : {"ShiftLeft", "ControlRight", "MetaLeft", "CapsLock", "F13", "F0", "Key",
                                "KeyAA", "Keya", "Digit10", "Numpad10", "AudioVolumeUp", ""}) {
    EXPECT_EQ(place_of(code), 0) << code;
  }
}

// F1, Tab, the arrows and Backspace would be the browser's; Ctrl or Alt
// with a character key stays the browser's too (the game uses none).
TEST(DomKeys, WhatThePageKeepsFromTheBrowser) {
  struct Use {
    std::string_view code;
    KeyState state;
    KeyUse use;
  };
  const Use uses[] = {
      {"F1", {}, KeyUse::pc},
      {"F5", {}, KeyUse::pc},
      {"Tab", {}, KeyUse::pc},
      {"Backspace", {}, KeyUse::pc},
      {"ArrowDown", {}, KeyUse::pc},
      {"ArrowLeft", {.ctrl = true}, KeyUse::pc},
      {"Space", {}, KeyUse::pc},
      {"KeyS", {.shift = true}, KeyUse::pc},
      {"KeyD", {.ctrl = true}, KeyUse::pc_and_browser},
      {"KeyF", {.alt = true}, KeyUse::pc_and_browser},
      {"Equal", {.ctrl = true}, KeyUse::none},  // Ctrl-= is no key of the BIOS
      {"Digit1", {.ctrl = true}, KeyUse::none},
      {"F11", {}, KeyUse::fullscreen},
      {"Enter", {.alt = true}, KeyUse::fullscreen},
      {"F11", {.shift = true}, KeyUse::pc},
      {"ShiftLeft", {.shift = true}, KeyUse::none},
  };
  for (const Use& u : uses) EXPECT_EQ(key_use(place_of(u.code), u.state), u.use) << u.code;
}

}  // namespace
}  // namespace fw::web
