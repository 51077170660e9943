// idle_cpu_window: how much CPU fallwerk-window burns while it waits in its
// main menu, as idle_cpu measures the terminal's: 10 s (or as many as given)
// after the intro, in a window on an Xvfb display, the CPU time of the
// process and the X server's beside it.
//
//   idle_cpu_window [seconds]
#include <cstdio>

#include "window_session.h"

int main(int argc, char** argv) {
  const int64_t duration_us = bench::duration_us(argc, argv);
  bool ok = false;
  const int code = bench::run("idle_cpu_window", [&](bench::WatchedHost& host) {
    if (bench::wait_for(host, "to get help")) {
      bench::press(SDL_SCANCODE_RETURN, SDLK_RETURN);
      if (bench::wait_for(host, "Main menu")) {
        bench::sleep_us(200'000);
        bench::print_cpu("idle_cpu_window", "main menu", bench::measure_cpu(duration_us));
        ok = true;
      }
    }
    if (!ok) std::fprintf(stderr, "idle_cpu_window: no main menu\n");
    bench::close_window();
  });
  return ok && code == 0 ? 0 : 1;
}
