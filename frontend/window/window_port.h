// SPDX-License-Identifier: GPL-2.0-or-later
// What the window host needs besides the window itself: the clocks and a
// sleep that ends when an SDL event is queued.  SdlPort is the real one;
// tests script one with a virtual clock that queues events at chosen times.
#pragma once

#include <cstdint>

namespace fw::window {

class WindowPort {
 public:
  virtual ~WindowPort() = default;

  virtual int64_t monotonic_us() = 0;
  virtual int64_t realtime_us() = 0;
  // Sleeps until an event is queued or timeout_us has passed (negative:
  // no time-out); the events stay queued.
  virtual void wait_event(int64_t timeout_us) = 0;
};

// The real clocks and SDL's event queue.  SDL sleeps in its event wait
// only where its video driver has a connection to wait on (X11, Wayland);
// its dummy and offscreen drivers look every millisecond instead.  There
// the port sleeps in poll() itself, woken by every event queued (from any
// thread) and by signals (SDL turns SIGTERM into a quit event).
class SdlPort final : public WindowPort {
 public:
  SdlPort();  // after SDL's video is up
  ~SdlPort() override;
  SdlPort(const SdlPort&) = delete;
  SdlPort& operator=(const SdlPort&) = delete;

  int64_t monotonic_us() override;
  int64_t realtime_us() override;
  void wait_event(int64_t timeout_us) override;

 private:
  static int on_event(void* self, union SDL_Event* event);
  int wake_fd_ = -1;  // an eventfd while the port sleeps by itself
};

}  // namespace fw::window
