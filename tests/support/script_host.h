// SPDX-License-Identifier: GPL-2.0-or-later
// A host for tests: scripted keys, a virtual clock, recorded tones.
//
// Keys queued without a time are typed when the program waits for a key (an
// empty keyboard in getch); keys with a time arrive when the virtual clock
// reaches it, wherever the program is then.  Played keys are pressed one at
// a time whenever the program sleeps with an empty keyboard, whatever it
// waits for (a key, the clock, a delay), and take no time: a game driven by
// them moves only by its keys.  Waiting moves the clock: a
// delay or a wait for the next tick takes no real time.  When the program
// waits for a key and the script has none left, wait() throws
// ScriptExhausted carrying the screen, so a test never hangs.
#pragma once

#include <cerrno>
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host.h"
#include "platform/keyboard.h"

namespace fw::test {

struct ScriptExhausted : std::runtime_error {
  explicit ScriptExhausted(const std::string& screen)
      : std::runtime_error("the script ran out of keys while the program waits for one:\n" + screen) {}
};

struct ToneEvent {
  int64_t at_us;
  int freq_hz;
};

// 2026-12-17 12:00:00 UTC.
constexpr int64_t kScriptEpochUs = 1'797'508'800'000'000;
// The midnight before it (the host keeps UTC).
constexpr int64_t kScriptMidnightUs = kScriptEpochUs - int64_t{12} * 3'600 * 1'000'000;

// The PC's tick count at a virtual time, and the first virtual microsecond
// of tick n of the script's day: 1193182 / 65536 ticks a second.
constexpr int64_t tick_at_us(int64_t t_us) {
  return (t_us - kScriptMidnightUs) % (int64_t{86'400} * 1'000'000) * 1'193'182 /
         (int64_t{65'536} * 1'000'000);
}
constexpr int64_t tick_start_us(int64_t n) {
  return kScriptMidnightUs + (n * 65'536 * 1'000'000 + 1'193'181) / 1'193'182;
}

class ScriptHost : public pc::Host {
 public:
  // A key as taste() reports it: a character below 256, else 256 + scan code.
  void key(int code);
  void keys(std::initializer_list<int> codes);
  void text(std::string_view chars);
  // Runs action when the key queued last by key(), keys() or text() is
  // typed: the moment the program is about to read it.
  void when_typed(std::function<void()> action);
  void key_at(int64_t at_us, int code);
  void play(std::initializer_list<int> codes);
  void play(std::string_view chars);
  // The user closes the PC when the program next waits for a key (in the
  // order of the typed keys): wait() throws pc::CloseRequest.
  void close();
  // The user closes the PC when the virtual clock reaches at_us, whatever
  // the program waits for then (a key, the clock, a delay).
  void close_at(int64_t at_us);

  // Fails the test when a row the PC did not count as changed has changed.
  void present(const uint8_t* page0, pc::RowMask changed, const pc::Cursor& cursor) override;
  void wait(int64_t deadline_us, pc::KeyboardBuffer& kb) override;
  int64_t now_us() override { return now_us_; }
  int utc_offset_s() override { return utc_offset_s_; }
  void tone(int freq_hz) override { tones.push_back({now_us_, freq_hz}); }
  // Counts the changes to the folder stored; the next failing_stores of
  // them fail with EIO.
  int store_files() override {
    ++stores;
    if (failing_stores == 0) return 0;
    --failing_stores;
    return EIO;
  }
  int stores = 0;
  int failing_stores = 0;
  // Each change of the clock-paced hint, with page 0 as it stands then.
  void clock_paced(bool on) override { paced.push_back({on, screen_now()}); }
  struct Paced {
    bool on;
    std::string screen;
  };
  std::vector<Paced> paced;
  std::string account_name() override { return account; }
  std::string account;  // the account the PC runs for

  void set_now_us(int64_t t) { now_us_ = t; }
  void set_utc_offset_s(int s) { utc_offset_s_ = s; }
  size_t keys_left() const { return typed_.size() + timed_.size() + played_.size(); }
  // The keys typed with key(), keys() or text() that the program did not read.
  void forget_typed() { typed_.clear(); }

  // Every presented frame with its time, when record_frames is set.
  struct Frame {
    int64_t at_us;
    std::vector<uint8_t> page0;
  };
  bool record_frames = false;
  std::vector<Frame> frames;

  // The BIOS key of a code as key() takes it.
  static pc::BiosKey to_bios(int code);

  std::vector<ToneEvent> tones;
  int presents = 0;
  std::vector<uint8_t> last_presented;  // page 0 as last presented
  pc::Cursor last_cursor;

 private:
  struct Timed {
    int64_t at_us;
    pc::BiosKey key;
    bool close = false;
  };
  std::string screen_now() const;
  void add_timed(const Timed& timed);
  bool deliver_due(int64_t until_us, pc::KeyboardBuffer& kb);

  struct Typed {
    pc::BiosKey key;
    std::function<void()> action;
    bool close = false;
  };
  std::deque<Typed> typed_;         // typed when the program waits for a key
  std::deque<Timed> timed_;         // in time order
  std::deque<pc::BiosKey> played_;  // pressed whenever the program sleeps
  int64_t now_us_ = kScriptEpochUs;
  int utc_offset_s_ = 0;
  const uint8_t* page0_ = nullptr;
};

// 25 lines of what page0 shows (code page 437 as UTF-8).
std::string dump_screen(const uint8_t* page0);

// The first row (0 to 24) of page0 that differs from before though changed
// does not count it, -1 when there is none: a front end draws only the rows
// counted.
int uncounted_row(const uint8_t* page0, pc::RowMask changed, const uint8_t* before);

}  // namespace fw::test
