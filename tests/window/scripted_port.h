// SPDX-License-Identifier: GPL-2.0-or-later
// A window port for tests: a virtual clock, and SDL events queued when the
// clock reaches their time.  Waiting moves the clock; a wait with nothing
// left to come, or one that would pass the end of the script, throws
// ScriptIdle, so a test never hangs and can look at what is shown.
#pragma once

#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>

#include "frontend/window/window_port.h"

namespace fw::test {

struct ScriptIdle {};

class ScriptedPort final : public window::WindowPort {
 public:
  static constexpr int64_t kStartUs = 1'000'000'000;
  // 2026-12-17 12:00:00 UTC at the start.
  static constexpr int64_t kEpochUs = 1'797'508'800'000'000;

  void event_at(int64_t at_us, SDL_Event event) {
    const auto pos = std::upper_bound(events_.begin(), events_.end(), at_us,
                                      [](int64_t t, const Timed& e) { return t < e.at_us; });
    events_.insert(pos, Timed{at_us, event});
  }
  void key_at(int64_t at_us, SDL_Scancode scancode, SDL_Keycode sym = SDLK_UNKNOWN,
              uint16_t mod = KMOD_NONE) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.keysym.scancode = scancode;
    e.key.keysym.sym = sym;
    e.key.keysym.mod = mod;
    event_at(at_us, e);
    // A tap: the window repeats a key that stays down.
    e.type = SDL_KEYUP;
    e.key.state = SDL_RELEASED;
    event_at(at_us, e);
  }
  void quit_at(int64_t at_us) {
    SDL_Event e{};
    e.type = SDL_QUIT;
    event_at(at_us, e);
  }

  // The display goes (its X server ends) when the clock reaches at_us: the
  // wait then, and every one after, throws window::DisplayLost.
  void lose_display_at(int64_t at_us) { lost_at_us = at_us; }

  int64_t monotonic_us() override { return now_us; }
  int64_t realtime_us() override { return kEpochUs + (now_us - kStartUs); }
  void wait_event(int64_t timeout_us) override {
    ++waits;
    last_timeout_us = timeout_us;
    if (lost_at_us <= now_us ||
        (lost_at_us < next_event_us() && (timeout_us < 0 || lost_at_us <= now_us + timeout_us))) {
      now_us = std::max(now_us, lost_at_us);
      if (on_lost) on_lost();
      throw window::DisplayLost{};
    }
    if (!events_.empty() && (timeout_us < 0 || events_.front().at_us <= now_us + timeout_us)) {
      // All that come at that time, as a key's press and release.
      const int64_t at_us = events_.front().at_us;
      now_us = std::max(now_us, at_us);
      while (!events_.empty() && events_.front().at_us == at_us) {
        SDL_PushEvent(&events_.front().event);
        events_.pop_front();
      }
      return;
    }
    if (timeout_us < 0 || now_us + timeout_us > end_us) throw ScriptIdle{};
    now_us += timeout_us;
  }

  int64_t now_us = kStartUs;
  int64_t end_us = std::numeric_limits<int64_t>::max();  // no wait goes past it
  int waits = 0;
  int64_t last_timeout_us = 0;
  int64_t lost_at_us = std::numeric_limits<int64_t>::max();
  std::function<void()> on_lost;  // at each wait that finds the display gone

 private:
  int64_t next_event_us() const {
    return events_.empty() ? std::numeric_limits<int64_t>::max() : events_.front().at_us;
  }
  struct Timed {
    int64_t at_us;
    SDL_Event event;
  };
  std::deque<Timed> events_;
};

}  // namespace fw::test
