// SPDX-License-Identifier: GPL-2.0-or-later
// The games the benchmarks set FALLWERK beside, and how each is driven on a
// pty from its start to a game at its lowest level.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "pty_session.h"

namespace bench {

// A player does not type in the moment a window shows; some programs drop
// what was typed ahead while they set up (bastet's menu).
constexpr int64_t kReadUs = 100'000;
// Output pieces less than this apart are one burst: a fall, or a move's answer.
constexpr int64_t kBurstGapUs = 20'000;
// What a VT220-class terminal with colour says it is.
constexpr const char* kDeviceAttributes = "\x1b[?62;22c";

// On the way to a game: wait until word shows, then type keys.
struct Step {
  const char* word;
  const char* keys;
};

struct Game {
  std::string name;
  std::string package;  // the Debian package that brings it; none for FALLWERK
  std::vector<std::string> argv;
  std::vector<Step> to_lowest_level;
  bool needs_game_folder = false;  // starts in a copy of the data files built beside it
};

inline Game fallwerk(const std::string& binary) {
  return {"FALLWERK",
          "",
          {binary},
          {{"to get help", "\r"}, {"Main menu", "S"}, {"Level", "1"}, {kWellFrame, ""}},
          true};
}

// How each peer gets from its start to a game at its lowest level, found by
// hand in tmux.  A fresh HOME holds no settings, so each menu's first choice
// is its default.
inline std::vector<Game> peers() {
  return {
      // Main menu: 1-Player Game; its options: Level (0 .. 9, 0 chosen) starts
      // the game, which waits for a key.
      {"vitetris",
       "vitetris",
       {"/usr/games/vitetris"},
       {{"Highscores", "\r"}, {"Softdrop Speed", "\r"}, {"PRESS KEY", "\r"}}},
      // The menu's first entry plays at level 0, the only start it has.
      {"bastet", "bastet", {"/usr/games/bastet"}, {{"Play! (normal version)", "\r"}, {"Level:", ""}}},
      // Levels 1 .. 9; the game begins at once.
      {"tint", "tint", {"/usr/games/tint", "-l", "1"}, {{"Your level: 1", ""}}},
      // Asks for the level first (0 .. 9, 0 chosen).
      {"petris", "petris", {"/usr/games/petris"}, {{"Space for OK", " "}, {"Level:", ""}}},
  };
}

// Ends a run that went wrong: what did not come about, and what became of
// the program.
[[noreturn]] inline void give_up(Child& child, const std::string& what) {
  const auto status = child.wait_exit(0);
  throw std::runtime_error(status ? what + "; the program " + describe_status(*status) : what);
}

// Output cut into bursts: pieces that come less than kBurstGapUs apart.
class Bursts {
 public:
  void add(int64_t at_us, ssize_t bytes) {
    if (count_ == 0 || at_us - last_us_ >= kBurstGapUs) ++count_;
    last_us_ = at_us;
    bytes_ += bytes;
  }
  int count() const { return count_; }
  long bytes() const { return bytes_; }
  int64_t last_us() const { return last_us_; }

 private:
  int count_ = 0;
  long bytes_ = 0;
  int64_t last_us_ = 0;
};

// Through the game's menus to a game at its lowest level, each window given
// step_timeout_us to show; then settle_us for its first pictures.
inline void enter_lowest_level(Child& child, const Game& game, int64_t step_timeout_us, int64_t settle_us) {
  for (const Step& step : game.to_lowest_level) {
    if (!child.pump(monotonic_us() + step_timeout_us, step.word)) {
      give_up(child, std::string("no \"") + step.word + "\" on the way to a game");
    }
    child.pump(monotonic_us() + kReadUs);
    child.forget_text();
    if (*step.keys) child.send(step.keys);
  }
  child.pump(monotonic_us() + settle_us);
  if (!child.alive()) give_up(child, "the game ended as it began");
}

}  // namespace bench
