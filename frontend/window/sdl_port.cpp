// SPDX-License-Identifier: GPL-2.0-or-later
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <ctime>
#include <exception>

#include "frontend/common/clock.h"
#include "frontend/window/controller_watch.h"
#include "frontend/window/window_port.h"

namespace fw::window {
namespace {

// Whole milliseconds, rounded up: a wait never ends before its time.
int timeout_ms(int64_t timeout_us) {
  if (timeout_us < 0) return -1;
  const int64_t ms = (timeout_us + 999) / 1000;
  return ms > 1'000'000'000 ? 1'000'000'000 : static_cast<int>(ms);
}

// While a port watches: a destructor (the window's, after the port's) may
// not be left by an exception.
bool g_watching = false;

// Xlib calls it, from inside the SDL call that met the broken connection,
// with its display unlocked; returning ends the process (Xlib's exit).  The
// SDL call is left by the exception instead: the display is not used again.
int on_display_lost(Display*) {
  if (g_watching && std::uncaught_exceptions() == 0) throw DisplayLost{};
  return 0;
}

void watch_display() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver == nullptr || std::strcmp(driver, "x11") != 0) return;
  // The libX11 that SDL opened.
  void* x11 = ::dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
  if (x11 == nullptr) return;
  if (auto set = reinterpret_cast<XIOErrorHandler (*)(XIOErrorHandler)>(::dlsym(x11, "XSetIOErrorHandler")))
    set(on_display_lost);
  ::dlclose(x11);
  g_watching = true;
}

}  // namespace

SdlPort::SdlPort(ControllerWatch* controllers, SDL_Window* window) : controllers_(controllers) {
  watch_display();
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver != nullptr && (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0)) {
    wake_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake_fd_ >= 0) SDL_AddEventWatch(&SdlPort::on_event, this);
  }
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (window != nullptr && SDL_GetWindowWMInfo(window, &info) == SDL_TRUE &&
      info.subsystem == SDL_SYSWM_X11) {
    display_fd_ = ConnectionNumber(info.info.x11.display);
  }
#endif
  // Elsewhere (Wayland) the controllers are SDL's from the start.
  if (controllers_ != nullptr && wake_fd_ < 0 && display_fd_ < 0) {
    controllers_->hand_over();
  }
}

SdlPort::~SdlPort() {
  g_watching = false;
  if (wake_fd_ < 0) return;
  SDL_DelEventWatch(&SdlPort::on_event, this);
  ::close(wake_fd_);
}

int SdlPort::on_event(void* self, SDL_Event*) {
  const uint64_t one = 1;
  [[maybe_unused]] const ssize_t ignored = ::write(static_cast<SdlPort*>(self)->wake_fd_, &one, sizeof one);
  return 1;
}

int64_t SdlPort::monotonic_us() { return clock_us(CLOCK_MONOTONIC); }

int64_t SdlPort::realtime_us() { return clock_us(CLOCK_REALTIME); }

void SdlPort::wait_event(int64_t timeout_us) {
  const int watch_fd = controllers_ != nullptr ? controllers_->fd() : -1;
  const int sleep_fd = wake_fd_ >= 0 ? wake_fd_ : (watch_fd >= 0 ? display_fd_ : -1);
  if (sleep_fd < 0) {
    if (timeout_us < 0) {
      SDL_WaitEvent(nullptr);
    } else {
      SDL_WaitEventTimeout(nullptr, timeout_ms(timeout_us));
    }
    return;
  }
  if (wake_fd_ >= 0) {
    uint64_t count = 0;
    [[maybe_unused]] const ssize_t ignored = ::read(wake_fd_, &count, sizeof count);
  }
  // SDL's pump reads all the display has sent and sends what it holds, so
  // the connection is quiet when it has nothing queued.
  SDL_PumpEvents();
  if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) return;
  // An event queued after the look above has written to the eventfd.
  std::array<pollfd, 2> p{{{sleep_fd, POLLIN, 0}, {watch_fd, POLLIN, 0}}};
  ::poll(p.data(), watch_fd >= 0 ? 2 : 1, timeout_ms(timeout_us));
  if (p[1].revents != 0) controllers_->look();
  SDL_PumpEvents();
}

}  // namespace fw::window
