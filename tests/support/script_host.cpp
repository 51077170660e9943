// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/script_host.h"

#include <algorithm>
#include <utility>

#include "platform/cp437.h"

namespace fw::test {

// 65 becomes character 65 with scan code 0; 300 becomes character 0 with scan code 44.
pc::BiosKey ScriptHost::to_bios(int code) {
  if (code >= 256) return {0, static_cast<uint8_t>(code - 256)};
  return {static_cast<uint8_t>(code), 0};
}

void ScriptHost::key(int code) { typed_.push_back({to_bios(code)}); }

void ScriptHost::close() { typed_.push_back({{}, nullptr, true}); }

void ScriptHost::keys(std::initializer_list<int> codes) {
  for (int code : codes) key(code);
}

void ScriptHost::text(std::string_view chars) {
  // The cast keeps characters above 127 from turning into negative codes where char is signed.
  for (char c : chars) key(static_cast<uint8_t>(c));
}

// A key must still be queued, as back() needs an entry. On an entry made by close() the action
// would not run, because wait() throws first.
void ScriptHost::when_typed(std::function<void()> action) { typed_.back().action = std::move(action); }

void ScriptHost::add_timed(const Timed& timed) {
  // upper_bound puts an entry behind those of the same time, so equal times keep the order they
  // were added in and the front is the earliest.
  auto pos = std::upper_bound(timed_.begin(), timed_.end(), timed.at_us,
                              [](int64_t t, const Timed& e) { return t < e.at_us; });
  timed_.insert(pos, timed);
}

void ScriptHost::key_at(int64_t at_us, int code) { add_timed({at_us, to_bios(code)}); }

void ScriptHost::close_at(int64_t at_us) { add_timed({at_us, {}, true}); }

void ScriptHost::play(std::initializer_list<int> codes) {
  for (int code : codes) played_.push_back(to_bios(code));
}

void ScriptHost::play(std::string_view chars) {
  for (char c : chars) played_.push_back(to_bios(static_cast<uint8_t>(c)));
}

void ScriptHost::present(const uint8_t* page0, pc::RowMask changed, const pc::Cursor& cursor) {
  // The first frame has nothing to compare with. Later ones are checked before last_presented is
  // overwritten below.
  if (!last_presented.empty()) {
    if (const int y = uncounted_row(page0, changed, last_presented.data()); y >= 0)
      throw std::logic_error("row " + std::to_string(y + 1) + " changed without being counted:\n" +
                             dump_screen(page0));
  }
  ++presents;
  // The pointer is kept, not a copy, so screen_now() shows the page as it is at that moment, even
  // if it changed since this call.
  page0_ = page0;
  last_presented.assign(page0, page0 + pc::kPageBytes);
  last_cursor = cursor;
  if (record_frames) frames.push_back({now_us_, last_presented});
}

bool ScriptHost::deliver_due(int64_t until_us, pc::KeyboardBuffer& kb) {
  bool any = false;
  while (!timed_.empty() && timed_.front().at_us <= until_us) {
    // The clock steps to each entry's own time but never backwards, for an entry whose time has
    // already passed.
    now_us_ = std::max(now_us_, timed_.front().at_us);
    const Timed due = timed_.front();
    // Removed before the throw, so that a wait after the close does not meet the same entry again.
    timed_.pop_front();
    if (due.close) throw pc::CloseRequest{};
    kb.push(due.key);
    any = true;
  }
  return any;
}

// One call makes one step and returns, leaving the program to look at its keyboard and wait again
// if need be. The order of the cases decides which source goes first: due timed keys, typed keys,
// played keys, then timed keys still to come.
void ScriptHost::wait(int64_t deadline_us, pc::KeyboardBuffer& kb) {
  // Keys whose time has come arrive whatever the program waits for.
  if (deliver_due(now_us_, kb) || deadline_us <= now_us_) return;
  if (deadline_us == pc::kNoDeadline && !typed_.empty()) {
    // The entry leaves the queue before its action runs, so the action may queue further keys. It
    // runs with the key already in the buffer.
    Typed typed = std::move(typed_.front());
    typed_.pop_front();
    if (typed.close) throw pc::CloseRequest{};
    kb.push(typed.key);
    if (typed.action) typed.action();
    return;
  }
  // The empty buffer holds the next played key back until the last one is read; the clock stands
  // still.
  if (!played_.empty() && kb.empty()) {
    kb.push(played_.front());
    played_.pop_front();
    return;
  }
  // The clock stops at the key, not at the deadline: with now 0, a deadline of 100 and a key at
  // 40, the wait ends at 40.
  if (!timed_.empty() && timed_.front().at_us <= deadline_us) {
    deliver_due(timed_.front().at_us, kb);
    return;
  }
  if (deadline_us == pc::kNoDeadline) throw ScriptExhausted(screen_now());
  now_us_ = deadline_us;
}

std::string ScriptHost::screen_now() const {
  return page0_ != nullptr ? dump_screen(page0_) : std::string("(nothing presented)\n");
}

int uncounted_row(const uint8_t* page0, pc::RowMask changed, const uint8_t* before) {
  constexpr int kRowBytes = pc::kColumns * 2;
  for (int y = 0; y < pc::kRows; ++y) {
    // Bit y stands for row y. A counted row is skipped whether or not it differs, so counting too
    // many rows is no error.
    if (changed & (pc::RowMask{1} << y)) continue;
    if (!std::equal(page0 + y * kRowBytes, page0 + (y + 1) * kRowBytes, before + y * kRowBytes)) return y;
  }
  return -1;
}

std::string dump_screen(const uint8_t* page0) {
  std::string out;
  for (int y = 0; y < pc::kRows; ++y) {
    std::string line;
    // Only the character byte of each cell is used; a change of colour alone does not show in the
    // dump.
    for (int x = 0; x < pc::kColumns; ++x) line += pc::cp437_to_utf8(page0[(y * pc::kColumns + x) * 2]);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line;
    // A blank row still gives its newline, so line numbers match screen rows.
    out += '\n';
  }
  return out;
}

}  // namespace fw::test
