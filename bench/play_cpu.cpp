// SPDX-License-Identifier: GPL-2.0-or-later
// play_cpu: what fallwerk costs while a game runs, and how fast a move shows.
//
// Runs the real binary in a throwaway game folder and a pseudo-terminal, as
// idle_cpu does, and starts a game at level 1.  First the child's CPU time
// over 10 s while the tile falls on its own (one row every 9 clock ticks);
// then about 20 moves, left and right in turn so that the tile stays in the
// middle, 150 ms apart: for each, the time from the key's write to the first
// byte of the answer, and the bytes of that answer (all that arrives within
// 30 ms of its first byte).  A tile that falls or lands in the same moment
// adds its own bytes, or comes first; the median shows a plain move, the
// maximum the unlucky one.  Last, for scale, the same 10 s of a bare process
// that only wakes and writes a fall's bytes as often as the tile falls: what
// any program that shows the fall costs on this machine.  The benchmark
// reports and does not judge.
//
//   play_cpu [path/to/fallwerk]
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game_folder.h"
#include "pty_session.h"

namespace {

constexpr int64_t kMeasureUs = 10'000'000;
constexpr int64_t kWindowTimeoutUs = 2'000'000;
constexpr int64_t kSettleUs = 300'000;
constexpr int64_t kAnswerWindowUs = 30'000;

struct Move {
  int64_t latency_us = 0;
  long bytes = 0;
};

// Sends key and times the answer; nothing if none came.
std::optional<Move> time_move(bench::Child& child, const char* key) {
  const int64_t sent_us = bench::monotonic_us();
  child.send(key);
  ssize_t n = child.read_some(sent_us + bench::kMoveTimeoutUs);
  const int64_t first_us = bench::monotonic_us();
  if (n <= 0) return std::nullopt;
  Move move{first_us - sent_us, n};
  while ((n = child.read_some(first_us + kAnswerWindowUs)) > 0) move.bytes += n;
  return move;
}

int fail(const std::string& what) {
  std::fprintf(stderr, "play_cpu: %s\n", what.c_str());
  return 1;
}

// A step that did not come about, and whether the program is still there.
int fail(bench::Child& child, const std::string& what) {
  const auto status = child.wait_exit(0);
  return fail(status ? what + "; the program " + bench::describe_status(*status) : what);
}

// Sends key and waits for word to appear in what the program draws next.
bool answer(bench::Child& child, const char* key, const char* word) {
  child.forget_text();
  child.send(key);
  return child.pump(bench::monotonic_us() + kWindowTimeoutUs, word);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string binary = bench::resolve_binary(argc > 1 ? argv[1] : nullptr);
  if (access(binary.c_str(), X_OK) != 0) return fail("no program at " + binary);

  const BenchGameFolder game(binary);
  const auto child = bench::start_in_pty(binary, game);
  if (!child) {
    std::perror("play_cpu: forkpty");
    return 1;
  }

  switch (bench::enter_main_menu(*child)) {
    case bench::Start::kMainMenu: break;
    case bench::Start::kNotStarted: return fail(binary + " did not start");
    case bench::Start::kDiedBeforeMenu: return fail(binary + " died before the main menu");
    case bench::Start::kStartScreen: return fail("no main menu after the intro");
  }
  if (!answer(*child, "S", "Level")) return fail(*child, "no level menu after S");
  if (!answer(*child, "1", bench::kWellFrame)) return fail(*child, "no game after level 1");
  child->pump(bench::monotonic_us() + kSettleUs);
  if (!child->alive()) return fail(*child, "the program was gone as the game began");

  const auto sample = bench::measure_cpu(*child, kMeasureUs);
  if (!sample) return fail(*child, "the game ended while the tile fell on its own");
  std::printf("play_cpu: level 1, no key, %.1f s: %.4f %% of one core (%.3f ms of CPU)\n", sample->seconds(),
              sample->percent_of_core(), sample->used_ms());
  std::fflush(stdout);

  std::vector<int64_t> latencies_us;
  std::vector<long> sizes;
  int64_t next_us = bench::monotonic_us();
  for (int i = 0; i < bench::kMoves; ++i) {
    child->pump(next_us);
    next_us += bench::kMoveGapUs;
    if (const auto move = time_move(*child, i % 2 == 0 ? "a" : "d")) {
      latencies_us.push_back(move->latency_us);
      sizes.push_back(move->bytes);
    }
    if (!child->alive()) return fail(*child, "the game ended during the moves");
  }
  if (latencies_us.empty()) return fail(*child, "no move was drawn");
  if (latencies_us.size() < bench::kMoves) {
    std::fprintf(stderr, "play_cpu: %d of %d moves drew nothing within %lld ms\n",
                 bench::kMoves - static_cast<int>(latencies_us.size()), bench::kMoves,
                 static_cast<long long>(bench::kMoveTimeoutUs / 1000));
  }
  std::printf(
      "play_cpu: move: median %.3f ms, max %.3f ms to the terminal; median %.0f bytes, max %ld bytes\n",
      bench::median(latencies_us) / 1000.0,
      static_cast<double>(*std::max_element(latencies_us.begin(), latencies_us.end())) / 1000.0,
      bench::median(sizes), *std::max_element(sizes.begin(), sizes.end()));
  std::fflush(stdout);

  // Esc opens the pause window, whose Quit goes back to the main menu.
  if (!answer(*child, "\x1b", "Continue")) return fail(*child, "no pause window after Esc");
  if (!answer(*child, "q", "Main menu")) return fail(*child, "no main menu after Quit in the pause window");
  const bench::QuitResult quit = bench::quit_from_main_menu(*child);
  if (!quit.status)
    return fail(quit.asked ? "the program did not quit; killed" : "no question whether to quit");
  if (!quit.asked)
    return fail("the program " + bench::describe_status(*quit.status) + " at Esc, without asking");
  if (*quit.status != 0) return fail("the program " + bench::describe_status(*quit.status) + " on quitting");

  const auto baseline = bench::run_in_pty(bench::fall_forever);
  if (!baseline) return fail("no baseline process");
  baseline->pump(bench::monotonic_us() + kSettleUs);
  if (const auto floor = bench::measure_cpu(*baseline, kMeasureUs)) {
    std::printf(
        "play_cpu: for scale, a bare process that wakes and writes as often as the tile falls: %.4f %% (%.3f "
        "ms)\n",
        floor->percent_of_core(), floor->used_ms());
  }
  return 0;
}
