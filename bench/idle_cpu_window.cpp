// idle_cpu_window: how much CPU fallwerk-window burns while it waits in its
// main menu, as idle_cpu measures the terminal's: 10 s after the intro, on
// SDL's dummy video driver, the CPU time of the process.
//
//   idle_cpu_window
#include <cstdio>

#include "window_session.h"

int main() {
  bool ok = false;
  const int code = bench::run("idle_cpu_window", [&](bench::WatchedHost& host) {
    if (bench::wait_for(host, "to get help")) {
      bench::press(SDL_SCANCODE_RETURN, SDLK_RETURN);
      if (bench::wait_for(host, "Main menu")) {
        bench::sleep_us(200'000);
        const bench::CpuSample s = bench::measure_cpu(10'000'000);
        std::printf("idle_cpu_window: main menu, %.1f s: %.4f %% of one core (%.3f ms of CPU)\n", s.seconds(),
                    s.percent_of_core(), s.used_ms());
        ok = true;
      }
    }
    if (!ok) std::fprintf(stderr, "idle_cpu_window: no main menu\n");
    bench::close_window();
  });
  return ok && code == 0 ? 0 : 1;
}
