// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/speaker.h"

#include <algorithm>
#include <cmath>

namespace fw::pc {

uint32_t Speaker::divisor_for(int freq_hz) {
  if (freq_hz <= 0) return 0;
  const uint32_t quotient = static_cast<uint32_t>(kTimerHz / freq_hz) & 0xFFFF;
  return quotient == 0 ? 65536 : quotient;
}

void Speaker::set(int64_t at_us, int freq_hz) {
  std::lock_guard lock(mutex_);
  at_us = std::max(at_us, last_set_us_);
  changes_.push_back({at_us, freq_hz});
  freq_hz_ = freq_hz;
  last_set_us_ = at_us;
}

bool Speaker::silent_from(int64_t at_us) const {
  std::lock_guard lock(mutex_);
  return freq_hz_ == 0 && at_us >= last_set_us_;
}

int64_t Speaker::silent_since_us() const {
  std::lock_guard lock(mutex_);
  return last_set_us_;
}

// In square-wave mode the output is high for the first half of each period,
// the longer half when the divisor is odd.
double Speaker::high_counts(double c) const {
  const double d = divisor_;
  const double high = std::ceil(d / 2);
  const double periods = std::floor(c / d);
  return periods * high + std::min(c - periods * d, high);
}

void Speaker::render(int64_t base_us, int64_t first_sample, int rate_hz, float amplitude,
                     std::span<float> out) {
  std::lock_guard lock(mutex_);
  constexpr double kCountsPerUs = static_cast<double>(kTimerHz) / 1e6;
  tone_start_us_ += static_cast<double>(base_us_ - base_us);
  base_us_ = base_us;
  const auto since_base = [base_us](int64_t at_us) { return static_cast<double>(at_us - base_us); };
  const double step_us = 1e6 / rate_hz;
  for (size_t i = 0; i < out.size(); ++i) {
    // From the base each time: summed steps would drift off the sample grid.
    const double t = static_cast<double>(first_sample + static_cast<int64_t>(i)) * step_us;
    const double end = static_cast<double>(first_sample + static_cast<int64_t>(i) + 1) * step_us;
    double level_us = 0;  // time high minus time low within the sample
    for (double a = t; a < end;) {
      // Changes due by now; a late one takes effect now.
      while (!changes_.empty() && since_base(changes_.front().at_us) <= a) {
        const Change c = changes_.front();
        changes_.pop_front();
        // Programming the timer restarts the wave, high.
        divisor_ = divisor_for(c.freq_hz);
        tone_start_us_ = std::max(since_base(c.at_us), a);
      }
      double b = end;
      if (!changes_.empty()) b = std::min(b, since_base(changes_.front().at_us));
      if (divisor_ != 0) {
        const double ca = (a - tone_start_us_) * kCountsPerUs;
        const double cb = (b - tone_start_us_) * kCountsPerUs;
        const double high = high_counts(cb) - high_counts(ca);
        level_us += (2 * high - (cb - ca)) / kCountsPerUs;
      }
      a = b;
    }
    out[i] = static_cast<float>(amplitude * level_us / step_us);
  }
}

}  // namespace fw::pc
