// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/machine.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <stdexcept>
#include <utility>
#include <vector>

#include "platform/speaker.h"

namespace fw::pc {

namespace {

Machine* g_current = nullptr;

constexpr int64_t kUsPerDay = 86'400'000'000;
// The PC's timer ticks every 65536 counts.
constexpr int64_t kTimerHz = Speaker::kTimerHz;
constexpr int64_t kTimerDivisor = 65'536;
constexpr uint32_t kVideoBase = uint32_t{kVideoSegment} * 16;
// One frame of the VGA text display.
constexpr int64_t kFrameUs = 1'000'000 / 70;

// The count at a time of day, and the first microsecond of a count; a count
// beyond the last of the day comes as the clock wraps at midnight.
int64_t tick_of(int64_t us_since_midnight) {
  return us_since_midnight * kTimerHz / (kTimerDivisor * 1'000'000);
}
int64_t tick_start_us(int64_t tick) {
  return std::min(kUsPerDay, (tick * kTimerDivisor * 1'000'000 + kTimerHz - 1) / kTimerHz);
}

int64_t us_since_local_midnight(Host& host, int64_t now_us) {
  int64_t local = now_us + int64_t{host.utc_offset_s()} * 1'000'000;
  int64_t r = local % kUsPerDay;
  return r < 0 ? r + kUsPerDay : r;
}

// Vector table entries that look like a BIOS's: segment F000, distinct offsets,
// so that copying one vector over another can be seen.
void fill_vector_table(std::array<uint8_t, kLowMemoryBytes>& low) {
  for (int n = 0; n < 256; ++n) {
    uint16_t off = static_cast<uint16_t>(0xE000 + n * 16);
    low[n * 4 + 0] = static_cast<uint8_t>(off & 0xFF);
    low[n * 4 + 1] = static_cast<uint8_t>(off >> 8);
    low[n * 4 + 2] = 0x00;
    low[n * 4 + 3] = 0xF0;
  }
}

}  // namespace

Machine::Machine(Host& host) : host_(host) {
  fill_vector_table(low_);
  set_monochrome_display(false);
  for (size_t i = 0; i < video_.size(); i += 2) {
    video_[i] = ' ';
    video_[i + 1] = 0x07;
  }
}

const uint8_t* Machine::far_read(uint16_t seg, uint16_t off, uint32_t n) {
  uint32_t linear = uint32_t{seg} * 16 + off;
  if (linear + n <= kLowMemoryBytes) return low_.data() + linear;
  if (linear >= kVideoBase && linear + n <= kVideoBase + video_.size())
    return video_.data() + (linear - kVideoBase);
  throw std::out_of_range("far pointer outside the emulated memory");
}

uint8_t* Machine::far_ptr(uint16_t seg, uint16_t off, uint32_t n) {
  auto* p = const_cast<uint8_t*>(far_read(seg, off, n));
  // Whatever is written through it cannot be seen: its rows count as changed.
  if (p >= video_.data() && p < video_.data() + kPageBytes) {
    const auto offset = static_cast<uint32_t>(p - video_.data());
    changed_page0(offset, std::min<uint32_t>(n, kPageBytes - offset));
  }
  return p;
}

void Machine::far_move(uint16_t dest_seg, uint16_t dest_off, uint16_t src_seg, uint16_t src_off, uint32_t n) {
  const uint8_t* from = far_read(src_seg, src_off, n);
  auto* to = const_cast<uint8_t*>(far_read(dest_seg, dest_off, n));
  if (to < video_.data() || to >= video_.data() + kPageBytes) {
    std::memmove(to, from, n);
    return;
  }
  // Into page 0, compared as it goes; where the ranges overlap, from a copy,
  // so that the move cannot change the source before it is read.
  std::vector<uint8_t> copy;
  if (from < to + n && to < from + n) {
    copy.assign(from, from + n);
    from = copy.data();
  }
  const auto offset = static_cast<uint32_t>(to - video_.data());
  const uint32_t in_page = std::min<uint32_t>(n, kPageBytes - offset);
  store_page0(offset, from, in_page);
  std::memcpy(to + in_page, from + in_page, n - in_page);
}

void Machine::changed_page0(uint32_t offset, uint32_t n) {
  if (n == 0) return;
  const uint32_t first = offset / (kColumns * 2);
  const uint32_t last = (offset + n - 1) / (kColumns * 2);
  changed_rows_ |= ((RowMask{2} << last) - 1) & ~((RowMask{1} << first) - 1) & kAllRows;
  ++drawings_;
}

void Machine::store_page0(uint32_t offset, const uint8_t* src, uint32_t n) {
  if (offset >= kPageBytes) throw std::out_of_range("write past page 0");
  n = std::min<uint32_t>(n, kPageBytes - offset);
  uint8_t* to = video_.data() + offset;
  constexpr uint32_t kRowBytes = kColumns * 2;
  // Row by row, so that a rewritten picture shows only what differs.
  while (n > 0) {
    const uint32_t in_row = std::min(n, kRowBytes - offset % kRowBytes);
    if (std::memcmp(to, src, in_row) != 0) {
      std::memcpy(to, src, in_row);
      changed_page0(offset, in_row);
    }
    to += in_row;
    src += in_row;
    offset += in_row;
    n -= in_row;
  }
}

void Machine::store_page0(uint32_t offset, uint8_t value) {
  if (offset >= kPageBytes) throw std::out_of_range("write past page 0");
  if (video_[offset] == value) return;
  video_[offset] = value;
  changed_page0(offset, 1);
}

void Machine::set_monochrome_display(bool mono) {
  // Bits 4-5 of the equipment word: initial video mode (11 = 80x25 mono,
  // 10 = 80x25 colour); bit 0: a floppy drive is installed.
  low_[kEquipmentOffset] = mono ? 0x31 : 0x21;
  low_[kEquipmentOffset + 1] = 0x00;
}

void Machine::set_input_log(InputLog* log) {
  if (log != nullptr) pc_now_us_ = std::max(pc_now_us_, host_.now_us());
  polls_at_now_ = 0;
  input_log_ = log;
}

int64_t Machine::now_us() { return input_log_ != nullptr ? pc_now_us_ : host_.now_us(); }

void Machine::poll_input(int64_t deadline_us) {
  if (deadline_us > 0) clock_read_since_wait_ = false;
  if (input_log_ == nullptr) {
    host_.wait(deadline_us, keyboard_);
    return;
  }
  // A look whose deadline has passed moves no time; a wait that ends early
  // for no key (a resized terminal) neither.  Several looks at one time are
  // told apart by their number.
  const int before = keyboard_.size();
  const int64_t was_us = pc_now_us_;
  auto came_at = [&](int64_t host_now) {
    if (deadline_us > pc_now_us_) pc_now_us_ = std::clamp(host_now, pc_now_us_, deadline_us);
  };
  auto poll_number = [&] {
    if (pc_now_us_ != was_us) {
      polls_at_now_ = 1;
      return 0;
    }
    return polls_at_now_++;
  };
  try {
    host_.wait(deadline_us, keyboard_);
  } catch (const CloseRequest&) {
    came_at(host_.now_us());
    input_log_->closed(pc_now_us_, poll_number());
    throw;
  }
  const int64_t host_now = host_.now_us();
  if (keyboard_.size() > before) {
    came_at(host_now);
    const int poll = poll_number();
    for (int i = before; i < keyboard_.size(); ++i) input_log_->key_came(pc_now_us_, poll, keyboard_.peek(i));
    return;
  }
  if (host_now >= deadline_us) pc_now_us_ = std::max(pc_now_us_, deadline_us);
  poll_number();
}

bool Machine::kbhit() {
  if (pending_scan_ >= 0) return true;
  if (keyboard_.empty()) poll_input(0);
  if (!keyboard_.empty()) {
    polling_ = false;
    return true;
  }
  // A loop that keeps asking with nothing new on the screen is waiting for a
  // key or for the clock: let the host sleep until the next tick instead.
  if (polling_ && polled_drawings_ == drawings_) {
    present();
    sleep_until(next_tick_us());
    if (!keyboard_.empty()) {
      polling_ = false;
      return true;
    }
    return false;
  }
  polling_ = true;
  polled_drawings_ = drawings_;
  return false;
}

void Machine::idle_until_tick(int32_t tick) {
  set_clock_paced(true);
  if (pending_scan_ >= 0 || !keyboard_.empty()) return;
  const int64_t since_midnight = us_since_local_midnight(host_, now_us());
  if (tick_of(since_midnight) >= tick) return;
  polling_ = false;
  present();
  sleep_until(now_us() + (tick_start_us(tick) - since_midnight));
}

// A host may wake before the deadline for nothing (a resized terminal); the
// program sees only a key or the deadline.
void Machine::sleep_until(int64_t deadline_us) {
  const int before = keyboard_.size();
  do {
    poll_input(deadline_us);
  } while (keyboard_.size() == before && now_us() < deadline_us);
}

int Machine::getch() {
  polling_ = false;
  // A loop that reads keys answers the player; only one that never does is paced.
  clock_read_since_wait_ = false;
  if (pending_scan_ >= 0) {
    int scan = pending_scan_;
    pending_scan_ = -1;
    return scan;
  }
  if (keyboard_.empty()) poll_input(0);
  // A delay (a beep) keeps a clock loop going; only a wait for a key stops it.
  if (keyboard_.empty()) set_clock_paced(false);
  while (keyboard_.empty()) {
    present();
    poll_input(kNoDeadline);
  }
  BiosKey key = keyboard_.pop();
  if (key.ch == 0) {
    pending_scan_ = key.scan;
    return 0;
  }
  return key.ch;
}

void Machine::pace_clock_loop() {
  if (clock_drawings_ != drawings_) {
    // Every picture drawn is shown; one that follows another without a wait
    // or a key read in between comes when the other has been up for a frame.
    if (clock_read_since_wait_) {
      const int64_t due_us = clock_frame_us_ + kFrameUs;
      // A key ends the wait early: it may be what the loop is waiting for.
      if (now_us() < due_us) sleep_until(due_us);
    }
    present();
    clock_frame_us_ = now_us();
  }
  clock_drawings_ = drawings_;
  clock_read_since_wait_ = true;
}

void Machine::set_clock_paced(bool on) {
  if (on == clock_paced_) return;
  clock_paced_ = on;
  host_.clock_paced(on);
}

int32_t Machine::biostime() {
  set_clock_paced(true);
  pace_clock_loop();
  return static_cast<int32_t>(tick_of(us_since_local_midnight(host_, now_us())));
}

int64_t Machine::next_tick_us() {
  const int64_t since_midnight = us_since_local_midnight(host_, now_us());
  return now_us() + (tick_start_us(tick_of(since_midnight) + 1) - since_midnight);
}

int64_t Machine::calendar_seconds() {
  int64_t us = now_us();
  return us >= 0 ? us / 1'000'000 : -((-us + 999'999) / 1'000'000);
}

void Machine::delay_ms(int ms) {
  polling_ = false;
  present();
  int64_t deadline = now_us() + int64_t{ms} * 1000;
  while (now_us() < deadline) poll_input(deadline);
}

void Machine::sound(int freq_hz) { host_.tone(freq_hz); }

void Machine::nosound() { host_.tone(0); }

int Machine::rand() {
  rand_state_ = rand_state_ * 22'695'477u + 1u;
  return static_cast<int>((rand_state_ >> 16) & 0x7FFF);
}

void Machine::present() {
  host_.note_focus(focus_);
  host_.present(view(0), std::exchange(changed_rows_, 0), cursor_);
}

Machine& machine() {
  assert(g_current != nullptr);
  return *g_current;
}

MachineScope::MachineScope(Machine& m) : previous_(g_current) { g_current = &m; }

MachineScope::~MachineScope() { g_current = previous_; }

}  // namespace fw::pc
