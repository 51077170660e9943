// SPDX-License-Identifier: GPL-2.0-or-later
// The PC speaker: channel 2 of the timer (1193182 Hz) in square-wave mode,
// gated on by sound() and off by nosound().
//
// The speaker keeps the on/off and frequency changes with their times on the
// PC's clock and turns them into samples: the square wave the timer's
// divisor gives, starting high at each tone, each sample the average of the
// wave over its own stretch of time.  So a tone starts and stops between
// samples where it really does, and a beep shorter than one period still
// sounds as the short pulse it is.  A silent speaker gives 0.
//
// set() is called by the PC's thread, render() by an audio thread: the two
// may run at once.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <span>

namespace fw::pc {

class Speaker {
 public:
  static constexpr int64_t kTimerHz = 1'193'182;

  // The timer's divisor for a frequency, as a PC program sets it: the
  // quotient, cut to the timer's 16 bits (0 counts as 65536).
  static uint32_t divisor_for(int freq_hz);
  // What the speaker then plays.
  static double played_hz(uint32_t divisor) { return static_cast<double>(kTimerHz) / divisor; }

  // From at_us on, a tone of freq_hz, or silence for 0.  Times only grow.
  void set(int64_t at_us, int freq_hz);

  // Fills out with samples first_sample, first_sample + 1, ... of a stream
  // of rate_hz samples a second that begins at base_us, at +-amplitude.  A
  // change dated before a sample's time takes effect with that sample.
  // Successive calls continue one another.  (Times are counted from base_us
  // so that a sample's place is exact: the PC's clock, in microseconds since
  // 1970, has no room for fractions.)
  void render(int64_t base_us, int64_t first_sample, int rate_hz, float amplitude, std::span<float> out);

  // Whether nothing sounds from at_us on (and nothing is to come).
  bool silent_from(int64_t at_us) const;
  // When the speaker last fell silent (or INT64_MIN when it never sounded);
  // meaningful while silent.
  int64_t silent_since_us() const;

 private:
  struct Change {
    int64_t at_us;
    int freq_hz;
  };

  // How long the wave is high, in timer counts, from its start to count c.
  double high_counts(double c) const;

  mutable std::mutex mutex_;
  std::deque<Change> changes_;  // not yet rendered
  // The tone being rendered: 0 divisor when silent.  Its start counts from
  // base_us_, the base of the last render.
  uint32_t divisor_ = 0;
  int64_t base_us_ = 0;
  double tone_start_us_ = 0;
  int freq_hz_ = 0;  // the last one set
  int64_t last_set_us_ = INT64_MIN;
};

}  // namespace fw::pc
