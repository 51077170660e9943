// SPDX-License-Identifier: GPL-2.0-or-later
// What the benchmarks share, whichever way they drive the program: the
// monotonic clock, a CPU-time sample and the median, where the build put the
// program, the moves they time and the well they wait for.
#pragma once

#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace bench {

inline int64_t monotonic_us() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1'000'000 + ts.tv_nsec / 1000;
}

inline void sleep_until(int64_t until_us) {
  const int64_t left_us = until_us - monotonic_us();
  if (left_us <= 0) return;
  const timespec ts{static_cast<time_t>(left_us / 1'000'000), static_cast<long>(left_us % 1'000'000) * 1000};
  nanosleep(&ts, nullptr);
}

// The path of name in the build folder, above the bench/ directory this
// benchmark runs from; empty if this program cannot find itself.
inline std::string built_beside_bench(const char* name) {
  std::array<char, PATH_MAX> self{};
  const ssize_t n = readlink("/proc/self/exe", self.data(), self.size() - 1);
  if (n <= 0) return "";
  const std::string path(self.data(), static_cast<size_t>(n));
  return path.substr(0, path.rfind('/')) + "/../" + name;
}

// The middle value; between the two middle ones for an even count.
template <typename T>
double median(std::vector<T> values) {
  std::sort(values.begin(), values.end());
  const size_t mid = values.size() / 2;
  if (values.size() % 2 == 1) return static_cast<double>(values[mid]);
  return (static_cast<double>(values[mid - 1]) + static_cast<double>(values[mid])) / 2.0;
}

// The moves every benchmark times, so that their figures compare: left and
// right in turn, so that the tile stays in the middle; an odd count, so that
// the median is one of the moves; and how long a move's answer may take.
constexpr int kMoves = 21;
constexpr int64_t kMoveGapUs = 150'000;
constexpr int64_t kMoveTimeoutUs = 500'000;

// The frame of a well of width 10, drawn with the first tile as a game
// begins; no window on the way into a game is as wide.  (The tiles
// themselves are blanks on their colour, which the visible text cannot tell.)
constexpr const char* kWellFrame = "╔════════════════════╗";

// CPU time the program used over a stretch of wall-clock time.
struct CpuSample {
  long long used_ns = 0;
  int64_t elapsed_us = 0;

  double seconds() const { return static_cast<double>(elapsed_us) / 1e6; }
  double percent_of_core() const { return 100.0 * static_cast<double>(used_ns) / 1e9 / seconds(); }
  double used_ms() const { return static_cast<double>(used_ns) / 1e6; }
};

}  // namespace bench
