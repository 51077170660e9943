// SPDX-License-Identifier: GPL-2.0-or-later
#include "frontend/web/web_host.h"

#include <time.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "frontend/audio/linger.h"
#include "frontend/common/bios_keys.h"
#include "frontend/common/clock.h"
#include "frontend/web/dom_keys.h"
#include "frontend/web/page.h"

namespace fw::web {
namespace {

// With the deadline already past, a wake 400 us ago lets wait() return at once, while one 5,000 us
// ago costs another turn of the browser with a timeout of 0.
constexpr int64_t kFreshUs = 1'000;

}  // namespace

// The real-time start is read only here and calendar_us() adds monotonic time to it, so setting
// the system clock during a run does not make now_us() jump.
WebHost::WebHost()
    : picture_(static_cast<size_t>(vga::kScreenWidth) * vga::kScreenHeight),
      mono_start_us_(clock_us(CLOCK_MONOTONIC)),
      real_start_us_(clock_us(CLOCK_REALTIME)) {}

int64_t WebHost::mono_us() const { return clock_us(CLOCK_MONOTONIC); }

void WebHost::present(const uint8_t* page0, pc::RowMask changed, const pc::Cursor& cursor) {
  display_.take(page0, changed, cursor);
  refresh(mono_us());
}

// While the page is hidden the display still takes what present() gives it, but drawing is put off
// until wait() refreshes after the return.
void WebHost::refresh(int64_t mono_us) {
  if (still_since_us_ >= 0 || !display_.stale(mono_us)) return;
  const vga::PixelRows rows = display_.draw(mono_us, picture_);
  if (rows.top < rows.bottom) fw_page_show(picture_.data(), rows.top, rows.bottom);
}

void WebHost::apply(const settings::Settings& settings) {
  typematic_.set_timing(settings.repeat_delay_us(), settings.repeat_period_us());
  // A volume of 50 gives 0.3 * 50 / 100 = 0.15.
  amplitude_ = kAmplitude * static_cast<float>(settings.volume_percent) / 100.0f;
  display_.set_colours(vga::rgba_byte_colours());
}

// A browser repeat skips the press but still returns its use, so the page treats it like the first
// stroke.
int WebHost::key(int place, char letter, keys::KeyState state, bool repeat) {
  const KeyUse use = key_use(place, state);
  if (!repeat && (use == KeyUse::pc || use == KeyUse::pc_and_browser)) {
    const pc::BiosKey k = *keys::key_at(place, letter, state);
    typematic_.press(place, std::span(&k, 1), true, mono_us(), held_keys_);
  }
  return static_cast<int>(use);
}

void WebHost::press(int id, std::span<const pc::BiosKey> keys, bool repeats) {
  typematic_.press(id, keys, repeats, mono_us(), held_keys_);
}

void WebHost::type(char32_t c) {
  // Only printable ASCII gets through. It bypasses the typematic, so it neither repeats nor needs
  // a release.
  if (c >= ' ' && c <= '~') held_keys_.push_back(keys::ordinary(c));
}

void WebHost::set_visible(bool visible) {
  const int64_t mono = mono_us();
  if (!visible && still_since_us_ < 0) {
    still_since_us_ = mono;
    put_away_ = true;
    typematic_.release_all();  // what comes up while hidden is not seen
    // The audio would sound on in real time: it starts again in step when
    // the PC goes on.
    if (audio_on_) {
      fw_page_audio(0);
      audio_on_ = false;
      audio_held_ = true;
    }
  } else if (visible && still_since_us_ >= 0) {
    // Hidden at 5 s and shown at 8 s adds 3 s here, just what calendar_us() was already
    // subtracting, so the PC's clock goes on without a jump.
    stood_still_us_ += mono - still_since_us_;
    still_since_us_ = -1;
  }
}

void WebHost::wait(int64_t deadline_us, pc::KeyboardBuffer& kb) {
  bool looked = false;
  const bool sleeps = deadline_us > now_us();
  for (;;) {
    // Tested on each turn, before the hidden case, because close() can be called during
    // fw_page_sleep(); a hidden page's wait ends too once it wakes.
    if (closing_) throw pc::CloseRequest{};
    if (still_since_us_ >= 0) {
      // The exchange makes keep() run once per hiding, before the sleep, however often that sleep
      // is interrupted.
      if (std::exchange(put_away_, false)) keep();
      fw_page_sleep(-1.0);  // until the page is shown again
      continue;
    }
    const int64_t mono = mono_us();
    // Repeats that are due must join held_keys_ before the hand-over below.
    const int64_t repeat_at = typematic_.repeat(mono, held_keys_);
    if (key_pace_.hand_over(held_keys_, kb, sleeps)) return;
    refresh(mono);
    const int64_t now = calendar_us(mono);
    if (std::exchange(audio_held_, false) && !speaker_.silent_from(now)) start_audio(now);
    // A look that only collects what is there needs no turn of the browser
    // right after one: what it had for us it has given (and a turn would
    // keep the picture of a key from the frame it came in).
    if (now >= deadline_us && (looked || mono - woke_at_us_ < kFreshUs)) return;

    int64_t timeout_us = -1;  // none: sleep until a key
    // Keeps the nearest instant: 20,000 us and 8,000 us away give 8,000. A past one becomes 0,
    // since a negative timeout would sleep until a key. Each instant is paired with the "now" of
    // its own clock, calendar or monotonic.
    const auto limit = [&](int64_t at_us, int64_t from_us) {
      if (at_us == pc::kNoDeadline) return;
      const int64_t t = std::max<int64_t>(0, at_us - from_us);
      timeout_us = timeout_us < 0 ? t : std::min(timeout_us, t);
    };
    limit(deadline_us, now);
    // This call also puts the audio to sleep when its time has come.
    limit(tend_audio(now), now);
    limit(display_.next_turn_us(mono), mono);
    limit(repeat_at, mono);
    fw_page_sleep(timeout_us < 0 ? -1.0 : static_cast<double>(timeout_us) / 1000.0);
    woke_at_us_ = mono_us();
    looked = true;
  }
}

int64_t WebHost::now_us() { return calendar_us(mono_us()); }

int WebHost::utc_offset_s() {
  const int64_t mono = mono_us();
  return utc_offset_.at(mono, calendar_us(mono));
}

void WebHost::tone(int freq_hz) {
  const int64_t now = now_us();
  if (!audio_on_) {
    // A speaker that cannot sound keeps nothing: its changes would pile up
    // unrendered.
    if (freq_hz == 0) return;
    start_audio(now);
    if (!audio_on_) return;
  }
  speaker_.set(now, freq_hz);
}

void WebHost::start_audio(int64_t now_us) {
  audio_rate_hz_ = fw_page_audio(1);
  // audio_on_ stays false here, so the next tone() with a frequency tries again.
  if (audio_rate_hz_ <= 0) return;
  audio_on_ = true;
  // At 48,000 Hz the lag amounts to 4,800 samples.
  audio_base_us_ = now_us - kAudioLagUs;
  audio_samples_done_ = 0;
}

int64_t WebHost::tend_audio(int64_t now_us) {
  const int64_t close_at =
      audio::close_time(audio_on_, speaker_.silent_from(now_us), speaker_.silent_since_us());
  if (now_us < close_at) return close_at;
  if (audio_on_) {
    fw_page_audio(0);
    audio_on_ = false;
  }
  return pc::kNoDeadline;
}

// The span points into audio_scratch_ and holds only until the next call; with the audio off it is
// all silence.
std::span<const float> WebHost::render_audio(int samples) {
  audio_scratch_.assign(static_cast<size_t>(std::max(samples, 0)), 0.0f);
  if (!audio_on_) return audio_scratch_;
  speaker_.render(audio_base_us_, audio_samples_done_, audio_rate_hz_, amplitude_, audio_scratch_);
  audio_samples_done_ += samples;
  return audio_scratch_;
}

// Whatever errno the page reports, the caller sees EIO.
int WebHost::store_files() { return fw_page_store() == 0 ? 0 : EIO; }

void WebHost::clock_paced(bool on) { fw_page_playing(on ? 1 : 0); }

}  // namespace fw::web
