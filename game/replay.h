// SPDX-License-Identifier: GPL-2.0-or-later
// Playing a recorded game again, and watching it.
//
// A ReplayHost is the host of a PC of its own on which the program plays the
// game again: its clock is virtual and its keys are the recording's, each
// given at its time.  Unseen, it plays as fast as it can; watched, it shows
// the game through the front end's host with a mark in the title row, runs
// its clock at a chosen speed and takes the watcher's keys for itself.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "game/recording.h"
#include "platform/host.h"
#include "platform/keyboard.h"

namespace fw {

// Plays rec again on the current machine (whose host gives rec's keys) and
// returns its outcome.  The program's own tiles, setup, tables and windows
// are put aside for the time and come back after.
GameOutcome replay_game(const Recording& rec);

// Thrown by a watched ReplayHost when the watcher goes to another tile:
// the game is played again from its start up to that tile.
struct GoToTile {
  uint32_t tile;
};
// Thrown when the watcher leaves.
struct LeaveWatching {};
// Thrown when the recording's keys end while the game still waits for one:
// it did not play as it was recorded.
struct PlayedWrong {};

class ReplayHost : public pc::Host {
 public:
  // outer: where the game is shown and the watcher's keys come from;
  // nullptr plays it unseen at once.
  ReplayHost(const Recording& rec, pc::Host* outer);

  void present(const uint8_t* page0, pc::RowMask changed, const pc::Cursor& cursor) override;
  void wait(int64_t deadline_us, pc::KeyboardBuffer& kb) override;
  int64_t now_us() override { return now_us_; }
  int utc_offset_s() override { return rec_.utc_offset_s; }
  void tone(int freq_hz) override;
  int store_files() override { return outer_ != nullptr ? outer_->store_files() : 0; }

  // Plays unseen up to the start of tile, then stands still there.
  void seek(uint32_t tile);
  // After the game: the watcher's keys go to the program as they are.
  void hand_over() { handed_over_ = true; }
  // Speeds as the title row shows them; the last is as fast as it can.
  static constexpr std::array<const char*, 8> kSpeeds = {"1/4", "1/2", "1", "2", "4", "8", "16", "max"};
  int speed() const { return speed_; }
  bool paused() const { return paused_; }

 private:
  void deliver_due(pc::KeyboardBuffer& kb);
  void sleep_towards(int64_t target_us);
  void control(int code);
  void anchor();
  void show();
  bool unseen() const { return outer_ == nullptr || seek_tile_ != 0; }

  const Recording& rec_;
  pc::Host* outer_;
  size_t next_ = 0;  // the next recorded key
  uint32_t polls_at_now_ = 0;
  int64_t now_us_;
  int speed_ = 2;
  bool paused_ = false;
  bool handed_over_ = false;
  uint32_t seek_tile_ = 0;
  int64_t anchor_real_us_ = 0;
  int64_t anchor_virtual_us_ = 0;
  int64_t shown_real_us_ = 0;
  std::array<uint8_t, pc::kPageBytes> page_{};
  // What the watcher was shown: a host may look at it until the next picture.
  std::array<uint8_t, pc::kPageBytes> shown_{};
  pc::Cursor cursor_;
  pc::RowMask unshown_ = pc::kAllRows;
  pc::KeyboardBuffer controls_;
};

// Watches rec through outer until the watcher leaves.  Throws
// pc::CloseRequest when the PC is closed meanwhile.
void watch(const Recording& rec, pc::Host& outer);

}  // namespace fw
