// SPDX-License-Identifier: GPL-2.0-or-later
#include <SDL.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstring>
#include <ctime>

#include "frontend/common/clock.h"
#include "frontend/window/window_port.h"

namespace fw::window {
namespace {

// Whole milliseconds, rounded up: a wait never ends before its time.
int timeout_ms(int64_t timeout_us) {
  if (timeout_us < 0) return -1;
  const int64_t ms = (timeout_us + 999) / 1000;
  return ms > 1'000'000'000 ? 1'000'000'000 : static_cast<int>(ms);
}

}  // namespace

SdlPort::SdlPort() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver != nullptr && (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0)) {
    wake_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake_fd_ >= 0) SDL_AddEventWatch(&SdlPort::on_event, this);
  }
}

SdlPort::~SdlPort() {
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
  if (wake_fd_ < 0) {
    if (timeout_us < 0) {
      SDL_WaitEvent(nullptr);
    } else {
      SDL_WaitEventTimeout(nullptr, timeout_ms(timeout_us));
    }
    return;
  }
  uint64_t count = 0;
  [[maybe_unused]] const ssize_t ignored = ::read(wake_fd_, &count, sizeof count);
  SDL_PumpEvents();
  if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) return;
  // An event queued after the look above has written to the eventfd.
  pollfd p{wake_fd_, POLLIN, 0};
  ::poll(&p, 1, timeout_ms(timeout_us));
  SDL_PumpEvents();
}

}  // namespace fw::window
