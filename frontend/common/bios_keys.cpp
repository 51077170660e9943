// SPDX-License-Identifier: GPL-2.0-or-later
#include "frontend/common/bios_keys.h"

namespace fw::keys {

std::optional<BiosKey> printable_with(char32_t c, char32_t shifted, Mods m) {
  if (m.alt) {
    if (c == ' ') return ordinary(' ');
    // The BIOS reports Alt with a key whatever Shift makes of it (Alt-! is
    // Alt-1), and the keys of the digit row with codes of their own.
    const uint8_t scan = kScan[c & 0x7F];
    if (scan == 0) return std::nullopt;
    if (scan >= 0x02 && scan <= 0x0D) return ext(static_cast<uint8_t>(scan + 0x76));
    return ext(scan);
  }
  if (m.ctrl) {
    if (c >= 'a' && c <= 'z') c = c - 'a' + 'A';
    if (c >= '@' && c <= '_') {
      if (c == '@') return ext(0x03);  // Ctrl-@ is the one control key with no character
      return ordinary(c - '@');
    }
    switch (c) {
      case '2': return ext(0x03);
      case '6': return ordinary(30);
      case '-': return ordinary(31);
      case ' ': return ordinary(' ');
      default: return std::nullopt;
    }
  }
  if (m.shift) return ordinary(shifted != 0 ? shifted : us_shifted(c));
  return ordinary(c);
}

bool KeyPace::hand_over(std::vector<BiosKey>& taken, pc::KeyboardBuffer& kb, bool sleeps) {
  if (taken.empty()) {
    rest_of_batch_ = false;
    return false;
  }
  if (rest_of_batch_ && !sleeps) return false;
  kb.push(taken.front());
  taken.erase(taken.begin());
  rest_of_batch_ = !taken.empty();
  return true;
}

}  // namespace fw::keys
