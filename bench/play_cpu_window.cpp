// SPDX-License-Identifier: GPL-2.0-or-later
// play_cpu_window: what fallwerk-window costs while a game runs, and how fast
// a move shows, as play_cpu measures the terminal's: a game at level 1 in a
// window (960 x 720, or as given) on an Xvfb display, the CPU time of 10 s
// (or as many as given) while the tile falls on its own, the X server's
// beside it, then 21 moves left and right 150 ms apart, each timed from the
// key's event to the next picture drawn, then the same 10 s in the pause
// window, whose title blinks.
//
//   play_cpu_window [seconds [width height]]
#include <algorithm>
#include <cstdio>
#include <vector>

#include "window_session.h"

int main(int argc, char** argv) {
  const bench::Options options = bench::options(argc, argv);
  bool ok = false;
  const int code = bench::run("play_cpu_window", options, [&](bench::WatchedHost& host) {
    const auto step = [&](SDL_Scancode sc, SDL_Keycode sym, const char* word) {
      bench::press(sc, sym);
      return bench::wait_for(host, word);
    };
    if (bench::wait_for(host, "to get help") && step(SDL_SCANCODE_RETURN, SDLK_RETURN, "Main menu") &&
        step(SDL_SCANCODE_S, SDLK_s, "Level") && step(SDL_SCANCODE_1, SDLK_1, bench::kWellFrame)) {
      bench::sleep_us(300'000);
      std::printf("play_cpu_window: a window of %d x %d\n", options.width, options.height);
      bench::print_cpu("play_cpu_window", "level 1, no key", bench::measure_cpu(options.duration_us));
      std::vector<int64_t> latencies;
      for (int i = 0; i < bench::kMoves; ++i) {
        const int64_t sent = bench::monotonic_us();
        if (i % 2 == 0) {
          bench::press(SDL_SCANCODE_A, SDLK_a);
        } else {
          bench::press(SDL_SCANCODE_D, SDLK_d);
        }
        while (host.last_picture_us() < sent && bench::monotonic_us() - sent < bench::kMoveTimeoutUs)
          bench::sleep_us(100);
        if (host.last_picture_us() >= sent) latencies.push_back(host.last_picture_us() - sent);
        bench::sleep_us(bench::kMoveGapUs - (bench::monotonic_us() - sent));
      }
      if (!latencies.empty()) {
        std::sort(latencies.begin(), latencies.end());
        std::printf(
            "play_cpu_window: move: median %.3f ms, max %.3f ms to the window's picture (%zu of %d)\n",
            static_cast<double>(latencies[latencies.size() / 2]) / 1000.0,
            static_cast<double>(latencies.back()) / 1000.0, latencies.size(), bench::kMoves);
        ok = true;
      }
      if (ok && step(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, "GAME  PAUSED")) {
        bench::sleep_us(200'000);
        bench::print_cpu("play_cpu_window", "paused, its title blinking",
                         bench::measure_cpu(options.duration_us));
      } else {
        ok = false;
      }
    }
    if (!ok) std::fprintf(stderr, "play_cpu_window: no game, no move drawn or no pause\n");
    bench::close_window();
  });
  return ok && code == 0 ? 0 : 1;
}
