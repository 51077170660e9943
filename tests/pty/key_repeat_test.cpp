// SPDX-License-Identifier: GPL-2.0-or-later
// The real fallwerk on a terminal that speaks kitty's keyboard protocol and
// reports key releases: a held key repeats at the player's delay and rate
// (the settings file's), the terminal's own repeats type nothing, and the
// release ends it.  The counts are bounded by the clock the program reads
// too, so a busy machine can make them late, never wrong.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "pty_session.h"

namespace {

constexpr int64_t kTimeoutUs = 10'000'000;
constexpr int64_t kDelayUs = 1'000'000;  // repeat-delay = 1000
constexpr int64_t kPeriodUs = 500'000;   // repeat-rate = 2

// How many times a key pressed elapsed_us ago can have been typed at most.
int64_t typed_at_most(int64_t elapsed_us) {
  return elapsed_us < kDelayUs ? 1 : 2 + (elapsed_us - kDelayUs) / kPeriodUs;
}

// The characters among what the program wrote, control sequences left out.
std::string shown(std::string_view bytes) {
  std::string text;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\x1b' && i + 1 < bytes.size() && bytes[i + 1] == '[') {
      for (i += 2; i < bytes.size() && !(bytes[i] >= 0x40 && bytes[i] <= 0x7E); ++i) {
      }
    } else if (bytes[i] == '\x1b') {
      ++i;
    } else {
      text += bytes[i];
    }
  }
  return text;
}

// A key going down and up again, as kitty reports it with event types.
std::string tap(int code) {
  return "\x1b[" + std::to_string(code) + "u\x1b[" + std::to_string(code) + ";1:3u";
}

TEST(KittyKeyRepeat, AHeldKeyRepeatsAtThePlayersPaceUntilItsRelease) {
  const std::string binary = FALLWERK_BINARY;
  BenchGameFolder folder(binary);
  const std::string config = write_player_settings(folder, "repeat-delay = 1000\nrepeat-rate = 2\n");

  auto child =
      bench::start_in_pty(bench::Launch{{binary}, folder.path(), {{"XDG_CONFIG_HOME", config.c_str()}}});
  ASSERT_TRUE(child);
  child->record();
  // No flags yet; then all that the game pushes is taken.
  child->answer("\x1b[c", "\x1b[?0u\x1b[?62c");
  child->answer("\x1b[>27u\x1b[?1004h\x1b[?u", "\x1b[?27u");
  ASSERT_TRUE(child->pump(bench::monotonic_us() + kTimeoutUs, "to get help"));
  ASSERT_NE(child->raw().find("\x1b[>27u"), std::string::npos) << "no event types asked for";
  child->send(tap(13).c_str());
  ASSERT_TRUE(child->pump(bench::monotonic_us() + kTimeoutUs, "Main menu"));

  // A game at level 1, every tile dropped at once, to the empty table's
  // name entry.
  child->send(tap('s').c_str());
  ASSERT_TRUE(child->pump(bench::monotonic_us() + kTimeoutUs, "Level"));
  child->forget_text();
  const int64_t until = bench::monotonic_us() + 4 * kTimeoutUs;
  while (!child->shows("Score") && bench::monotonic_us() < until) {
    child->send(tap('1').c_str());
    child->pump(bench::monotonic_us() + 200'000, "Score");
  }
  child->forget_text();
  while (!child->shows("OK") && bench::monotonic_us() < until) {
    child->send(tap('0').c_str());
    child->pump(bench::monotonic_us() + 50'000, "OK");
  }
  child->send(tap(13).c_str());
  ASSERT_TRUE(child->pump(bench::monotonic_us() + kTimeoutUs, "Enter your name"));
  // The entry throws away keys typed before it reads one: T until it shows.
  const size_t entry = child->raw().size();
  while (shown(child->raw().substr(entry)).find('T') == std::string::npos) {
    ASSERT_LT(bench::monotonic_us(), until) << "no T";
    child->send(tap('T').c_str());
    child->read_some(bench::monotonic_us() + 300'000);
  }

  // X held, the terminal sending its own repeats meanwhile.
  const size_t from = child->raw().size();
  const int64_t pressed_us = bench::monotonic_us();
  child->send("\x1b[120u");
  int64_t typed = 0;
  while (typed < 3) {
    ASSERT_LT(bench::monotonic_us(), pressed_us + kTimeoutUs) << "X typed " << typed << " times only";
    child->read_some(bench::monotonic_us() + 50'000);
    const int64_t seen_us = bench::monotonic_us();
    // Each X is drawn once, into the next place of the name.
    typed = std::ranges::count(shown(child->raw().substr(from)), 'X');
    ASSERT_LE(typed, typed_at_most(seen_us - pressed_us))
        << "X typed too often " << (seen_us - pressed_us) / 1000 << " ms after the press";
    child->send("\x1b[120;1:2u");
  }

  // Released, then M tapped: nothing may follow the M, X typed on after
  // its release or M held for want of its own.
  child->send("\x1b[120;1:3u");
  child->send(tap('M').c_str());
  const int64_t until_m = bench::monotonic_us() + kTimeoutUs;
  while (shown(child->raw().substr(from)).find('M') == std::string::npos) {
    ASSERT_LT(bench::monotonic_us(), until_m) << "no M";
    child->read_some(until_m);
  }
  child->pump(bench::monotonic_us() + 3 * kPeriodUs);
  const std::string name = shown(child->raw().substr(from));
  EXPECT_EQ(name.substr(name.find('M') + 1).find_first_of("XM"), std::string::npos) << name;

  // The terminal gets its flags and its focus reports back.
  const size_t before_end = child->raw().size();
  child->send(tap(13).c_str());
  ASSERT_TRUE(child->pump(bench::monotonic_us() + kTimeoutUs, "Top Five"));
  child->forget_text();
  child->send(tap(13).c_str());
  ASSERT_TRUE(child->pump(bench::monotonic_us() + kTimeoutUs, "Main menu"));
  child->forget_text();
  child->send(tap(27).c_str());
  ASSERT_TRUE(child->pump(bench::monotonic_us() + kTimeoutUs, "Sure to quit"));
  child->send(tap(13).c_str());
  const auto status = child->wait_exit(kTimeoutUs);
  ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
  EXPECT_NE(child->raw().find("\x1b[?1004l\x1b[<u", before_end), std::string::npos);
}

}  // namespace
