// SPDX-License-Identifier: GPL-2.0-or-later
// What the front ends' command line asks of recorded and shared games: a
// recording to watch, the list of those in the game folder, a challenge to
// play, a shared tile set to add or one to share.  A file or code that is
// damaged, crafted or of another version is refused here with its reason,
// before the program starts: it is never played wrong.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "frontend/common/command_line.h"
#include "game/recording.h"

namespace fw::cli {

struct Start {
  enum class Kind { game, watch, challenge } kind = Kind::game;
  Recording rec;
};

// Before the game folder is entered: reads --replay's file as named from
// the current directory.  Then, in the game folder, does what needs no
// program (--replays, --tile-set, --share-tiles) and returns the exit code,
// or what the program is to start.
class SharedGames {
 public:
  SharedGames(const FrontEnd& front_end, const CommandLine& command_line);
  std::variant<int, Start> in_game_folder();
  // A replay, a list or a shared set asks for no game: no terminal needed
  // for the list and the sets.
  bool needs_screen() const;
  // Is there a recording or a code to judge?
  bool has_input() const { return !command_line_.replay.empty() || !command_line_.challenge.empty(); }
  // Why in_game_folder() refused the recording or code ("" when it did not).
  const std::string& refusal() const { return refusal_; }

 private:
  std::optional<int> refuse(const std::string& what);
  const FrontEnd& front_end_;
  const CommandLine& command_line_;
  std::string refusal_;
  std::optional<std::string> replay_bytes_;  // the file as read before entering the folder
};

// The recordings (GAMEnnnn.FWR) of the current directory, oldest first:
// each its line of the list, or why it cannot be played.
struct ListedGame {
  std::string file;
  std::string line;
  bool playable = false;
};
std::vector<ListedGame> list_games();

// Runs what start asks for on the current machine; like fallwerk_main it
// ends by throwing pc::ProgramExit.
[[noreturn]] void run_start(const Start& start, int argc, char** argv);

}  // namespace fw::cli
