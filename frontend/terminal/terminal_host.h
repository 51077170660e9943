// SPDX-License-Identifier: GPL-2.0-or-later
// The emulated PC shown in a text terminal.
//
// present() draws page 0 through the renderer (or, in a window smaller than
// 80 x 25, a notice asking for a bigger one, after asking a terminal that
// can do it for that size); wait() sleeps in poll() until a
// key, the deadline, the escape time-out or the next blink toggle, so an idle
// program costs no CPU at all.  While the picture cannot be seen (the notice,
// or stopped in the background) the PC stands still: its clock does not move
// and it gets no keys, and it goes on where it stopped.
//
// A close reaches the program as pc::CloseRequest from wait(): once for
// Ctrl-C at the notice (as closing a window does), and at every wait from
// then on when the terminal has gone or a signal told the program to end,
// since nobody is left to answer a question.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "frontend/audio/audio_link.h"
#include "frontend/common/bios_keys.h"
#include "frontend/common/utc_offset.h"
#include "frontend/terminal/key_decoder.h"
#include "frontend/terminal/renderer.h"
#include "frontend/terminal/terminal_caps.h"
#include "frontend/terminal/terminal_port.h"
#include "platform/host.h"
#include "platform/keyboard.h"

namespace fw::term {

// How long the start-up questions may take when the terminal stays silent.
constexpr int64_t kProbeBudgetUs = 150'000;
// How long their answers (strings among them) may still come, over a slow
// link, after the picture stopped waiting for them.
constexpr int64_t kAnswersDueUs = 2'000'000;

// Where the speaker goes: the machine's audio, the terminal's bell (for the
// long tones only: game over's), or nowhere.
enum class SoundOutput : uint8_t { audio, bell, none };

// A tone at least this long rings the bell.
constexpr int64_t kBellToneUs = 100'000;

// Cleared screen with a short centred request for a bigger window, which
// says how to go on and how to leave.
std::string too_small_notice(TermSize size);

// Whether a terminal, by its answers, takes a request for its window's size
// (XTWINOPS) without printing or misreading it: VTE's terminals and
// rxvt-unicode do it, xterm does it where its window operations are allowed
// and ignores it otherwise.  Told by the secondary DA's answer.
bool takes_window_size_request(const TerminalReports& answers);

// Whether the whole 80 x 25 picture fits (an unknown size is taken to fit).
bool fits_screen(TermSize size);

class TerminalHost final : public pc::Host {
 public:
  TerminalHost(TerminalPort& port, RenderOptions options);

  // Asks the terminal for the kitty keyboard protocol, synchronized updates,
  // its name and the colours it can show beyond what caps says, and goes on
  // at once: the first picture does not wait.  The answers are taken as they
  // come (all of them once the DA answer is in, or budget_us has passed) and
  // used from then on.
  void probe(const DisplayCaps& caps, int64_t budget_us = kProbeBudgetUs);
  bool probing() const { return probe_until_us_ >= 0; }

  // A terminal over ssh: keys' bytes may come far apart.
  void set_remote_link(bool remote) { decoder_.set_remote_link(remote); }
  void set_sound_output(SoundOutput output) { sound_output_ = output; }
  void set_volume(int percent) { audio_.set_volume(percent); }
  // The player's key repeat, for a terminal that reports key releases.
  void set_key_repeat(int64_t delay_us, int64_t period_us) { decoder_.set_repeat_timing(delay_us, period_us); }
  const audio::AudioLink& audio() const { return audio_; }
  // The terminal hung up: the program was closed without a signal.
  bool terminal_lost() const { return lost_; }

  const RenderOptions& options() const { return options_; }
  bool kitty_keyboard() const { return kitty_keyboard_; }
  PaletteControl palette() const { return colours_.palette; }

  void present(const uint8_t* page0, pc::RowMask changed, const pc::Cursor& cursor) override;
  void note_focus(const pc::Focus& focus) override { focus_ = focus; }
  void wait(int64_t deadline_us, pc::KeyboardBuffer& kb) override;
  int64_t now_us() override;
  int utc_offset_s() override;
  void tone(int freq_hz) override;
  std::string account_name() override;

 private:
  // The PC's clock: the calendar time at start, moved on by the monotonic
  // clock, less the time the PC stood still.
  int64_t calendar_us(int64_t mono_us) const {
    const int64_t still_us = stood_still_us_ + (still_since_us_ >= 0 ? mono_us - still_since_us_ : 0);
    return real_start_us_ + (mono_us - mono_start_us_) - still_us;
  }
  bool standing_still() const;
  void note_standing_still();
  void service_events();
  void redraw_all();
  void draw();
  size_t read_input();
  bool hand_over(pc::KeyboardBuffer& kb, bool sleeps);
  bool blink_timer_needed() const;
  void throw_if_closed();
  void end_answers();
  void hang_up();
  // What the XTWINOPS request asked, or its give-back, as the size changes.
  void follow_window_size();
  // Settles what the probe asked once its answers are in.
  void take_answers(int64_t mono_us);
  ScreenModes screen_modes() const;

  TerminalPort& port_;
  RenderOptions options_;
  std::optional<Renderer> renderer_;
  KeyDecoder decoder_;
  bool kitty_keyboard_ = false;
  ColourSetup colours_;  // what the probe settled
  DisplayCaps caps_;
  int64_t probe_until_us_ = -1;            // monotonic; -1: no answers awaited
  int64_t answers_due_until_us_ = -1;      // monotonic; strings from the terminal are answers until then
  int64_t drained_at_us_ = INT64_MIN / 2;  // monotonic: the last poll's input all read
  bool screen_entered_ = false;
  bool resume_pending_ = false;

  std::array<uint8_t, pc::kPageBytes> page_{};  // as last presented
  pc::RowMask undrawn_rows_ = 0;                // changed since the renderer last saw them
  pc::Cursor cursor_;
  pc::Focus focus_;  // where the hidden cursor goes
  bool have_page_ = false;
  bool picture_shown_ = false;  // the page, not the notice, is on the terminal
  bool drawn_blink_on_ = true;
  std::optional<TermSize> notice_size_;  // the notice on the terminal and its size
  TermSize size_;
  TermSize asked_size_;  // what the terminal was asked for, while that stands
  TermSize own_size_;    // its size before, given back at the end
  bool size_granted_ = false;
  bool close_once_ = false;  // Ctrl-C at the notice
  bool closed_at_notice_ = false;
  bool closing_ = false;  // for good: every wait ends in a close
  bool lost_ = false;

  std::vector<pc::BiosKey> held_keys_;  // read, not yet handed to the PC
  keys::KeyPace key_pace_;
  SoundOutput sound_output_ = SoundOutput::audio;
  audio::AudioLink audio_;
  int64_t tone_since_us_ = -1;  // for the bell: when the tone now sounding began
  bool audio_held_ = false;     // the device was closed while the PC stood still
  int64_t mono_start_us_ = 0;
  int64_t real_start_us_ = 0;
  int64_t stood_still_us_ = 0;
  int64_t still_since_us_ = -1;  // monotonic time the PC stopped at, -1 while it runs
  vga::UtcOffset utc_offset_;
};

}  // namespace fw::term
