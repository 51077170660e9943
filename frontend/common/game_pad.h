// SPDX-License-Identifier: GPL-2.0-or-later
// A game controller as the PC's keyboard, for every front end: the window
// takes its buttons from SDL's game controller, the page from the browser's
// Gamepad API, and both name them as these do (the "standard" layout: A is
// the bottom face button, B the right one, X the left, Y the top).
//
// One mapping serves every screen of the program, which cannot know what a
// button means where: the d-pad is the arrow keys (menus, the game's moves,
// the editor's belt); A chooses and turns (Enter, then the keypad's centre,
// which menus ignore and the game takes as a turn, while Enter alone does
// nothing in a game and every screen throws away the keys typed ahead when
// it opens); B goes back and pauses (Esc); X drops (Space); Back is F1 for
// the help and Start pauses as B does.  Y and the shoulders have no key.
//
// Held keys repeat as the PC keyboard's typematic repeats: after half a
// second, 10.9 times a second, unless the player set another delay and rate
// (settings.h).  Typematic repeats one key at a time, the last one pressed,
// for the keyboard of the window and the page and the page's on-screen keys
// too.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/keyboard.h"

namespace fw::keys {

enum class PadButton { a, b, x, back, start, up, down, left, right };

// The keys one press of the button types, in order; none for a button the
// program has no use for.
std::span<const pc::BiosKey> pad_keys(PadButton button);
// Whether a held button repeats: the d-pad does; a held A would choose
// through one menu after another.
bool pad_repeats(PadButton button);

class Typematic {
 public:
  static constexpr int64_t kDelayUs = 500'000;
  static constexpr int64_t kPeriodUs = 91'743;  // 10.9 a second

  // The player's delay and rate (settings.h).
  void set_timing(int64_t delay_us, int64_t period_us) {
    delay_us_ = delay_us;
    period_us_ = period_us;
  }

  // A key goes down at now_us: its keys into out, and, when it repeats,
  // held from now on under id (an id of the caller's choosing).
  void press(int id, std::span<const pc::BiosKey> keys, bool repeats, int64_t now_us,
             std::vector<pc::BiosKey>& out);
  // The key id comes up; another one's release changes nothing.
  void release(int id);
  void release_all() { keys_.clear(); }
  // The repeat due by now_us into out (one: a program that was busy gets
  // no burst of them); when the next one is due, pc::kNoDeadline when
  // nothing is held.
  int64_t repeat(int64_t now_us, std::vector<pc::BiosKey>& out);

 private:
  int id_ = 0;
  std::vector<pc::BiosKey> keys_;  // what the held key repeats; none: no key is held
  int64_t next_us_ = 0;
  int64_t delay_us_ = kDelayUs;
  int64_t period_us_ = kPeriodUs;
};

}  // namespace fw::keys
