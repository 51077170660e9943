// SPDX-License-Identifier: GPL-2.0-or-later
// idle_cpu: how much CPU fallwerk burns while it waits in its main menu.
//
// Runs the real binary in a throwaway game folder and a pseudo-terminal
// (80 x 25, a truecolor UTF-8 terminal), answers the intro, then samples the
// child's CPU time over 10 s while draining its output: /proc/PID/schedstat
// in nanoseconds (utime + stime in clock ticks, 10 ms apart, where the
// kernel lacks it).  A program that sleeps in poll() shows next to nothing.
//
//   idle_cpu [path/to/fallwerk]
#include <cstdio>
#include <string>

#include "game_folder.h"
#include "pty_session.h"

namespace {

constexpr int64_t kMeasureUs = 10'000'000;

}  // namespace

int main(int argc, char** argv) {
  const std::string binary = bench::resolve_binary(argc > 1 ? argv[1] : nullptr);
  if (access(binary.c_str(), X_OK) != 0) {
    std::fprintf(stderr, "idle_cpu: no program at %s\n", binary.c_str());
    return 1;
  }

  const BenchGameFolder game(binary);
  const auto child = bench::start_in_pty(binary, game);
  if (!child) {
    std::perror("idle_cpu: forkpty");
    return 1;
  }

  const bench::Start start = bench::enter_main_menu(*child);
  if (start == bench::Start::kNotStarted) {
    std::fprintf(stderr, "idle_cpu: %s did not start\n", binary.c_str());
    return 1;
  }
  if (start == bench::Start::kDiedBeforeMenu) {
    std::fprintf(stderr, "idle_cpu: %s died before the main menu\n", binary.c_str());
    return 1;
  }
  // Let the last frame go out before counting.
  child->pump(bench::monotonic_us() + 200'000);

  const auto sample = bench::measure_cpu(*child, kMeasureUs);
  if (!sample) {
    std::fprintf(stderr, "idle_cpu: %s died while idle\n", binary.c_str());
    return 1;
  }
  std::printf("idle_cpu: %s, %.1f s: %.4f %% of one core (%.3f ms of CPU)\n",
              start == bench::Start::kMainMenu ? "main menu" : "start screen", sample->seconds(),
              sample->percent_of_core(), sample->used_ms());

  if (!bench::quit_from_main_menu(*child).status) {
    std::fprintf(stderr, "idle_cpu: the program did not quit; killed\n");
    return 1;
  }
  return 0;
}
