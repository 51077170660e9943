// SPDX-License-Identifier: GPL-2.0-or-later
// The window front end driven from inside its own process, for the window's
// benchmarks: a window on an Xvfb display of the benchmark's own, where it
// really draws, the program on the main thread as in fallwerk-window, in a
// throwaway game folder, and a driver thread that presses keys as SDL events
// and looks at the screen the program presents.  The CPU time counted is the
// whole process's less the driver's, with the X server's beside it.
#pragma once

#include <SDL.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "frontend/window/screen.h"
#include "frontend/window/window_host.h"
#include "frontend/window/window_port.h"
#include "game_folder.h"
#include "measure.h"
#include "platform/cp437.h"
#include "platform/machine.h"
#include "shell/fallwerk.h"
#include "x_display.h"

namespace bench {

// CPU time of the process (RUSAGE_SELF) or the calling thread (RUSAGE_THREAD).
inline int64_t rusage_cpu_ns(int who) {
  rusage r{};
  getrusage(who, &r);
  return (static_cast<int64_t>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) * 1'000'000 + r.ru_utime.tv_usec +
          r.ru_stime.tv_usec) *
         1000;
}

// The host as the program sees it, and what it presented for the driver.
// The program only copies the page: the driver makes it text on its own
// thread, whose CPU time is not counted.
class WatchedHost final : public fw::window::WindowHost {
 public:
  using WindowHost::WindowHost;
  void present(const uint8_t* page0, fw::pc::RowMask changed, const fw::pc::Cursor& cursor) override {
    const int64_t before = pictures_drawn();
    WindowHost::present(page0, changed, cursor);
    std::lock_guard lock(mutex_);
    std::copy_n(page0, page_.size(), page_.begin());
    presented_ = true;
    if (pictures_drawn() != before) last_picture_us_ = monotonic_us();
  }
  bool shows(const char* word) {
    std::string text;
    {
      std::lock_guard lock(mutex_);
      if (!presented_) return false;
      for (size_t i = 0; i < page_.size(); i += 2) text += fw::pc::cp437_to_utf8(page_[i]);
    }
    return text.find(word) != std::string::npos;
  }
  int64_t last_picture_us() {
    std::lock_guard lock(mutex_);
    return last_picture_us_;
  }

 private:
  std::mutex mutex_;
  std::array<uint8_t, fw::pc::kPageBytes> page_{};
  bool presented_ = false;
  int64_t last_picture_us_ = 0;
};

inline void press(SDL_Scancode scancode, SDL_Keycode sym) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.state = SDL_PRESSED;
  e.key.keysym.scancode = scancode;
  e.key.keysym.sym = sym;
  SDL_PushEvent(&e);
  // Released at once: the window repeats a key that stays down.
  e.type = SDL_KEYUP;
  e.key.state = SDL_RELEASED;
  SDL_PushEvent(&e);
}

inline void close_window() {
  SDL_Event e{};
  e.type = SDL_QUIT;
  SDL_PushEvent(&e);
}

inline void sleep_us(int64_t us) { sleep_until(monotonic_us() + us); }

// Waits up to timeout_us for word on the screen.
inline bool wait_for(WatchedHost& host, const char* word, int64_t timeout_us = 3'000'000) {
  const int64_t until = monotonic_us() + timeout_us;
  while (!host.shows(word)) {
    if (monotonic_us() >= until) return false;
    sleep_us(10'000);
  }
  return true;
}

// The display the window is on; run() starts it.
inline XvfbDisplay* x_display = nullptr;

// CPU time of the process less the calling thread's, and the X server's,
// over a stretch.
inline CpuBeside measure_cpu(int64_t duration_us) {
  const int64_t own = rusage_cpu_ns(RUSAGE_THREAD), process = rusage_cpu_ns(RUSAGE_SELF),
                start = monotonic_us();
  const CpuSample x_server = measure_processes({x_display->pid()}, duration_us)[0];
  const int64_t elapsed = monotonic_us() - start;
  // This thread's time is read first and the process's last, so that the
  // reading itself is not counted against the program.
  const int64_t own_used = rusage_cpu_ns(RUSAGE_THREAD) - own;
  return {{(rusage_cpu_ns(RUSAGE_SELF) - process) - own_used, elapsed}, x_server};
}

inline void print_cpu(const char* name, const char* what, const CpuBeside& s) {
  std::printf("%s: %s, %.1f s: %.4f %% of one core (%.3f ms of CPU); the X server %.4f %% (%.3f ms)\n", name,
              what, s.program.seconds(), s.program.percent_of_core(), s.program.used_ms(),
              s.x_server.percent_of_core(), s.x_server.used_ms());
}

// What a benchmark's command line asks for: [seconds [width height]], how
// long it measures (10 s) in a window of what size (the window's own).
struct Options {
  int64_t duration_us = 10'000'000;
  int width = fw::window::Screen::kDefaultWidth;
  int height = fw::window::Screen::kDefaultHeight;
};

inline Options options(int argc, char** argv) {
  Options o;
  if (argc > 1 && std::atof(argv[1]) > 0) o.duration_us = static_cast<int64_t>(std::atof(argv[1]) * 1e6);
  if (argc > 3 && std::atoi(argv[2]) > 0 && std::atoi(argv[3]) > 0) {
    o.width = std::atoi(argv[2]);
    o.height = std::atoi(argv[3]);
  }
  return o;
}

// Runs the program in a throwaway game folder with driver on a thread of
// its own; the program's exit code, or -1 when it could not start.  The
// audio is SDL's dummy driver: it is not what is measured.
inline int run(const char* name, const Options& options, const std::function<void(WatchedHost&)>& driver) {
  std::optional<XvfbDisplay> display;
  try {
    display.emplace(std::max(1280, options.width), std::max(1024, options.height));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", name, e.what());
    return -1;
  }
  x_display = &*display;
  setenv("DISPLAY", display->name().c_str(), 1);
  setenv("SDL_VIDEODRIVER", "x11", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "%s: no video: %s\n", name, SDL_GetError());
    return -1;
  }
  const std::string binary = built_beside_bench("fallwerk");
  const BenchGameFolder folder(binary.empty() ? "build/fallwerk" : binary);
  if (folder.path().empty() || chdir(folder.path().c_str()) != 0) return -1;
  int code = -1;
  {
    fw::window::Screen screen(options.width, options.height);
    fw::window::SdlPort port;
    WatchedHost host(port, screen);
    fw::pc::Machine machine(host);
    fw::pc::MachineScope scope(machine);
    std::thread drive([&] { driver(host); });
    char path[] = "FALLWERK.EXE";
    char* argv[] = {path, nullptr};
    try {
      fw::fallwerk_main(1, argv);
    } catch (const fw::pc::ProgramExit& exit) {
      code = exit.code;
    } catch (const fw::pc::CloseRequest&) {
      code = 1;
    }
    drive.join();
  }
  SDL_Quit();
  return code;
}

}  // namespace bench
