// SPDX-License-Identifier: GPL-2.0-or-later
// Every byte string as what a terminal sends, decoded three ways: all in one
// read, one byte a read at the same moment (the same keys: how reads split
// the bytes changes nothing), and one byte a read with gaps between them
// taken from the input (around the Esc time-out, the late tail of a slow
// link, far apart).  Every key is a word the BIOS can report; what is held
// back is settled by its deadline; and whenever nothing is held back, a
// plain key typed next comes out as itself, alone.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "frontend/terminal/key_decoder.h"
#include "fuzz/fuzz_check.h"

namespace {

using fw::fuzz::require;
using fw::pc::BiosKey;
using fw::term::KeyDecoder;
using Keys = std::vector<BiosKey>;

// The scan codes that the BIOS of an enhanced keyboard reports with
// character 0.
bool extended_scan(uint8_t s) {
  return s == 0x01 || s == 0x03 || s == 0x0E || s == 0x0F || (s >= 0x10 && s <= 0x1C) ||
         (s >= 0x1E && s <= 0x29) || (s >= 0x2B && s <= 0x35) || s == 0x37 || (s >= 0x3B && s <= 0x44) ||
         (s >= 0x47 && s <= 0x99) || s == 0x9B || s == 0x9D || (s >= 0x9F && s <= 0xA6);
}

// A character comes with the scan code of a key of the keyboard, or with 0
// (a character typed as its number on the keypad with Alt).
bool valid_key(BiosKey k) { return k.ch != 0 ? k.scan <= 0x58 : extended_scan(k.scan); }

void require_valid(const Keys& keys, size_t from) {
  for (size_t i = from; i < keys.size(); ++i) require(valid_key(keys[i]), "a key is no BIOS key word");
}

void require_bounded_reports(const KeyDecoder& d) {
  const auto& r = d.reports();
  require(r.version.size() <= 128 && r.sgr_states.size() <= 4, "the terminal's answers pile up");
  for (const auto& c : r.colours) require(c.size() <= 32, "a colour answer is kept whole however long");
}

// Plain keys that follow a sequence; several of them end a CSI sequence,
// so a decoder that is still inside one would eat them.  '[' and 'O' are
// left out: right after an Esc they may be the late tail of its sequence.
constexpr std::string_view kProbes = "xA~5 u";

// A decoder that holds nothing back takes the next plain key as that key.
void require_takes_plain_key(const KeyDecoder& d, int64_t now_us, size_t n) {
  if (d.deadline_us() != fw::pc::kNoDeadline) return;
  KeyDecoder copy = d;
  Keys keys;
  const char probe = kProbes[n % kProbes.size()];
  copy.feed(std::string_view(&probe, 1), now_us, keys);
  require(keys.size() == 1 && keys[0].ch == static_cast<uint8_t>(probe),
          "a plain key after a finished sequence was swallowed or changed");
}

// Settles what is held back at its deadline, as the terminal host does when
// its poll runs out.
void settle(KeyDecoder& d, int64_t& now_us, Keys& keys) {
  if (d.deadline_us() == fw::pc::kNoDeadline) return;
  now_us = d.deadline_us();
  d.expire(now_us, keys);
  require(d.deadline_us() == fw::pc::kNoDeadline, "bytes are held back past their deadline");
}

// The gap before the next byte: up to twice the Esc time-out in steps of
// 0.5 ms (25 ms exactly among them), up to past the late tail of a slow
// link in steps of 12.5 ms (200 ms and 1 s exactly), or seconds.
int64_t gap_us(uint8_t g) {
  if (g < 100) return g * int64_t{500};
  if (g < 200) return (g - 100) * int64_t{12'500};
  return (g - 200) * int64_t{1'000'000};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr int64_t kStartUs = 1'000'000;
  // The gaps of the third way come from the back of the input, the first
  // of them the terminal's kind and the host's way of waking.
  FuzzedDataProvider provider(data, size);
  const auto flags = provider.ConsumeIntegral<uint8_t>();
  const bool kitty = (flags & 1) != 0;
  const bool remote = (flags & 2) != 0;
  const bool answers_due = (flags & 8) != 0;
  auto make = [&] {
    KeyDecoder d;
    d.set_kitty_protocol(kitty);
    d.set_remote_link(remote);
    d.set_answers_due(answers_due);
    return d;
  };

  // All in one read.
  KeyDecoder whole = make();
  Keys whole_keys;
  int64_t now_us = kStartUs;
  whole.feed(data, size, now_us, whole_keys);
  require_valid(whole_keys, 0);
  require_takes_plain_key(whole, now_us, 0);
  settle(whole, now_us, whole_keys);
  require_valid(whole_keys, 0);
  require_takes_plain_key(whole, now_us, 1);
  require_bounded_reports(whole);

  // One byte a read, at the same moment.
  KeyDecoder split = make();
  Keys split_keys;
  now_us = kStartUs;
  for (size_t i = 0; i < size; ++i) split.feed(data + i, 1, now_us, split_keys);
  settle(split, now_us, split_keys);
  require(split_keys == whole_keys, "the keys depend on how the reads split the bytes");

  // One byte a read, with gaps: the bytes from the front, each gap from the
  // back.  A host that wakes at a deadline settles what is held back before
  // the next byte comes; a late one finds the byte there already.
  const bool wakes_late = (flags & 4) != 0;
  KeyDecoder timed = make();
  Keys timed_keys;
  now_us = kStartUs;
  for (size_t n = 0; provider.remaining_bytes() > 0; ++n) {
    const int64_t arrives_us = now_us + gap_us(provider.ConsumeIntegral<uint8_t>());
    if (!wakes_late && timed.deadline_us() <= arrives_us) {
      const size_t before = timed_keys.size();
      settle(timed, now_us, timed_keys);
      require_valid(timed_keys, before);
      require_takes_plain_key(timed, now_us, n);
    }
    now_us = arrives_us;
    const std::vector<uint8_t> byte = provider.ConsumeBytes<uint8_t>(1);
    const size_t before = timed_keys.size();
    timed.feed(byte.data(), byte.size(), now_us, timed_keys);
    require_valid(timed_keys, before);
    require_takes_plain_key(timed, now_us, n);
  }
  settle(timed, now_us, timed_keys);
  require_valid(timed_keys, 0);
  require_bounded_reports(timed);
  return 0;
}
