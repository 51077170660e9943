// SPDX-License-Identifier: GPL-2.0-or-later
// How long an audio device stays open after the speaker fell silent: an
// open device costs its audio thread's wake-ups even when it plays silence.
#pragma once

#include <cstdint>

#include "platform/host.h"

namespace fw::audio {

constexpr int64_t kLingerUs = 1'000'000;

// When a device that plays a speaker silent since silent_since_us is to
// close; kNoDeadline while nothing plays or the speaker sounds.
constexpr int64_t close_time(bool playing, bool silent, int64_t silent_since_us) {
  return playing && silent ? silent_since_us + kLingerUs : pc::kNoDeadline;
}

}  // namespace fw::audio
