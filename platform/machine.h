// SPDX-License-Identifier: GPL-2.0-or-later
// The emulated PC that the program runs on.
//
// It holds what a DOS program of the time could touch: low memory (the
// interrupt vector table and the BIOS data area), four text video pages at
// B800:0000, the BIOS keyboard buffer, the tick clock, the speaker and the
// program's standard output.  Everything that waits (an empty keyboard, a
// delay, a polling loop) waits in the host, after presenting page 0, so a
// DOS-style program never burns a core.
//
// There is one current machine; the console services of the program reach it
// through machine().  Tests make a fresh one for each case.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/dos.h"
#include "platform/host.h"
#include "platform/keyboard.h"

namespace fw::pc {

constexpr int kPages = 4;
constexpr int kPageStride = 4096;
constexpr uint16_t kVideoSegment = 0xB800;
constexpr uint32_t kLowMemoryBytes = 0x500;  // vector table and BIOS data area
constexpr uint32_t kEquipmentOffset = 0x410;

// Thrown by the program's exit; a front end catches it, restores what it
// changed and ends the process with the code.
struct ProgramExit {
  int code = 0;
};

// The console library's state: its text window and text attribute.  It
// belongs to the running program, so it lives and dies with the machine.
// Watches what reaches the PC from outside while a game is kept for playing
// again: the keys, each as it comes into the BIOS buffer, and a close.  Each
// comes at a time of the PC's clock and, where the program looked at the
// keyboard more than once at that time, in its look number poll (0 first).
class InputLog {
 public:
  virtual ~InputLog() = default;
  virtual void key_came(int64_t pc_us, int poll, BiosKey key) = 0;
  virtual void closed(int64_t pc_us, int poll) = 0;
};

struct ConsoleState {
  int left = 1;
  int top = 1;
  int right = kColumns;
  int bottom = kRows;
  uint8_t attr = 0x07;
};

class Machine {
 public:
  explicit Machine(Host& host);
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  Host& host() { return host_; }

  // --- memory -----------------------------------------------------------
  // seg:off to a host pointer for n bytes; the range must lie wholly in low
  // memory or in video memory (anything else is a fault of the program).
  // The writable one counts the rows of page 0 it reaches as changed.
  uint8_t* far_ptr(uint16_t seg, uint16_t off, uint32_t n);
  const uint8_t* far_read(uint16_t seg, uint16_t off, uint32_t n);
  // Copies n bytes (the ranges may overlap) as memmove would.
  void far_move(uint16_t dest_seg, uint16_t dest_off, uint16_t src_seg, uint16_t src_off, uint32_t n);
  const uint8_t* view(int n) const { return video_.data() + n * kPageStride; }
  // For writing past the console services (a test's fixture): page 0 is
  // then shown whole at the next present.
  uint8_t* page(int n) {
    if (n == 0) changed_rows_ = kAllRows;
    return video_.data() + n * kPageStride;
  }

  // Writes into page 0 at a byte offset.  Only rows whose bytes really
  // change are shown again, and only they count as drawing for the pacing
  // of polling and clock loops.
  void store_page0(uint32_t offset, const uint8_t* src, uint32_t n);
  void store_page0(uint32_t offset, uint8_t value);
  uint8_t* low_memory() { return low_.data(); }
  void set_monochrome_display(bool mono);  // equipment byte, bits 4-5

  // --- keyboard ---------------------------------------------------------
  // Key waiting?  Looks at the host's input without sleeping, except in a
  // polling loop: an empty kbhit right after another empty one, with nothing
  // drawn in between, presents the screen and sleeps until a key or the next
  // clock tick.
  bool kbhit();
  // Next key; an extended key reads as 0, then its scan code.  Sleeps in the
  // host while the buffer is empty.
  int getch();
  KeyboardBuffer& keyboard() { return keyboard_; }
  // Nothing to do until the tick count reaches tick (or wraps at midnight)
  // unless a key comes: presents the screen and sleeps until one of them.
  void idle_until_tick(int32_t tick);

  // --- time and sound ---------------------------------------------------
  // Ticks since local midnight, 18.2065 a second.  What was drawn before
  // the read is shown.  A loop that draws and reads the clock again without
  // waiting or reading a key in between (the game at its top speed) would
  // run at the speed of the host: each of its pictures is shown for one
  // frame of the 70 Hz display instead, the first at once.
  int32_t biostime();
  int64_t calendar_seconds();
  void delay_ms(int ms);
  void sound(int freq_hz);
  void nosound();

  // --- the game's clock ------------------------------------------------
  // With a log, the PC's time moves only at the end of a wait: to its
  // deadline, or to the moment a key or a close came; a look at the
  // keyboard moves none.  What the program sees
  // then depends on the keys and their times alone, not on how long the host
  // took to draw, so the same keys at the same times play the game again.
  // Without one (nullptr), the time is the host's.
  void set_input_log(InputLog* log);
  int64_t now_us();
  // The pacing of polling and clock loops as a key loop leaves it, so that
  // a game played again starts from the state the recorded one had.
  void reset_pacing() {
    polling_ = false;
    clock_read_since_wait_ = false;
  }

  // --- random numbers ---------------------------------------------------
  void srand(unsigned seed) { rand_state_ = seed; }
  int rand();  // 0..32767

  // --- screen -----------------------------------------------------------
  Cursor& cursor() { return cursor_; }
  Focus& focus() { return focus_; }
  ConsoleState& console() { return console_; }
  void present();

  // --- DOS file services -------------------------------------------------
  dos::Files& files() { return files_; }

  // --- standard output ----------------------------------------------------
  // What the program wrote to standard output; the front end repeats it on
  // the real terminal after the program has ended.
  std::string& stdout_text() { return stdout_text_; }

 private:
  void poll_input(int64_t deadline_us);
  void sleep_until(int64_t deadline_us);
  int64_t next_tick_us();
  void pace_clock_loop();
  void set_clock_paced(bool on);
  void changed_page0(uint32_t offset, uint32_t n);

  Host& host_;
  std::array<uint8_t, kLowMemoryBytes> low_{};
  std::array<uint8_t, kPages * kPageStride> video_{};
  RowMask changed_rows_ = kAllRows;  // since the last present
  uint64_t drawings_ = 0;            // changes to page 0 so far
  uint64_t polled_drawings_ = 0;
  KeyboardBuffer keyboard_;
  Cursor cursor_;
  Focus focus_;
  ConsoleState console_;
  uint32_t rand_state_ = 1;
  InputLog* input_log_ = nullptr;
  int64_t pc_now_us_ = 0;
  int polls_at_now_ = 0;  // looks at the keyboard at pc_now_us_ so far
  bool polling_ = false;
  int pending_scan_ = -1;
  bool clock_read_since_wait_ = false;
  int64_t clock_frame_us_ = 0;
  uint64_t clock_drawings_ = 0;
  bool clock_paced_ = false;  // as last told to the host
  std::string stdout_text_;
  dos::Files files_;
};

// The current machine.
Machine& machine();

// Makes a machine current for its lifetime (the previous one comes back).
class MachineScope {
 public:
  explicit MachineScope(Machine& m);
  ~MachineScope();
  MachineScope(const MachineScope&) = delete;
  MachineScope& operator=(const MachineScope&) = delete;

 private:
  Machine* previous_;
};

}  // namespace fw::pc
