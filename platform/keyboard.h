// SPDX-License-Identifier: GPL-2.0-or-later
// The BIOS keyboard buffer: (character, scan code) pairs, oldest first.
//
// An ordinary key carries its character; an extended key (arrows, F1, ...)
// carries character 0 and its scan code.  Like the BIOS buffer it holds 15
// keys and drops what is typed beyond that.
#pragma once

#include <array>
#include <cstdint>

namespace fw::pc {

struct BiosKey {
  uint8_t ch = 0;
  uint8_t scan = 0;
  bool operator==(const BiosKey&) const = default;
};

class KeyboardBuffer {
 public:
  static constexpr int kCapacity = 15;

  // False when the buffer is full and the key was dropped.
  bool push(BiosKey key);
  bool empty() const { return count_ == 0; }
  int size() const { return count_; }
  BiosKey pop();  // precondition: !empty()
  BiosKey peek(int i) const { return keys_[(head_ + i) % kCapacity]; }  // i < size(), 0 the oldest
  void clear() { head_ = count_ = 0; }

 private:
  std::array<BiosKey, kCapacity> keys_{};
  int head_ = 0;
  int count_ = 0;
};

}  // namespace fw::pc
