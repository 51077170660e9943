// SPDX-License-Identifier: GPL-2.0-or-later
// The keys of the PC's keyboard as the BIOS reports them, for every front
// end: the scan code of each key of the US layout, what Shift, Ctrl and Alt
// make of a key, the extended keys with their scan codes under each
// modifier, and the keypad.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/keyboard.h"

namespace fw::keys {

using pc::BiosKey;

constexpr BiosKey ext(uint8_t scan) { return BiosKey{0, scan}; }

inline constexpr BiosKey kEsc{27, 0x01};
inline constexpr BiosKey kEnter{13, 0x1C};
inline constexpr BiosKey kTab{9, 0x0F};
inline constexpr BiosKey kBackspace{8, 0x0E};
inline constexpr BiosKey kShiftTab = ext(0x0F);

// Scan code of the US-layout key that types each ASCII character (shifted
// or not); control codes carry the scan code of their letter.
constexpr std::array<uint8_t, 128> make_scan_table() {
  std::array<uint8_t, 128> t{};
  auto row = [&t](const char* keys, uint8_t first) {
    for (uint8_t i = 0; keys[i] != '\0'; ++i)
      t[static_cast<uint8_t>(keys[i])] = static_cast<uint8_t>(first + i);
  };
  row("1234567890-=", 0x02);
  row("!@#$%^&*()_+", 0x02);
  row("qwertyuiop[]", 0x10);
  row("QWERTYUIOP{}", 0x10);
  row("asdfghjkl;'`", 0x1E);
  row("ASDFGHJKL:\"~", 0x1E);
  row("zxcvbnm,./", 0x2C);
  row("ZXCVBNM<>?", 0x2C);
  t['\\'] = t['|'] = 0x2B;
  t[' '] = 0x39;
  for (uint8_t c = 1; c <= 26; ++c) t[c] = t['a' + c - 1];
  t[27] = 0x1A;  // Ctrl-[
  t[28] = 0x2B;  // Ctrl-backslash
  t[29] = 0x1B;  // Ctrl-]
  t[30] = 0x07;  // Ctrl-^
  t[31] = 0x0C;  // Ctrl-_
  return t;
}
inline constexpr std::array<uint8_t, 128> kScan = make_scan_table();

constexpr BiosKey ordinary(char32_t c) { return BiosKey{static_cast<uint8_t>(c), kScan[c & 0x7F]}; }

// What Shift makes of an unshifted US key.
constexpr char32_t us_shifted(char32_t c) {
  if (c >= 'a' && c <= 'z') return c - 'a' + 'A';
  constexpr std::string_view plain = "1234567890-=[]\\;',./`";
  constexpr std::string_view shift = "!@#$%^&*()_+{}|:\"<>?~";
  const size_t i = plain.find(static_cast<char>(c));
  return i == std::string_view::npos ? c : static_cast<char32_t>(shift[i]);
}

struct Mods {
  bool shift = false;
  bool alt = false;
  bool ctrl = false;
};

// A key the BIOS reports as an extended key, and its scan code with each
// modifier (0 where the BIOS reports nothing).
struct ExtKey {
  uint8_t plain, shift, ctrl, alt;
};

inline constexpr ExtKey kUp{0x48, 0x48, 0x8D, 0x98};
inline constexpr ExtKey kDown{0x50, 0x50, 0x91, 0xA0};
inline constexpr ExtKey kLeft{0x4B, 0x4B, 0x73, 0x9B};
inline constexpr ExtKey kRight{0x4D, 0x4D, 0x74, 0x9D};
inline constexpr ExtKey kHome{0x47, 0x47, 0x77, 0x97};
inline constexpr ExtKey kEnd{0x4F, 0x4F, 0x75, 0x9F};
inline constexpr ExtKey kPgUp{0x49, 0x49, 0x84, 0x99};
inline constexpr ExtKey kPgDn{0x51, 0x51, 0x76, 0xA1};
inline constexpr ExtKey kIns{0x52, 0x52, 0x92, 0xA2};
inline constexpr ExtKey kDel{0x53, 0x53, 0x93, 0xA3};
inline constexpr ExtKey kCentre{0x4C, 0x4C, 0x8F, 0};

constexpr ExtKey fkey(int n) {  // n = 1..12
  if (n <= 10) {
    const auto i = static_cast<uint8_t>(n - 1);
    return ExtKey{static_cast<uint8_t>(0x3B + i), static_cast<uint8_t>(0x54 + i),
                  static_cast<uint8_t>(0x5E + i), static_cast<uint8_t>(0x68 + i)};
  }
  return n == 11 ? ExtKey{0x85, 0x87, 0x89, 0x8B} : ExtKey{0x86, 0x88, 0x8A, 0x8C};
}

// The keypad: digits 0-9 and the point with Num Lock on, and the extended
// key each digit is with it off.
inline constexpr std::array<BiosKey, 10> kKeypadDigits{{
    {'0', 0x52},
    {'1', 0x4F},
    {'2', 0x50},
    {'3', 0x51},
    {'4', 0x4B},
    {'5', 0x4C},
    {'6', 0x4D},
    {'7', 0x47},
    {'8', 0x48},
    {'9', 0x49},
}};
inline constexpr std::array<ExtKey, 10> kKeypadNav{
    {kIns, kEnd, kDown, kPgDn, kLeft, kCentre, kRight, kHome, kUp, kPgUp}};
inline constexpr BiosKey kKeypadPoint{'.', 0x53};
inline constexpr BiosKey kKeypadSlash{'/', 0x35};
inline constexpr BiosKey kKeypadStar{'*', 0x37};
inline constexpr BiosKey kKeypadMinus{'-', 0x4A};
inline constexpr BiosKey kKeypadPlus{'+', 0x4E};

// An extended key under modifiers; the BIOS looks at Alt first, then Ctrl,
// then Shift.  Nothing where the BIOS reports nothing.
constexpr std::optional<BiosKey> extended(const ExtKey& k, Mods m) {
  const uint8_t scan = m.alt ? k.alt : m.ctrl ? k.ctrl : m.shift ? k.shift : k.plain;
  if (scan == 0) return std::nullopt;
  return ext(scan);
}

// Esc, Enter, Tab or Backspace (by its control code: 27, 13, 9, 8) with
// modifiers, as the BIOS reports it.
constexpr BiosKey control_key(char32_t code, Mods m) {
  switch (code) {
    case 27: return m.alt ? ext(0x01) : kEsc;
    case 13: return m.alt ? ext(0x1C) : m.ctrl ? BiosKey{10, 0x1C} : kEnter;
    case 9: return m.alt ? ext(0xA5) : m.ctrl ? ext(0x94) : m.shift ? kShiftTab : kTab;
    default: return m.alt ? ext(0x0E) : m.ctrl ? BiosKey{127, 0x0E} : kBackspace;
  }
}

// A printable key (its unshifted US character) with modifiers, as the BIOS
// reports it.  shifted is what Shift makes of it on the keyboard in use, or
// 0 for the US layout's.
std::optional<BiosKey> printable_with(char32_t c, char32_t shifted, Mods m);

// Hands the keys a front end took over to the PC's buffer (a full buffer
// drops keys, as the BIOS did) as a typist's would arrive.  Keys that came
// together (one read of a terminal, one round of events) arrive one by one:
// the first at once, each next one only at a wait that sleeps, when the
// program has taken the one before or waits again.  So a program that
// discards typed-ahead keys before it reads one takes every key of a paste,
// and still discards what was typed while it was busy.
class KeyPace {
 public:
  // Whether a key was handed over; sleeps: the PC waits for a key or a time
  // to come, rather than only looking at what is there.
  bool hand_over(std::vector<BiosKey>& taken, pc::KeyboardBuffer& kb, bool sleeps);

 private:
  bool rest_of_batch_ = false;
};

}  // namespace fw::keys
