// SPDX-License-Identifier: GPL-2.0-or-later
// A PC driven by a robot instead of a script: whenever the program sleeps
// with every key read, the robot looks at the screen and presses a key or
// lets the virtual clock run to the program's deadline.  Nothing waits for
// real time, and a run is repeated exactly from its seed.
//
// A fault the robot finds ends the run with a report that names the seed and
// the step (key or game) where it was found; so does a crash, through the
// sanitizers' death callback or a signal handler.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host.h"
#include "platform/keyboard.h"

namespace fw::robust {

struct Fault : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Thrown by a robot that has done what it was asked for; it unwinds the
// program wherever it is.
struct Finished {};

// Page 0 as the robot reads it; coordinates 1-based as on the screen.
class Screen {
 public:
  explicit Screen(const uint8_t* page0);
  uint8_t ch(int x, int y) const { return page_[((y - 1) * pc::kColumns + x - 1) * 2]; }
  uint8_t attr(int x, int y) const { return page_[((y - 1) * pc::kColumns + x - 1) * 2 + 1]; }
  // len characters of row y from column x (code page 437).
  std::string_view text(int x, int y, int len) const;
  bool has(int x, int y, std::string_view s) const { return text(x, y, static_cast<int>(s.size())) == s; }
  // The first row (1..25) that holds s anywhere, 0 when none.
  int row_with(std::string_view s) const;
  int column_of(int y, std::string_view s) const;  // 0 when row y lacks s
  std::string dump() const;                        // 25 lines, UTF-8

 private:
  const uint8_t* page_;
  std::array<char, pc::kColumns * pc::kRows> chars_;  // the characters alone, row by row
};

class Robot {
 public:
  virtual ~Robot() = default;
  // The program sleeps until deadline_us (pc::kNoDeadline: until a key
  // comes) and has read every key pressed so far.  Returns the key to press
  // now as taste() reports it (a character, or 256 + scan code), kClose to
  // close the PC from outside as a window's close button does, or 0 to let
  // the clock run to the deadline (never for kNoDeadline).
  virtual int idle(const Screen& screen, int64_t deadline_us) = 0;
  static constexpr int kClose = -1;
};

class RobotHost : public pc::Host {
 public:
  RobotHost(Robot& robot, int64_t start_us) : robot_(robot), now_us_(start_us) {}

  // A fault when a row that the PC did not count as changed has changed: a
  // front end draws only the rows counted.
  void present(const uint8_t* page0, pc::RowMask changed, const pc::Cursor& cursor) override;
  void wait(int64_t deadline_us, pc::KeyboardBuffer& kb) override;
  int64_t now_us() override { return now_us_; }
  int utc_offset_s() override { return 0; }
  void tone(int freq_hz) override;

  // Time the user takes before a key (the clock never goes backwards).
  void pass_us(int64_t us) { now_us_ += us; }
  // The screen as the program last showed it.
  Screen screen() const { return Screen(page0_); }
  const pc::Cursor& cursor() const { return cursor_; }
  // A beep lasts a delay of the program, in the middle of what it draws.
  bool sounding() const { return speaker_hz_ != 0; }
  int64_t tones = 0;

 private:
  Robot& robot_;
  const uint8_t* page0_ = nullptr;
  std::array<uint8_t, pc::kPageBytes> shown_{};  // page 0 as last presented
  pc::Cursor cursor_;
  int64_t now_us_;
  int64_t pressed_us_ = 0;  // when the last key was pressed
  int speaker_hz_ = 0;
};

// Runs the program once on a fresh PC in the current folder, until it ends;
// its exit code (1, as the window's, when a close reached the program while
// it was ending).  Finished and Fault pass through.
int run_program(RobotHost& host);

// The name of a key for reports ("Enter", "F1", "'A'").
std::string key_name(int code);

// A seeded random source whose numbers are the same on every machine.
class Dice {
 public:
  explicit Dice(uint64_t seed) : engine_(seed) {}
  // 0..n-1
  int below(int n) { return static_cast<int>(engine_() % static_cast<uint64_t>(n)); }
  int between(int lo, int hi) { return lo + below(hi - lo + 1); }
  bool chance(int num, int den) { return below(den) < num; }

 private:
  std::mt19937_64 engine_;
};

// What every long run does around its robot: its command line (--seed N,
// --<unit>s N, --require-all and switches of its own), the report of a
// crash or a fault with the command that finds it again, and the end.
class Run {
 public:
  Run(const char* tool, const char* unit, long count, std::vector<std::string> switches);
  // false, with the usage printed, for a command line it does not know.
  // Crashes are reported from then on.
  bool parse(int argc, char** argv);
  uint64_t seed() const { return seed_; }
  long count() const { return count_; }
  bool has(std::string_view flag) const;
  // The command that repeats the run up to step.
  std::string command(long step) const;
  // Where the run stands, for the report of a crash: "<tool>: crashed at
  // <unit> <step> of seed <seed>", written by the sanitizers' death
  // callback or a signal handler.
  static void set_step(long step);
  // Prints the fault, the screen and what the robot tells; the exit status.
  int fault(const std::exception& e, long step, const Screen& screen,
            const std::function<void(FILE*)>& tell) const;
  // Prints the virtual time and the robot's report; with --require-all,
  // anything missed fails the run.  The exit status.
  int done(int64_t virtual_us, const std::function<void(FILE*)>& tell, const std::string& missed) const;

 private:
  const char* tool_;
  const char* unit_;
  uint64_t seed_ = 1;
  long count_;
  std::vector<std::string> switches_;  // known
  std::vector<std::string> set_;       // given
};

}  // namespace fw::robust
