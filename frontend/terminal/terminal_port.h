// What the terminal host needs from a terminal: the clocks, the size, bytes
// out, bytes in, a sleep that any input or signal ends, and the modes that
// must be undone on every way out.  Tty is the real one; tests script one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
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

struct PortEvents {
  bool resized = false;  // the window changed size
  bool resumed = false;  // the process was stopped and has been continued
};

class TerminalPort {
 public:
  virtual ~TerminalPort() = default;

  virtual int64_t monotonic_us() = 0;
  virtual int64_t realtime_us() = 0;
  virtual TermSize size() = 0;

  // Writes all of bytes (a terminal that has gone takes nothing, silently).
  virtual void write(std::string_view bytes) = 0;
  // Takes what has arrived without waiting; 0 when nothing has.
  virtual size_t read(std::span<uint8_t> buffer) = 0;
  // Sleeps until input, a signal or timeout_us (negative: no time-out).
  virtual PollResult poll(int64_t timeout_us) = 0;
  // Signals seen since the last call.
  virtual PortEvents take_events() = 0;

  // Switches to the full screen (alternate screen, kitty keyboard flags when
  // the terminal has them); undone again on every way out.
  virtual void enter_screen(bool kitty_flags, bool sync_updates) = 0;
  // After a stop: raw mode and the full screen again.  False while the
  // process runs in the background and must not touch the terminal.
  virtual bool resume() = 0;
  // Whether our modes are on (false between a stop and its resume).
  virtual bool active() = 0;
};

}  // namespace fw::term
