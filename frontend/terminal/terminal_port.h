// SPDX-License-Identifier: GPL-2.0-or-later
// What the terminal host needs from a terminal: the clocks, the size, bytes
// out, bytes in, a sleep that any input or signal ends, and the modes that
// must be undone on every way out.  Tty is the real one; tests script one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace fw::term {

struct TermSize {
  int columns = 0;  // 0: unknown
  int rows = 0;
  bool operator==(const TermSize&) const = default;
};

struct PollResult {
  bool input = false;   // bytes may be waiting to be read
  bool hangup = false;  // the terminal has gone away (what it sent last may still be there)
};

// How the terminal's own 16 colours can be set to the PC's (and given back).
enum class PaletteControl : uint8_t {
  none,          // left as they are
  osc4,          // OSC 4 sets them, OSC 104 gives the terminal's own back
  linux_console  // ESC ] P sets them, ESC ] R gives the defaults back
};

// The modes we put the terminal in beyond raw input.
struct ScreenModes {
  bool alt_screen = false;
  bool kitty_flags = false;   // pushed with CSI > 27 u, with focus reports
  bool sync_updates = false;  // frames may be cut off inside CSI ? 2026 h
  PaletteControl palette = PaletteControl::none;
  // The terminal's own colours as it told them, for OSC 4 to put back
  // ("0;rgb:0000/0000/0000;1;..."); empty when it did not say.
  std::string own_colours;
  // A window size asked of the terminal (XTWINOPS), and its own size, given
  // back on the way out; none when columns is 0.
  TermSize asked_size;
  TermSize own_size;
  bool operator==(const ScreenModes&) const = default;
};

struct PortEvents {
  bool resized = false;  // the window changed size
  bool resumed = false;  // the process was stopped and has been continued
  bool closed = false;   // told to end (the terminal closed, SIGTERM): nobody will answer any more
};

class TerminalPort {
 public:
  virtual ~TerminalPort() = default;

  virtual int64_t monotonic_us() = 0;
  virtual int64_t realtime_us() = 0;
  virtual TermSize size() = 0;

  // Writes all of bytes; false when the terminal took not all of them (it
  // has gone, or stopped reading for too long): what it shows is then unknown.
  virtual bool write(std::string_view bytes) = 0;
  // Takes what has arrived without waiting; 0 when nothing has.
  virtual size_t read(std::span<uint8_t> buffer) = 0;
  // Sleeps until input, a signal or timeout_us (negative: no time-out).
  virtual PollResult poll(int64_t timeout_us) = 0;
  // Signals seen since the last call.
  virtual PortEvents take_events() = 0;

  // Switches to the full screen and the other modes (alternate screen,
  // kitty keyboard flags, the PC's palette, as modes asks); undone again on
  // every way out.
  virtual void enter_screen(const ScreenModes& modes) = 0;
  // After a stop: raw mode and the full screen again.  False while the
  // process runs in the background and must not touch the terminal.
  virtual bool resume() = 0;
  // Whether our modes are on (false between a stop and its resume).
  virtual bool active() = 0;
  // Stops the program as the terminal's suspend key would (Ctrl-Z), which
  // raw mode takes away from the terminal's driver.
  virtual void suspend() = 0;
};

}  // namespace fw::term
