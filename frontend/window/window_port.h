// SPDX-License-Identifier: GPL-2.0-or-later
// What the window host needs besides the window itself: the clocks and a
// sleep that ends when an SDL event is queued.  SdlPort is the real one;
// tests script one with a virtual clock that queues events at chosen times.
#pragma once

#include <cstdint>

struct SDL_Window;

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

class ControllerWatch;

// Thrown out of an SDL call (the port's, or the host's own) that found the
// display gone (its X server ended, the connection broke): the window can
// show nothing more and no key can come.
struct DisplayLost {};

// The real clocks and SDL's event queue.  SDL sleeps in its event wait
// only where its video driver has a connection to wait on (X11, Wayland);
// its dummy and offscreen drivers look every millisecond instead.  There
// the port sleeps in poll() itself, woken by every event queued (from any
// thread) and by signals (SDL turns SIGTERM into a quit event).  While
// controllers are watched for (on X11, and the dummy and offscreen
// drivers), it sleeps in poll() itself too, on the display's connection and
// the watch.
class SdlPort final : public WindowPort {
 public:
  // After SDL's video is up and window open; controllers may be null.  On
  // X, a broken connection to the display throws DisplayLost instead of
  // ending the process (Xlib's way).
  explicit SdlPort(ControllerWatch* controllers = nullptr, SDL_Window* window = nullptr);
  ~SdlPort() override;
  SdlPort(const SdlPort&) = delete;
  SdlPort& operator=(const SdlPort&) = delete;

  int64_t monotonic_us() override;
  int64_t realtime_us() override;
  void wait_event(int64_t timeout_us) override;

 private:
  static int on_event(void* self, union SDL_Event* event);
  ControllerWatch* controllers_;
  int wake_fd_ = -1;     // an eventfd while the port sleeps by itself
  int display_fd_ = -1;  // the X server's connection, to sleep on beside the watch
};

}  // namespace fw::window
