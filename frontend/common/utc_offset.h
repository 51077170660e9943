// SPDX-License-Identifier: GPL-2.0-or-later
// Local time minus UTC for a front end's clock.  The game reads the clock
// on every pass of its loop; the offset changes only at a daylight-saving
// switch, so it is looked up again once a minute at most.
#pragma once

#include <cstdint>

namespace fw::vga {

class UtcOffset {
 public:
  // The offset in seconds at calendar_us (microseconds since 1970, UTC),
  // mono_us being the monotonic clock then.
  int at(int64_t mono_us, int64_t calendar_us);

 private:
  bool known_ = false;
  int offset_s_ = 0;
  int64_t looked_up_us_ = 0;
};

}  // namespace fw::vga
