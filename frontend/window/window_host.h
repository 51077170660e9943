// SPDX-License-Identifier: GPL-2.0-or-later
// The emulated PC shown in a window of its own.
//
// present() draws page 0 into the VGA picture and shows it; wait() sleeps in
// the port's event wait until a key, the deadline, the next turn of a blink
// phase that shows (blinking cells, the cursor) or the audio's closing, so
// the window is drawn only when page 0, the cursor or a phase changes and an
// idle program costs no CPU at all.  Keys come from the keyboard's scan codes
// (sdl_keys.h), each press one key, and a held key repeats as the PC
// keyboard's typematic repeats it (game_pad.h), at the player's delay and
// rate.  A game controller's buttons are keys too, as game_pad.h maps them,
// a held d-pad repeating as a held key.  Closing the window throws pc::CloseRequest from
// wait(): the program ends as at its Quit, and may still ask its questions
// in the window, which stays until the program has ended.  A display that
// has gone is a close at every wait from then on, with nothing drawn: nobody
// is left to answer.
#pragma once

#include <SDL_events.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "frontend/audio/audio_out.h"
#include "frontend/common/bios_keys.h"
#include "frontend/common/game_pad.h"
#include "frontend/common/utc_offset.h"
#include "frontend/common/vga_text.h"
#include "frontend/window/screen.h"
#include "frontend/window/window_port.h"
#include "platform/host.h"
#include "platform/keyboard.h"
#include "platform/speaker.h"

namespace fw::window {

class WindowHost : public pc::Host {
 public:
  WindowHost(WindowPort& port, Screen& screen);

  // Off: the speaker stays silent and the audio is never touched.
  void set_sound(bool on) { sound_ = on; }
  // The player's settings: how held keys repeat, how loud the speaker is.
  void set_key_repeat(int64_t delay_us, int64_t period_us) { typematic_.set_timing(delay_us, period_us); }
  void set_volume(int percent) { audio_.set_volume(percent); }

  void present(const uint8_t* page0, pc::RowMask changed, const pc::Cursor& cursor) override;
  void wait(int64_t deadline_us, pc::KeyboardBuffer& kb) override;
  int64_t now_us() override;
  int utc_offset_s() override;
  void tone(int freq_hz) override;
  std::string account_name() override;

  // The picture as last shown, kScreenWidth x kScreenHeight, and how many
  // times one was drawn.
  std::span<const uint32_t> picture() const { return screen_.picture(); }
  bool display_lost() const { return display_lost_; }
  int64_t pictures_drawn() const { return pictures_drawn_; }

 private:
  // Runs call unless the display has gone, and notes it when call finds so.
  template <typename Call>
  void on_display(Call call);
  void take_events();
  void handle(const SDL_Event& event);
  // Draws a new picture when what it shows has changed.
  void refresh(int64_t mono_us);
  int64_t calendar_us(int64_t mono_us) const { return real_start_us_ + (mono_us - mono_start_us_); }

  WindowPort& port_;
  Screen& screen_;
  vga::Display display_;
  bool uncovered_ = false;  // the window needs its picture again
  int64_t pictures_drawn_ = 0;

  std::vector<pc::BiosKey> held_keys_;  // typed, not yet handed to the PC
  keys::KeyPace key_pace_;
  keys::Typematic typematic_;           // the keyboard's and the controller's
  bool close_requested_ = false;
  bool display_lost_ = false;  // for good: every wait ends in a close
  bool sound_ = true;
  pc::Speaker speaker_;
  audio::AudioOut audio_{speaker_};
  int64_t mono_start_us_ = 0;
  int64_t real_start_us_ = 0;
  vga::UtcOffset utc_offset_;
};

}  // namespace fw::window
