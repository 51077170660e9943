// SPDX-License-Identifier: GPL-2.0-or-later
// The speaker model: the timer's divisor, tones to the sample, short beeps,
// beeps back to back, silence.
#include "platform/speaker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

namespace fw::pc {
namespace {

constexpr int kRate = 48'000;
constexpr double kStepUs = 1e6 / kRate;

// Samples from base_us on, in pieces as an audio thread asks for them when
// chunk is given.
std::vector<float> render(Speaker& s, int64_t base_us, int samples, int chunk = 0) {
  std::vector<float> out(static_cast<size_t>(samples));
  const int piece = chunk > 0 ? chunk : samples;
  for (int at = 0; at < samples; at += piece) {
    const int n = std::min(piece, samples - at);
    s.render(base_us, at, kRate, 1.0f, std::span<float>(out.data() + at, static_cast<size_t>(n)));
  }
  return out;
}

// The samples with sound in them, first and last, and where the sound
// starts to a fraction of a sample: a tone starts high, so the first sample
// holds +1 for the part of its time after the start.
struct Extent {
  long first = -1;
  long last = -1;
  double start_us = -1;
};
Extent extent(const std::vector<float>& s) {
  Extent e;
  const auto quiet = [](float v) { return std::fabs(v) < 1e-6f; };
  size_t first = 0;
  while (first < s.size() && quiet(s[first])) ++first;
  if (first == s.size()) return e;
  size_t last = s.size() - 1;
  while (quiet(s[last])) --last;
  e.first = static_cast<long>(first);
  e.last = static_cast<long>(last);
  e.start_us = (static_cast<double>(first) + 1 - s[first]) * kStepUs;
  return e;
}

// The sample that holds a moment (the last one that begins before it).
long sample_of(double us) { return static_cast<long>(std::ceil(us / kStepUs)) - 1; }

// The falling edges of the wave, to a fraction of a sample: a sample with
// the edge in it holds +1 for x of its time and -1 for the rest.
std::vector<double> falls_us(const std::vector<float>& s) {
  std::vector<double> falls;
  for (size_t i = 1; i + 1 < s.size(); ++i) {
    if (s[i - 1] > 0.999f && s[i + 1] < -0.999f)
      falls.push_back((static_cast<double>(i) + (s[i] + 1) / 2) * kStepUs);
    if (s[i - 1] > 0.999f && s[i] < -0.999f) falls.push_back(static_cast<double>(i) * kStepUs);
  }
  return falls;
}

TEST(Speaker, TheTimerDivisorAsAPcProgramSetsIt) {
  const struct {
    int hz;
    uint32_t divisor;
    double played_hz;
  } cases[] = {
      {100, 11931, 100.007}, {200, 5965, 200.031},    {400, 2982, 400.128}, {1200, 994, 1200.384},
      {4000, 298, 4003.966}, {1193182, 1, 1193182.0}, {18, 751, 1588.791},  // the quotient 66287 does not fit
                                                                            // the timer's 16 bits
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Speaker::divisor_for(c.hz), c.divisor) << c.hz;
    EXPECT_NEAR(Speaker::played_hz(c.divisor), c.played_hz, 0.001) << c.hz;
  }
  EXPECT_EQ(Speaker::divisor_for(0), 0u);
}

// A tone lasts exactly as long as it was on, to a fraction of a sample,
// whether it starts on a sample or between two, and in whatever pieces the
// audio thread asks for the samples.
TEST(Speaker, AToneStartsAndStopsWhereItDoesToTheSample) {
  const struct {
    double start_us;
    double length_us;
    int hz;
    int chunk;
  } cases[] = {
      {1000, 10'000, 1000, 0},  {1010, 10'000, 1000, 0},  {1003.5, 400'000, 200, 256},
      {1000, 600'000, 100, 97}, {2000.7, 3'000, 4000, 0}, {1000, 2'000, 400, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.hz << " Hz for " << c.length_us << " us from " << c.start_us);
    Speaker s;
    s.set(static_cast<int64_t>(c.start_us), c.hz);
    s.set(static_cast<int64_t>(c.start_us + c.length_us), 0);
    const double start = std::floor(c.start_us);
    const auto samples = render(s, 0, static_cast<int>((start + c.length_us) / kStepUs) + 200, c.chunk);
    const Extent e = extent(samples);
    EXPECT_NEAR(e.start_us, start, 0.01);
    EXPECT_EQ(e.first, sample_of(start + 0.5));
    EXPECT_EQ(e.last, sample_of(std::floor(start + c.length_us)));
    // The pitch: falling edges a whole period apart, the first half a period in.
    const double period_us = 1e6 / Speaker::played_hz(Speaker::divisor_for(c.hz));
    const auto falls = falls_us(samples);
    if (period_us / 2 < c.length_us) {
      ASSERT_FALSE(falls.empty());
      EXPECT_NEAR(falls.front() - start,
                  std::ceil(Speaker::divisor_for(c.hz) / 2.0) * 1e6 / Speaker::kTimerHz, 0.05);
    }
    for (size_t i = 1; i < falls.size(); ++i) EXPECT_NEAR(falls[i] - falls[i - 1], period_us, 0.05) << i;
  }
}

// The row beep: 2 ms at 400 Hz, less than a period.  It sounds as what it
// is: high for half a period, then low until it ends.
TEST(Speaker, ABeepShorterThanAPeriodIsTheShortPulseItIs) {
  Speaker s;
  s.set(1000, 400);
  s.set(3000, 0);
  const auto samples = render(s, 0, 200);
  const double high_us = std::ceil(2982 / 2.0) * 1e6 / Speaker::kTimerHz;  // 1249.6
  double level_us = 0;
  for (float v : samples) level_us += v * kStepUs;
  EXPECT_NEAR(level_us, high_us - (2000 - high_us), 0.01);
  EXPECT_EQ(samples[48], 1.0f);    // 1000 us: the start, high
  EXPECT_EQ(samples[106], 1.0f);   // 2208 us: still the high half
  EXPECT_EQ(samples[109], -1.0f);  // 2271 us: low
  EXPECT_EQ(samples[143], -1.0f);
  EXPECT_EQ(samples[144], 0.0f);  // 3000 us: silence
}

// The level sweep and the row beeps: one beep after another with no time
// between.  Each starts high again, as sound() restarts the timer.
TEST(Speaker, BeepsBackToBackEachStartHigh) {
  Speaker s;
  int64_t t = 1000;
  std::vector<int64_t> starts;
  for (int f = 4000; f >= 1200; f -= 200) {
    starts.push_back(t);
    s.set(t, f);
    t += 3000;
    s.set(t, 0);
  }
  const auto samples = render(s, 0, static_cast<int>(static_cast<double>(t) / kStepUs) + 100, 256);
  for (size_t i = 0; i < starts.size(); ++i) {
    const auto at = static_cast<size_t>(static_cast<double>(starts[i]) / kStepUs);
    EXPECT_EQ(samples[at], 1.0f) << "beep " << i;
    EXPECT_EQ(samples[at + 1], 1.0f) << "beep " << i;
  }
  EXPECT_EQ(extent(samples).last, sample_of(static_cast<double>(t)));
}

TEST(Speaker, SilentWhenOff) {
  Speaker none;
  const auto quiet = render(none, 0, 4800);
  EXPECT_TRUE(std::all_of(quiet.begin(), quiet.end(), [](float v) { return v == 0; }));
  EXPECT_TRUE(none.silent_from(0));

  Speaker off;
  off.set(1000, 0);
  const auto still_quiet = render(off, 0, 4800);
  EXPECT_TRUE(std::all_of(still_quiet.begin(), still_quiet.end(), [](float v) { return v == 0; }));

  Speaker on;
  on.set(1000, 440);
  EXPECT_FALSE(on.silent_from(5000));
  on.set(2000, 0);
  EXPECT_TRUE(on.silent_from(2000));
  EXPECT_EQ(on.silent_since_us(), 2000);
}

// A change the audio thread learns of only after it rendered past its time
// (a late thread, a slow device) takes effect at once: nothing is lost.
TEST(Speaker, ALateChangeSoundsAtOnce) {
  Speaker s;
  std::vector<float> before(480);
  s.render(0, 0, kRate, 1.0f, before);  // 0 to 10 ms: silence
  s.set(5000, 1000);                    // dated 5 ms
  std::vector<float> after(480);
  s.render(0, 480, kRate, 1.0f, after);
  EXPECT_EQ(after[0], 1.0f);
}

// The PC's clock counts microseconds since 1970: far too many for a
// fraction of a sample in a double.  Counted from the stream's base, a full
// sample is exactly full.
TEST(Speaker, ExactOnTheCalendarClock) {
  constexpr int64_t kNow = 1'765'000'000'000'000;  // December 2025
  Speaker s;
  s.set(kNow + 1000, 200);
  s.set(kNow + 401'000, 0);
  const auto samples = render(s, kNow, 48'000, 256);
  for (size_t i = 60; i < 100; ++i) EXPECT_EQ(samples[i], 1.0f) << i;
  EXPECT_EQ(extent(samples).last, sample_of(401'000));
}

}  // namespace
}  // namespace fw::pc
