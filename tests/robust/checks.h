// SPDX-License-Identifier: GPL-2.0-or-later
// What the program must always be able to read back from its folder, judged
// from the bytes on disk (the program's own loaders would disturb the run
// they are checked in).
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "shell/shell.h"

namespace fw::robust {

constexpr int kTileFileBytes = kTileSetBytes + kTopFiveBytes;

// "" when a tile file loads whole and holds what the program can make of it:
// 818 bytes, at most twelve tiles, each a belt tile in a colour of the
// editor's (1..15 but 8), empty slots after them, and every top-five table
// in order of score.  Else what is wrong.
std::string tile_file_fault(std::string_view bytes, std::string_view belt);

// "" when a setup file holds a width of 5..14, a handicap of 0 or 4..14, the
// sound on or off, and (in 16 bytes) no name or the name of a tile file the
// program can make.  Else what is wrong.
std::string setup_file_fault(std::string_view bytes);

// The score of place p (0..4) of the table for width w (5..14).
unsigned table_score(std::string_view tile_file, int w, int p);

// The tile files of the current folder (names ending in ".TIL" in any case).
std::vector<std::string> tile_files();

// Every tile file in the current folder (any case of ".TIL") and the setup
// file, looked at as often as the robot likes.  The folder is watched, so a
// look reads only the files that something wrote, made, renamed or removed
// since the last one; without a watch, every look reads every file.
class FolderCheck {
 public:
  explicit FolderCheck(std::string belt);
  ~FolderCheck();
  FolderCheck(const FolderCheck&) = delete;
  FolderCheck& operator=(const FolderCheck&) = delete;
  // "" or the first fault found, naming its file.
  std::string check();
  long reads() const { return reads_; }
  const std::string& belt() const { return belt_; }
  int tile_files() const { return static_cast<int>(faults_.size()) - (faults_.count(kSetup) != 0 ? 1 : 0); }

 private:
  static constexpr const char* kSetup = "FALLWERK.STP";
  void judge(const std::string& name);
  void read_all();
  std::string belt_;
  int watch_ = -1;                             // inotify, on the folder
  bool fresh_ = true;                          // nothing read yet
  std::map<std::string, std::string> faults_;  // every file there, with what is wrong ("")
  long reads_ = 0;
};

}  // namespace fw::robust
