// SPDX-License-Identifier: GPL-2.0-or-later
#include "frontend/common/utc_offset.h"

#include <ctime>

namespace fw::vga {

// Asks localtime_r on the first call and again once mono_us has moved 60 seconds on; otherwise
// returns the kept offset.
int UtcOffset::at(int64_t mono_us, int64_t calendar_us) {
  if (!known_ || mono_us - looked_up_us_ >= 60'000'000) {
    const time_t t = static_cast<time_t>(calendar_us / 1'000'000);
    tm local{};
    // A failed lookup counts as UTC.
    offset_s_ = ::localtime_r(&t, &local) ? static_cast<int>(local.tm_gmtoff) : 0;
    looked_up_us_ = mono_us;
    known_ = true;
  }
  return offset_s_;
}

}  // namespace fw::vga
