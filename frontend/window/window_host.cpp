// SPDX-License-Identifier: GPL-2.0-or-later
#include "frontend/window/window_host.h"

#include <SDL.h>

#include <algorithm>
#include <optional>

#include "frontend/common/account.h"
#include "frontend/common/bios_keys.h"
#include "frontend/window/sdl_keys.h"

namespace fw::window {
namespace {

// A controller's buttons are held apart from the keyboard's scan codes.
constexpr int kPadId = 1000;

// Joins the emulated PC to the window. present() takes a new text page and draws it; wait() is the
// loop in which time passes: it takes SDL's events, lets typematic_ turn presses and repeats into
// held_keys_, has key_pace_ move those to the BIOS buffer, and sleeps until the next thing is due.
// Work on the display runs through on_display(), which turns a DisplayLost into a flag that wait()
// reports as a CloseRequest.
std::optional<keys::PadButton> pad_button(uint8_t button) {
  switch (button) {
    case SDL_CONTROLLER_BUTTON_A: return keys::PadButton::a;
    case SDL_CONTROLLER_BUTTON_B: return keys::PadButton::b;
    case SDL_CONTROLLER_BUTTON_X: return keys::PadButton::x;
    case SDL_CONTROLLER_BUTTON_BACK: return keys::PadButton::back;
    case SDL_CONTROLLER_BUTTON_START: return keys::PadButton::start;
    case SDL_CONTROLLER_BUTTON_DPAD_UP: return keys::PadButton::up;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return keys::PadButton::down;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return keys::PadButton::left;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return keys::PadButton::right;
    default: return std::nullopt;
  }
}

}  // namespace

WindowHost::WindowHost(WindowPort& port, Screen& screen)
    : port_(port), screen_(screen), mono_start_us_(port.monotonic_us()), real_start_us_(port.realtime_us()) {
  // Keys come as scan codes; no input method is wanted.
  SDL_StopTextInput();
}

void WindowHost::present(const uint8_t* page0, pc::RowMask changed, const pc::Cursor& cursor) {
  display_.take(page0, changed, cursor);
  // Events come first, so that a window found uncovered is redrawn by the refresh that follows.
  take_events();
  refresh(port_.monotonic_us());
}

template <typename Call>
void WindowHost::on_display(Call call) {
  // Once the display is lost, no further call reaches it.
  if (display_lost_) return;
  try {
    call();
  } catch (const DisplayLost&) {
    display_lost_ = true;
  }
}

void WindowHost::refresh(int64_t mono_us) {
  if (!display_.has_page()) return;
  on_display([&] {
    if (display_.stale(mono_us)) {
      const vga::PixelRows band = display_.draw(mono_us, screen_.canvas());
      screen_.show(display_.drawn_cells(), band);
      ++pictures_drawn_;
    }
    // show() may have sent only the changed cells, so an uncovered window needs the whole picture
    // as well.
    if (uncovered_) screen_.show_again();
    uncovered_ = false;
  });
}

void WindowHost::take_events() {
  on_display([&] {
    SDL_Event event;
    while (SDL_PollEvent(&event) == 1) handle(event);
  });
}

void WindowHost::handle(const SDL_Event& event) {
  switch (event.type) {
    // Only noted here; wait() throws once the events are taken.
    case SDL_QUIT: close_requested_ = true; return;
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SHOWN: uncovered_ = true; return;
        // Keys that come up elsewhere are never seen to come up here.
        case SDL_WINDOWEVENT_FOCUS_LOST: typematic_.release_all(); return;
        default: return;
      }
    case SDL_KEYDOWN: {
      const SDL_Keysym& k = event.key.keysym;
      if (is_fullscreen_key(k.scancode, k.mod)) {
        // Holding the key down must not flip the window back and forth.
        if (event.key.repeat == 0) screen_.toggle_fullscreen();
        return;
      }
      // The keyboard's own repeats are the system's: ours follow the
      // player's delay and rate.
      if (event.key.repeat != 0) return;
      if (const auto key = bios_key(k.scancode, k.sym, k.mod))
        typematic_.press(k.scancode, std::span(&*key, 1), true, port_.monotonic_us(), held_keys_);
      return;
    }
    case SDL_KEYUP: typematic_.release(event.key.keysym.scancode); return;
    // A controller plugged in (or there at the start) is opened to get its
    // buttons; SDL closes it when it goes.
    case SDL_CONTROLLERDEVICEADDED: SDL_GameControllerOpen(event.cdevice.which); return;
    // Releases held keyboard keys too, as the lost controller's buttons can send no release of
    // their own.
    case SDL_CONTROLLERDEVICEREMOVED: typematic_.release_all(); return;
    case SDL_CONTROLLERBUTTONDOWN:
      if (const auto button = pad_button(event.cbutton.button)) {
        // Button A, SDL's 0, is held as 1000, above SDL's scan codes, which stay below 512.
        typematic_.press(kPadId + event.cbutton.button, keys::pad_keys(*button), keys::pad_repeats(*button),
                         port_.monotonic_us(), held_keys_);
      }
      return;
    case SDL_CONTROLLERBUTTONUP: typematic_.release(kPadId + event.cbutton.button); return;
    default: return;
  }
}

void WindowHost::wait(int64_t deadline_us, pc::KeyboardBuffer& kb) {
  // Even with a deadline already past, the port is asked once for events before the wait ends.
  bool looked = false;
  const bool sleeps = deadline_us > now_us();
  for (;;) {
    take_events();
    if (close_requested_ || display_lost_) {
      // Keys typed before the close must not answer what the program asks now.
      close_requested_ = false;
      held_keys_.clear();
      throw pc::CloseRequest{};
    }
    const int64_t mono_us = port_.monotonic_us();
    // Repeats that are due join held_keys_ before the handing over, so they need no further turn.
    const int64_t repeat_at = typematic_.repeat(mono_us, held_keys_);
    if (key_pace_.hand_over(held_keys_, kb, sleeps)) return;
    refresh(mono_us);
    const int64_t now = calendar_us(mono_us);
    if (looked && now >= deadline_us) return;

    int64_t timeout_us = -1;  // none: sleep until an event
    const auto limit = [&](int64_t after_us) {
      // Something overdue by 20 us gives 0, not -20, since a negative timeout means no limit. Of
      // 500 and 33 the 33 stays.
      const int64_t t = std::max<int64_t>(0, after_us);
      timeout_us = timeout_us < 0 ? t : std::min(timeout_us, t);
    };
    if (deadline_us != pc::kNoDeadline) limit(deadline_us - now);
    // The deadline and the audio are measured against now, the picture and the repeats against
    // mono_us; the two clocks must not be mixed in a subtraction.
    if (const int64_t audio_at = audio_.tend(now); audio_at != pc::kNoDeadline) limit(audio_at - now);
    if (const int64_t turn_us = display_.next_turn_us(mono_us); turn_us != pc::kNoDeadline)
      limit(turn_us - mono_us);
    if (repeat_at != pc::kNoDeadline) limit(repeat_at - mono_us);
    // A display lost during the sleep sets the flag, and the next turn of the loop throws.
    on_display([&] { port_.wait_event(timeout_us); });
    looked = true;
  }
}

std::string WindowHost::account_name() { return cli::account_name(); }

int64_t WindowHost::now_us() { return calendar_us(port_.monotonic_us()); }

int WindowHost::utc_offset_s() {
  const int64_t mono_us = port_.monotonic_us();
  return utc_offset_.at(mono_us, calendar_us(mono_us));
}

void WindowHost::tone(int freq_hz) {
  if (!sound_) return;
  const int64_t now = now_us();
  speaker_.set(now, freq_hz);
  // A frequency of 0 is silence: the speaker is told, but the audio is not started for it.
  if (freq_hz != 0) audio_.start(now);
}

}  // namespace fw::window
