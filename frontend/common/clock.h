// SPDX-License-Identifier: GPL-2.0-or-later
// A POSIX clock in microseconds, for the front ends and the audio.
// Async-signal-safe: clock_gettime() only.
#pragma once

#include <time.h>

#include <cstdint>

namespace fw {

inline int64_t clock_us(clockid_t clock) {
  timespec ts{};
  ::clock_gettime(clock, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1'000'000 + ts.tv_nsec / 1000;
}

}  // namespace fw
