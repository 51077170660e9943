// SPDX-License-Identifier: GPL-2.0-or-later
// The front ends' own command line.  The program itself takes no options;
// a front end answers --help and --version before the program starts,
// refuses anything else it does not know, and takes the player into the
// game folder (frontend/common/game_folder.h).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "frontend/common/settings.h"

namespace fw::cli {

struct FrontEnd {
  std::string_view program;      // "fallwerk"
  std::string_view description;  // what --help says it does, after the usage lines
  std::string_view environment;  // the variables of its own that --help lists
};

struct CommandLine {
  enum class Action { run, help, version, refuse };
  Action action = Action::run;
  std::string data_dir;  // --data-dir
  std::string problem;   // what was refused
  std::vector<std::pair<std::string, std::string>> settings;  // --name=value, in order
  std::string replay;     // --replay FILE: watch a recorded game
  bool list_replays = false;  // --replays
  std::string challenge;  // --challenge CODE
  std::string tile_set;   // --tile-set CODE: add a shared tile set to the game folder
  std::string share_tiles;  // --share-tiles NAME: a tile set of the game folder as one line
};

CommandLine parse(int argc, char** argv);

std::string help_text(const FrontEnd& front_end);
std::string version_line(const FrontEnd& front_end);

// Answers the command line: nullopt when the game is to start, else the
// exit code to end with at once.
std::optional<int> answer(const FrontEnd& front_end, const CommandLine& command_line);

// Writes all of text to fd, as far as the fd takes it: the messages before
// and after the program's run.
void write_all(int fd, std::string_view text);

// One line on standard error: "program: what".
void complain(const FrontEnd& front_end, std::string_view what);

// The player's settings: the settings file's (settings.h), then the command
// line's.  What the file has that was not taken goes into *notices, each
// line "program: what"; a setting on the command line that cannot be
// taken ends the start: nullopt to go on, else the exit code.
std::optional<int> take_settings(const FrontEnd& front_end, const CommandLine& command_line,
                                 settings::Settings* out, std::vector<std::string>* notices);

// Takes the player into the game folder when there are shipped data files
// to fill it from (--data-dir, else an installed executable's); stays in
// the current directory otherwise.  nullopt to go on, else the exit code.
std::optional<int> enter_game_folder(const FrontEnd& front_end, const CommandLine& command_line);

}  // namespace fw::cli
