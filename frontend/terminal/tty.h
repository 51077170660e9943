// SPDX-License-Identifier: GPL-2.0-or-later
// The real terminal: raw mode, the full screen, and putting both back exactly
// as they were on every way out, signals and crashes included.
//
// The bytes that undo our modes are built ahead of time, so a signal handler
// only needs write() and tcsetattr(), both async-signal-safe.  Only one Tty
// may exist at a time: the signal handlers reach it through static state.
#pragma once

#include <termios.h>

#include <string>

#include "frontend/terminal/terminal_port.h"

namespace fw::term {

// Raw input and output: every key reaches us (Ctrl-C, Ctrl-Z, Ctrl-\, Ctrl-S
// too), nothing is translated, reads never block (VMIN = VTIME = 0).
termios raw_termios(const termios& cooked);

// XTWINOPS: asks the terminal's window for size columns x rows.
std::string window_size_bytes(TermSize size);

// What undoes modes: empty when the screen was never touched.
std::string restore_bytes(const ScreenModes& modes);
// What brings modes on from the modes already on (after a stop: none).
std::string enter_bytes(const ScreenModes& modes, const ScreenModes& from = {});

// How long a write waits for a terminal that takes nothing (a stalled ssh
// link) before it drops the rest; a signal handler's restore waits as long.
constexpr int64_t kWriteBudgetUs = 1'000'000;

class Tty final : public TerminalPort {
 public:
  // Saves the terminal's settings, installs the signal handlers and switches
  // to raw mode.  Throws std::system_error when in_fd is no terminal.
  Tty(int in_fd, int out_fd, int64_t write_budget_us = kWriteBudgetUs);
  ~Tty() override;
  Tty(const Tty&) = delete;
  Tty& operator=(const Tty&) = delete;

  // The terminal as it was before (idempotent).
  void restore();

  int64_t monotonic_us() override;
  int64_t realtime_us() override;
  TermSize size() override;
  bool write(std::string_view bytes) override;
  size_t read(std::span<uint8_t> buffer) override;
  PollResult poll(int64_t timeout_us) override;
  PortEvents take_events() override;
  void enter_screen(const ScreenModes& modes) override;
  bool resume() override;
  bool active() override;
  void suspend() override;

  // SIGHUP or SIGTERM, once one has come: the program is to end as at a
  // close and then die by it.  Within a bound the watchdog ends it anyway.
  int closing_signal() const;

 private:
  int in_fd_;
  int out_fd_;
  int own_out_fd_ = -1;  // a non-blocking opening of out_fd's terminal
};

}  // namespace fw::term
