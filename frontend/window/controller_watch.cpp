// SPDX-License-Identifier: GPL-2.0-or-later
#include "frontend/window/controller_watch.h"

#include <SDL.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string_view>

namespace fw::window {

namespace {

constexpr uint32_t kDeviceChanges = IN_CREATE | IN_ATTRIB | IN_MOVED_TO;

}  // namespace

ControllerWatch::ControllerWatch(const std::string& devices) : devices_(devices) {
  // Watched first, so that a device plugged in during the look is not missed.
  fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd_ >= 0 && ::inotify_add_watch(fd_, devices_.c_str(), kDeviceChanges) < 0) {
    // A machine without any input device yet has no such folder: the system
    // makes it with the first.
    const size_t slash = devices_.rfind('/');
    if (errno == ENOENT && slash != std::string::npos && slash > 0 &&
        ::inotify_add_watch(fd_, devices_.substr(0, slash).c_str(), IN_CREATE | IN_MOVED_TO) >= 0) {
      folder_missing_ = true;
    } else {
      ::close(fd_);
      fd_ = -1;
    }
  }
  if (fd_ < 0 || bring_up()) hand_over();
}

ControllerWatch::~ControllerWatch() {
  if (fd_ >= 0) ::close(fd_);
}

void ControllerWatch::hand_over() {
  // SDL's own look for devices, every 3 s, from here on.
  if (SDL_WasInit(SDL_INIT_GAMECONTROLLER) == 0) SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void ControllerWatch::look() {
  if (fd_ < 0) return;
  alignas(inotify_event) std::array<char, 4096> buffer;
  bool device = false;
  for (ssize_t n; (n = ::read(fd_, buffer.data(), buffer.size())) > 0;) {
    for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
      inotify_event event;
      std::memcpy(&event, buffer.data() + at, sizeof event);
      const std::string_view name(buffer.data() + at + sizeof event,
                                  ::strnlen(buffer.data() + at + sizeof event, event.len));
      if (folder_missing_ && devices_.ends_with("/" + std::string(name)) &&
          ::inotify_add_watch(fd_, devices_.c_str(), kDeviceChanges) >= 0) {
        folder_missing_ = false;
        device = true;  // it may hold devices already
      }
      // evdev's nodes and the old joystick interface's; not the folders of links.
      device |= name.starts_with("event") || name.starts_with("js");
      at += static_cast<ssize_t>(sizeof event + event.len);
    }
  }
  if (device && bring_up()) hand_over();
}

bool ControllerWatch::bring_up() {
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) return false;
  if (SDL_NumJoysticks() > 0) return true;
  SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  return false;
}

}  // namespace fw::window
