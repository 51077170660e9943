// SPDX-License-Identifier: GPL-2.0-or-later
// SDL's game controllers, brought up only while one is plugged in.
//
// With its joystick subsystem up, SDL's event wait wakes every 3 s to look
// for new devices, also in a window that waits in its menu.  So at the start
// the subsystem stays up only when a controller is there; else the folder of
// input devices is watched (inotify: a descriptor the window's wait sleeps
// on beside the display's) and the subsystem tried again whenever a device
// appears there or changes its rights (udev hands a new device to the user
// after making it), or the folder itself appears.  Once up it stays up, and SDL follows controllers coming
// and going itself (CONTROLLERDEVICEADDED, also for those there as it comes
// up).
#pragma once

#include <string>

namespace fw::window {

class ControllerWatch {
 public:
  // After SDL's video is up.
  explicit ControllerWatch(const std::string& devices = "/dev/input");
  ~ControllerWatch();
  ControllerWatch(const ControllerWatch&) = delete;
  ControllerWatch& operator=(const ControllerWatch&) = delete;

  // Readable when a device came; -1 once the subsystem is up (also when the
  // folder cannot be watched: then from the start).
  int fd() const { return fd_; }
  // What the descriptor has to say: brings the subsystem up where a device
  // came and a joystick is there.
  void look();
  // Brings the subsystem up for good, for a wait that cannot sleep on the
  // descriptor.
  void hand_over();

 private:
  bool bring_up();

  std::string devices_;
  bool folder_missing_ = false;  // its parent watched until it comes
  int fd_ = -1;
};

}  // namespace fw::window
