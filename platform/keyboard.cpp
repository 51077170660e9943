// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/keyboard.h"

#include <cassert>

namespace fw::pc {

// A full ring refuses the new key and keeps the older ones.
bool KeyboardBuffer::push(BiosKey key) {
  if (count_ == kCapacity) return false;
  // The free slot is count_ places past the oldest key, wrapping round.
  keys_[(head_ + count_) % kCapacity] = key;
  ++count_;
  return true;
}

BiosKey KeyboardBuffer::pop() {
  // The caller must ensure a key is waiting.
  assert(count_ > 0);
  BiosKey key = keys_[head_];
  head_ = (head_ + 1) % kCapacity;
  --count_;
  return key;
}

}  // namespace fw::pc
