// SPDX-License-Identifier: GPL-2.0-or-later
// The emulated PC in a web page.
//
// present() draws page 0 into the VGA picture and hands it to the page's
// canvas; wait() gives the browser the thread (the program's stack is put
// aside by Asyncify and taken up again) until a key, the deadline, the next
// turn of a blink phase that shows or the audio's closing: a program that
// waits for a key with nothing blinking has no timer running at all.  Keys
// reach the host from the page's key handler (key()), which runs while the
// program sleeps.  The speaker plays through the page's Web Audio, which
// pulls the samples (render_audio()) while it sounds, and is put to sleep
// a second after the last tone.  store_files() waits until the game folder
// is in the browser's storage.  While the page is hidden (another tab, a
// locked phone) the PC stands still: its clock does not move, nothing is
// drawn and no timer runs, and it goes on where it stopped.  The PC's word
// that a game is in play goes to the page, which keeps the screen awake and
// shows the play closer meanwhile.  The browser may discard a hidden page:
// what a close would keep is written as it hides.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "frontend/common/bios_keys.h"
#include "frontend/common/game_pad.h"
#include "frontend/common/key_places.h"
#include "frontend/common/settings.h"
#include "frontend/common/utc_offset.h"
#include "frontend/common/vga_text.h"
#include "platform/host.h"
#include "platform/keyboard.h"
#include "platform/speaker.h"

namespace fw::web {

class WebHost : public pc::Host {
 public:
  // Audio: the stream begins this far behind the PC's clock, so that a
  // tone's start and end are known before their samples are asked for.
  static constexpr int64_t kAudioLagUs = 100'000;
  static constexpr float kAmplitude = 0.3f;

  WebHost();

  void present(const uint8_t* page0, pc::RowMask changed, const pc::Cursor& cursor) override;
  void wait(int64_t deadline_us, pc::KeyboardBuffer& kb) override;
  int64_t now_us() override;
  int utc_offset_s() override;
  void tone(int freq_hz) override;
  int store_files() override;
  void clock_paced(bool on) override;

  // The player's settings (settings.h), whenever the page's panel changes
  // them: the palette they name must be in use (settings::use_palette).
  void apply(const settings::Settings& settings);

  // A key pressed on the page; whether the page keeps it from the browser
  // follows from the answer (dom_keys.h: KeyUse).  The browser's own
  // repeats (repeat) type nothing: a held key repeats as the typematic
  // repeats it, until key_up().
  int key(int place, char letter, keys::KeyState state, bool repeat = false);
  void key_up(int place) { typematic_.release(place); }
  // Keys that come up while the page has no focus are never seen.
  void keys_up() { typematic_.release_all(); }
  // A key of the page's own (an on-screen key, a gamepad's button) goes
  // down or up: id names it, keys are what it types.
  void press(int id, std::span<const pc::BiosKey> keys, bool repeats);
  void release(int id) { typematic_.release(id); }
  // A character typed on the device's keyboard, as the key that types it.
  void type(char32_t c);
  // The page was hidden or shown again.
  void set_visible(bool visible);
  // The page closes the PC, to start the program another way: every wait
  // throws pc::CloseRequest until reopen().
  void close() { closing_ = true; }
  void reopen() { closing_ = false; }
  // The next samples of the speaker, at the rate the audio started with.
  std::span<const float> render_audio(int samples);
  // What the screen shows (kPageBytes), for the page's tests.
  const uint8_t* shown_page() const { return display_.page(); }

 private:
  void refresh(int64_t mono_us);
  int64_t mono_us() const;
  // The calendar time of the PC: the real time it started at and the time
  // since, less the time it stood still.
  int64_t calendar_us(int64_t mono_us) const {
    const int64_t still_us = stood_still_us_ + (still_since_us_ >= 0 ? mono_us - still_since_us_ : 0);
    return real_start_us_ + (mono_us - mono_start_us_) - still_us;
  }
  void start_audio(int64_t now_us);
  // When the audio is to be put to sleep; pc::kNoDeadline: nothing to do.
  int64_t tend_audio(int64_t now_us);

  vga::Display display_{vga::rgba_byte_colours()};
  std::vector<uint32_t> picture_;
  std::vector<pc::BiosKey> held_keys_;  // typed, not yet handed to the PC
  keys::KeyPace key_pace_;
  keys::Typematic typematic_;
  pc::Speaker speaker_;
  float amplitude_ = kAmplitude;
  bool audio_on_ = false;
  bool audio_held_ = false;  // closed while the PC stood still, with a tone on
  int audio_rate_hz_ = 0;
  int64_t audio_base_us_ = 0;
  int64_t audio_samples_done_ = 0;
  std::vector<float> audio_scratch_;
  int64_t mono_start_us_ = 0;
  int64_t real_start_us_ = 0;
  int64_t woke_at_us_ = -1'000'000;  // monotonic time the browser last gave the thread back
  int64_t stood_still_us_ = 0;
  int64_t still_since_us_ = -1;  // monotonic time the page was hidden at, -1 while shown
  bool put_away_ = false;        // hidden, and the program not yet told
  bool closing_ = false;
  vga::UtcOffset utc_offset_;
};

}  // namespace fw::web
