// SPDX-License-Identifier: GPL-2.0-or-later
// Keys that reach the real fallwerk in one write (typed quickly, pasted,
// sent over ssh) all count, in every screen that discards keys typed ahead
// before it reads one: each arrives as a typist's would, once the program
// has taken the one before.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pty_session.h"

namespace {

constexpr int64_t kTimeoutUs = 10'000'000;

struct Step {
  const char* keys;   // sent in one write
  const char* shows;  // what the screen then shows
};

struct Case {
  const char* name;
  std::vector<Step> way;  // to the screen, a key at a time
  Step together;
  const char* also_shows = nullptr;
  Step then{};  // a key that shows where the write left the program
};

class KeysTogether : public ::testing::TestWithParam<Case> {};

TEST_P(KeysTogether, AllCount) {
  const Case& c = GetParam();
  const std::string binary = FALLWERK_BINARY;
  BenchGameFolder folder(binary);
  auto child = bench::start_in_pty(binary, folder);
  ASSERT_TRUE(child);
  ASSERT_EQ(bench::enter_main_menu(*child), bench::Start::kMainMenu);
  for (const Step& step : c.way) {
    child->forget_text();
    child->send(step.keys);
    ASSERT_TRUE(child->pump(bench::monotonic_us() + kTimeoutUs, step.shows)) << "no " << step.shows;
  }
  child->forget_text();
  child->send(c.together.keys);
  EXPECT_TRUE(child->pump(bench::monotonic_us() + kTimeoutUs, c.together.shows)) << "no " << c.together.shows;
  if (c.also_shows) {
    EXPECT_TRUE(child->shows(c.also_shows)) << "no " << c.also_shows;
  }
  if (c.then.keys) {
    child->forget_text();
    child->send(c.then.keys);
    EXPECT_TRUE(child->pump(bench::monotonic_us() + kTimeoutUs, c.then.shows)) << "no " << c.then.shows;
  }
  EXPECT_TRUE(child->alive());
}

// Down and Enter as one write; tmux's send-keys -H 1b 5b 42 0d sends these.
const char* const kDownEnter = "\x1b[B\r";

INSTANTIATE_TEST_SUITE_P(
    Screens, KeysTogether,
    ::testing::Values(
        // S opens the level menu (which discards), 9 chooses level 9, and
        // Esc pauses the game.
        Case{"Menu", {}, {"s9", ""}, nullptr, {"\x1b", "PAUSED"}},
        // Down to the second name, CRAZY.TIL, and Enter loads it.
        Case{"FilePicker", {{"l", "Use cursor-keys"}}, {kDownEnter, "Main menu"}, "CRAZY.TIL"},
        // Tab to Cancel, and Enter: the quit is called off, and A opens About.
        Case{"ButtonLine", {{"q", "Sure to quit"}}, {"\t\r", ""}, nullptr, {"a", "Version"}},
        // The editor opens (and discards), then V opens the viewer.
        Case{"Editor", {{"e", "editor"}}, {"ev", "Rotate"}},
        // Level 1, then every drop a key of the same write until the well
        // is full: the game over's button line.
        Case{"GameToGameOver",
             {{"s", "Level"}},
             {"10000000000000000000000000000000000000000000000000000000000000000", "OK"}}),
    [](const ::testing::TestParamInfo<Case>& p) { return std::string(p.param.name); });

}  // namespace
