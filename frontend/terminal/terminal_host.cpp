// SPDX-License-Identifier: GPL-2.0-or-later
#include "frontend/terminal/terminal_host.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "frontend/common/account.h"

namespace fw::term {
namespace {

// Kitty keyboard flags and DECRQM for synchronized update come first, primary
// DA last: every terminal answers that one, so its answer ends the wait.
constexpr std::string_view kModeQuestions = "\x1b[?u\x1b[?2026$p";
constexpr std::string_view kPrimaryDa = "\x1b[c";
// Who the terminal is, for a request of its window's size.
constexpr std::string_view kSecondaryDa = "\x1b[>c";

// How long input drained by a poll counts as still drained.
constexpr int64_t kDrainedFreshUs = 1'000;

bool blink_on_at(int64_t mono_us) { return (mono_us / kBlinkHalfPeriodUs) % 2 == 0; }

int64_t next_blink_toggle_us(int64_t mono_us) { return (mono_us / kBlinkHalfPeriodUs + 1) * kBlinkHalfPeriodUs; }

}  // namespace

std::string too_small_notice(TermSize size) {
  const int columns = std::max(size.columns, 1);
  const int rows = std::max(size.rows, 1);
  const std::string now = "(now " + std::to_string(size.columns) + " x " + std::to_string(size.rows) + ")";
  // Within 40 x 10, the smallest window anyone is expected to start in.
  const std::array<std::string_view, 5> lines{"FALLWERK needs a terminal of 80 x 25", now, "",
                                              "Make the window larger to go on,", "or press Ctrl-C to quit."};

  std::string out = "\x1b[0m\x1b[?25l\x1b[H\x1b[2J";
  const int top = std::max(0, (rows - static_cast<int>(lines.size())) / 2);
  for (size_t i = 0; i < lines.size(); ++i) {
    const int row = top + static_cast<int>(i);
    if (row >= rows) break;
    const std::string_view line = lines[i].substr(0, static_cast<size_t>(columns));
    const int column = (columns - static_cast<int>(line.size())) / 2;
    out += "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H";
    out += line;
  }
  return out;
}

bool takes_window_size_request(const TerminalReports& answers) {
  switch (answers.secondary_da_type) {
    case 41:  // xterm
    case 65:  // VTE
    case 85:  // rxvt-unicode
      return true;
    default: return false;
  }
}

bool fits_screen(TermSize size) {
  if (size.columns <= 0 || size.rows <= 0) return true;
  return size.columns >= pc::kColumns && size.rows >= pc::kRows;
}

TerminalHost::TerminalHost(TerminalPort& port, RenderOptions options)
    : port_(port),
      options_(options),
      size_(port.size()),
      mono_start_us_(port.monotonic_us()),
      real_start_us_(port.realtime_us()) {
  renderer_.emplace(options_);
}

void TerminalHost::probe(const DisplayCaps& caps, int64_t budget_us) {
  caps_ = caps;
  std::string questions(kModeQuestions);
  questions += colour_questions(caps);
  if (!fits_screen(size_) && !caps.linux_console) questions += kSecondaryDa;
  questions += kPrimaryDa;
  port_.write(questions);
  probe_until_us_ = port_.monotonic_us() + budget_us;
  answers_due_until_us_ = port_.monotonic_us() + std::max(budget_us, kAnswersDueUs);
  decoder_.set_answers_due(true);
}

void TerminalHost::take_answers(int64_t mono_us) {
  const TerminalReports& reports = decoder_.reports();
  if (probe_until_us_ < 0 || (!reports.primary_da && mono_us < probe_until_us_)) return;
  probe_until_us_ = -1;
  kitty_keyboard_ = reports.kitty_keyboard;
  colours_ = settle_colours(caps_, reports);
  if (!fits_screen(size_) && takes_window_size_request(reports)) {
    own_size_ = size_;
    asked_size_ = {std::max(size_.columns, pc::kColumns), std::max(size_.rows, pc::kRows)};
  }
  RenderOptions next = options_;
  next.sync_updates = reports.sync_mode == 1 || reports.sync_mode == 2;
  next.repeat = options_.repeat || names_repeating_terminal(reports.version);
  next.color = colours_.color_mode;
  next.bright_backgrounds = colours_.bright_backgrounds;
  const bool looks_change =
      next.color != options_.color || next.bright_backgrounds != options_.bright_backgrounds;
  options_ = next;
  if (looks_change) {
    renderer_.emplace(options_);
  } else {
    renderer_->retune(options_.sync_updates, options_.repeat);
  }
  if (screen_entered_ && port_.active()) {
    port_.enter_screen(screen_modes());
    decoder_.set_kitty_protocol(kitty_keyboard_);
  }
  if (looks_change) draw();
}

ScreenModes TerminalHost::screen_modes() const {
  return ScreenModes{
      true,        kitty_keyboard_, options_.sync_updates, colours_.palette, colours_.own_colours,
      asked_size_, own_size_};
}

void TerminalHost::present(const uint8_t* page0, pc::RowMask changed, const pc::Cursor& cursor) {
  if (!have_page_) changed = pc::kAllRows;
  constexpr int kRowBytes = pc::kColumns * 2;
  for (int y = 0; y < pc::kRows; ++y) {
    if (changed & (pc::RowMask{1} << y))
      std::copy_n(page0 + y * kRowBytes, kRowBytes, page_.begin() + y * kRowBytes);
  }
  undrawn_rows_ |= changed;
  cursor_ = cursor;
  have_page_ = true;
  service_events();
  draw();
}

void TerminalHost::wait(int64_t deadline_us, pc::KeyboardBuffer& kb) {
  bool polled = false;
  const bool sleeps = deadline_us > now_us();
  for (;;) {
    service_events();
    throw_if_closed();
    if (standing_still()) {
      // Closed at the notice, the program is on its way out: a look at the
      // keys on that way does not wait for the window (a question does).
      if (closed_at_notice_ && deadline_us <= calendar_us(port_.monotonic_us())) return;
      // Nobody can see the PC (the window is too small, or we are stopped
      // in the background): it stands still, keys typed meanwhile kept for
      // it, until a signal or a key changes that.  The audio thread would run
      // on in real time: it stops, and starts again in step when the PC goes on.
      if (audio_.playing()) {
        audio_.stop();
        audio_held_ = true;
      }
      decoder_.release_keys();  // a held key is not to run on while nobody sees
      const int64_t mono_us = port_.monotonic_us();
      if (decoder_.deadline_us() <= mono_us) decoder_.expire(mono_us, held_keys_);
      const int64_t timeout_us = decoder_.deadline_us() == pc::kNoDeadline ? -1 : decoder_.deadline_us() - mono_us;
      const PollResult r = port_.poll(timeout_us);
      const size_t got = r.input ? read_input() : 0;
      if (r.hangup && got == 0) hang_up();
      take_answers(port_.monotonic_us());
      continue;
    }
    if (hand_over(kb, sleeps)) return;
    const int64_t mono_us = port_.monotonic_us();
    if (decoder_.deadline_us() <= mono_us) decoder_.expire(mono_us, held_keys_);
    const int64_t repeat_at = decoder_.repeat(mono_us, held_keys_);
    if (hand_over(kb, sleeps)) return;
    if (blink_timer_needed() && blink_on_at(mono_us) != drawn_blink_on_) draw();

    const int64_t now = calendar_us(mono_us);
    if (std::exchange(audio_held_, false) && !audio_.silent_from(now)) {
      audio_.start(now);  // a tone held on while the PC stood still
    }
    // A look that only collects what is there needs no poll right after
    // one that found nothing more: the input has just been drained.
    if (now >= deadline_us && (polled || mono_us - drained_at_us_ < kDrainedFreshUs)) return;
    const int64_t audio_at = audio_.tend(now);
    int64_t timeout_us = -1;  // none: sleep until something happens
    const auto limit = [&](int64_t mono_at_us) {
      const int64_t t = std::max<int64_t>(0, mono_at_us - mono_us);
      timeout_us = timeout_us < 0 ? t : std::min(timeout_us, t);
    };
    if (deadline_us != pc::kNoDeadline) timeout_us = now >= deadline_us ? 0 : deadline_us - now;
    if (audio_at != pc::kNoDeadline) limit(mono_us + (audio_at - now));
    if (decoder_.deadline_us() != pc::kNoDeadline) limit(decoder_.deadline_us());
    if (repeat_at != pc::kNoDeadline) limit(repeat_at);
    if (blink_timer_needed()) limit(next_blink_toggle_us(mono_us));
    if (probe_until_us_ >= 0) limit(probe_until_us_);

    const PollResult r = port_.poll(timeout_us);
    polled = true;
    const size_t got = r.input ? read_input() : 0;
    const int64_t after_us = port_.monotonic_us();
    if (!r.hangup) drained_at_us_ = after_us;
    take_answers(after_us);
    // A hung-up terminal keeps poll() awake: no key can come any more.
    if (r.hangup && got == 0) hang_up();
  }
}

std::string TerminalHost::account_name() { return cli::account_name(); }

int64_t TerminalHost::now_us() { return calendar_us(port_.monotonic_us()); }

int TerminalHost::utc_offset_s() {
  const int64_t mono_us = port_.monotonic_us();
  return utc_offset_.at(mono_us, calendar_us(mono_us));
}

void TerminalHost::tone(int freq_hz) {
  const int64_t now = now_us();
  switch (sound_output_) {
    case SoundOutput::none: return;
    case SoundOutput::bell:
      // A bell for each 2 ms beep would be noise: only a long tone rings.
      if (freq_hz != 0) {
        if (tone_since_us_ < 0) tone_since_us_ = now;
      } else if (tone_since_us_ >= 0) {
        if (now - tone_since_us_ >= kBellToneUs && port_.active()) port_.write("\a");
        tone_since_us_ = -1;
      }
      return;
    case SoundOutput::audio:
      audio_.tone(now, freq_hz);
      if (freq_hz != 0) audio_.start(now);
      return;
  }
}

void TerminalHost::end_answers() {
  answers_due_until_us_ = -1;
  decoder_.set_answers_due(false);
}

void TerminalHost::throw_if_closed() {
  if (!closing_ && !close_once_) return;
  if (std::exchange(close_once_, false)) closed_at_notice_ = true;
  // Keys typed before the close must not answer what the program asks now.
  held_keys_.clear();
  decoder_.release_keys();
  throw pc::CloseRequest{};
}

void TerminalHost::hang_up() {
  closing_ = true;
  lost_ = true;
  throw_if_closed();
}

void TerminalHost::follow_window_size() {
  if (asked_size_.columns == 0) return;
  if (size_ == asked_size_) {
    size_granted_ = true;
    return;
  }
  if (!size_granted_ && size_ == own_size_) return;  // not yet
  // Refused, or sized since by the user: the size is theirs, and stays.
  asked_size_ = own_size_ = {};
  size_granted_ = false;
  if (screen_entered_ && port_.active()) port_.enter_screen(screen_modes());
}

void TerminalHost::service_events() {
  const PortEvents events = port_.take_events();
  if (events.closed) closing_ = true;
  if (events.resumed || resume_pending_) {
    resume_pending_ = !port_.resume();  // in the background: wait for the next SIGCONT
    if (!resume_pending_) {
      redraw_all();
      return;
    }
  }
  if (events.resized) redraw_all();
  note_standing_still();
}

bool TerminalHost::standing_still() const { return have_page_ && (!port_.active() || !fits_screen(size_)); }

void TerminalHost::note_standing_still() {
  const int64_t mono_us = port_.monotonic_us();
  if (standing_still()) {
    if (still_since_us_ < 0) still_since_us_ = mono_us;
  } else if (still_since_us_ >= 0) {
    stood_still_us_ += mono_us - still_since_us_;
    still_since_us_ = -1;
  }
}

void TerminalHost::redraw_all() {
  size_ = port_.size();
  follow_window_size();
  renderer_->invalidate();
  notice_size_.reset();
  picture_shown_ = false;
  draw();
}

void TerminalHost::draw() {
  if (!have_page_ || !port_.active()) return;  // after a stop: all is drawn again on resume
  if (closing_) return;                        // nobody to see it
  if (!screen_entered_) {
    port_.enter_screen(screen_modes());
    decoder_.set_kitty_protocol(kitty_keyboard_);
    screen_entered_ = true;
  }
  if (!fits_screen(size_)) {
    if (notice_size_ != size_) notice_size_ = port_.write(too_small_notice(size_)) ? std::optional(size_) : std::nullopt;
    picture_shown_ = false;
    note_standing_still();
    return;
  }
  if (notice_size_) {
    renderer_->invalidate();
    notice_size_.reset();
  }
  drawn_blink_on_ = blink_on_at(port_.monotonic_us());
  const std::string_view bytes =
      renderer_->frame(page_.data(), std::exchange(undrawn_rows_, 0), cursor_, drawn_blink_on_, focus_);
  picture_shown_ = true;
  note_standing_still();
  // A terminal that took not all of it shows something else: all again.
  if (!bytes.empty() && !port_.write(bytes)) renderer_->invalidate();
}

size_t TerminalHost::read_input() {
  std::array<uint8_t, 4096> buffer;  // each wake reads into it: not cleared first
  size_t total = 0;
  for (;;) {
    const size_t n = port_.read(buffer);
    total += n;
    if (n > 0) {
      const int64_t mono_us = port_.monotonic_us();
      if (answers_due_until_us_ >= 0 && mono_us >= answers_due_until_us_) end_answers();
      decoder_.feed(buffer.data(), n, mono_us, held_keys_);
      // The primary DA's answer comes after all the others.
      if (answers_due_until_us_ >= 0 && decoder_.reports().primary_da) end_answers();
    }
    // Ctrl-C is a key like any other, but at the notice, where the program
    // cannot be reached, it closes it.
    if (decoder_.take_interrupt() && standing_still()) close_once_ = true;
    if (decoder_.take_suspend()) {
      decoder_.release_keys();  // its release comes to the shell, or nowhere
      port_.suspend();
    }
    if (n < buffer.size()) return total;
  }
}

bool TerminalHost::hand_over(pc::KeyboardBuffer& kb, bool sleeps) {
  return key_pace_.hand_over(held_keys_, kb, sleeps);
}

bool TerminalHost::blink_timer_needed() const {
  return have_page_ && renderer_->blinking_rows() != 0 && picture_shown_ && port_.active();
}

}  // namespace fw::term
