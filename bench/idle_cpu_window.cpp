// SPDX-License-Identifier: GPL-2.0-or-later
// idle_cpu_window: how much CPU fallwerk-window burns while it waits in its
// main menu, as idle_cpu measures the terminal's: 10 s (or as many as given)
// after the intro, in a window (960 x 720, or as given) on an Xvfb display,
// the CPU time of the process and the X server's beside it.
//
//   idle_cpu_window [seconds [width height]]
#include <cstdio>

#include "window_session.h"

int main(int argc, char** argv) {
  const bench::Options options = bench::options(argc, argv);
  bool ok = false;
  const int code = bench::run("idle_cpu_window", options, [&](bench::WatchedHost& host) {
    if (bench::wait_for(host, "to get help")) {
      bench::press(SDL_SCANCODE_RETURN, SDLK_RETURN);
      if (bench::wait_for(host, "Main menu")) {
        bench::sleep_us(200'000);
        bench::print_cpu("idle_cpu_window", "main menu", bench::measure_cpu(options.duration_us));
        ok = true;
      }
    }
    if (!ok) std::fprintf(stderr, "idle_cpu_window: no main menu\n");
    bench::close_window();
  });
  return ok && code == 0 ? 0 : 1;
}
