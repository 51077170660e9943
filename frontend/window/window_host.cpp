#include "frontend/window/window_host.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

#include "frontend/window/sdl_keys.h"

namespace fw::window {

WindowHost::WindowHost(WindowPort& port, Screen& screen)
    : port_(port), screen_(screen), mono_start_us_(port.monotonic_us()), real_start_us_(port.realtime_us()) {
  // Keys come as scan codes; no input method is wanted.
  SDL_StopTextInput();
}

void WindowHost::present(const uint8_t* page0, pc::RowMask changed, const pc::Cursor& cursor) {
  if (!have_page_) changed = pc::kAllRows;
  // Only the rows the PC counts as changed can differ; a rewrite of what was
  // there draws no picture.
  bool differs = !have_page_ || !(cursor == cursor_);
  constexpr int kRowBytes = pc::kColumns * 2;
  for (int y = 0; y < pc::kRows; ++y) {
    if (!(changed & (pc::RowMask{1} << y))) continue;
    uint8_t* row = page_.data() + y * kRowBytes;
    if (std::memcmp(row, page0 + y * kRowBytes, kRowBytes) == 0) continue;
    std::memcpy(row, page0 + y * kRowBytes, kRowBytes);
    differs = true;
  }
  if (differs) {
    cursor_ = cursor;
    page_blinks_ = vga::has_blinking_cells(page_.data());
    page_changed_ = true;
    have_page_ = true;
  }
  take_events();
  refresh(port_.monotonic_us());
}

void WindowHost::refresh(int64_t mono_us) {
  if (!have_page_) return;
  const bool blink_on = vga::blink_on_at(mono_us);
  const bool cursor_on = vga::cursor_on_at(mono_us);
  const bool redraw = page_changed_ || (page_blinks_ && blink_on != shown_blink_on_) ||
                      (vga::cursor_visible(cursor_) && cursor_on != shown_cursor_on_);
  if (redraw) {
    vga::draw_screen(page_.data(), cursor_, blink_on, cursor_on, screen_.canvas());
    screen_.show();
    ++pictures_drawn_;
    page_changed_ = false;
    shown_blink_on_ = blink_on;
    shown_cursor_on_ = cursor_on;
  } else if (uncovered_) {
    screen_.show_again();
  }
  uncovered_ = false;
}

void WindowHost::take_events() {
  SDL_Event event;
  while (SDL_PollEvent(&event) == 1) handle(event);
}

void WindowHost::handle(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT: close_requested_ = true; return;
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SHOWN: uncovered_ = true; return;
        default: return;
      }
    case SDL_KEYDOWN: {
      const SDL_Keysym& k = event.key.keysym;
      if (is_fullscreen_key(k.scancode, k.mod)) {
        if (event.key.repeat == 0) screen_.toggle_fullscreen();
        return;
      }
      if (const auto key = bios_key(k.scancode, k.sym, k.mod)) held_keys_.push_back(*key);
      return;
    }
    default: return;
  }
}

bool WindowHost::hand_over(pc::KeyboardBuffer& kb) {
  if (held_keys_.empty()) return false;
  for (const pc::BiosKey key : held_keys_) kb.push(key);  // a full buffer drops keys, as the BIOS did
  held_keys_.clear();
  return true;
}

void WindowHost::wait(int64_t deadline_us, pc::KeyboardBuffer& kb) {
  bool looked = false;
  for (;;) {
    take_events();
    if (close_requested_) {
      // Keys typed before the close must not answer what the program asks now.
      close_requested_ = false;
      held_keys_.clear();
      throw pc::CloseRequest{};
    }
    if (hand_over(kb)) return;
    const int64_t mono_us = port_.monotonic_us();
    refresh(mono_us);
    const int64_t now = calendar_us(mono_us);
    if (looked && now >= deadline_us) return;

    int64_t timeout_us = -1;  // none: sleep until an event
    const auto limit = [&](int64_t after_us) {
      const int64_t t = std::max<int64_t>(0, after_us);
      timeout_us = timeout_us < 0 ? t : std::min(timeout_us, t);
    };
    if (deadline_us != pc::kNoDeadline) limit(deadline_us - now);
    if (const int64_t audio_at = audio_.tend(now); audio_at != pc::kNoDeadline) limit(audio_at - now);
    if (have_page_ && page_blinks_) limit(vga::next_blink_turn_us(mono_us) - mono_us);
    if (have_page_ && vga::cursor_visible(cursor_)) limit(vga::next_cursor_turn_us(mono_us) - mono_us);
    port_.wait_event(timeout_us);
    looked = true;
  }
}

int64_t WindowHost::now_us() { return calendar_us(port_.monotonic_us()); }

int WindowHost::utc_offset_s() {
  const int64_t mono_us = port_.monotonic_us();
  return utc_offset_.at(mono_us, calendar_us(mono_us));
}

void WindowHost::tone(int freq_hz) {
  if (!sound_) return;
  const int64_t now = now_us();
  speaker_.set(now, freq_hz);
  if (freq_hz != 0) audio_.start(now, now);
}

}  // namespace fw::window
