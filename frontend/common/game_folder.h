// SPDX-License-Identifier: GPL-2.0-or-later
// The player's game folder, and the shipped data files it is filled from.
//
// The program reads and writes its files in the current directory, as it
// always did.  An executable with shipped data (an installed one, which
// finds them from its own folder where the install put them, or one given
// --data-dir) first makes the player's game folder the current directory:
// $XDG_DATA_HOME/fallwerk, else $HOME/.local/share/fallwerk, else the same
// under the home the password file names.  Each start copies in the shipped
// files the folder lacks; a file of the player's is never replaced or
// written through, whatever the case of its name.  An executable without
// shipped data (the build tree's, which the tests start in folders they
// prepared) plays in the current directory.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace fw::folder {

using EnvLookup = std::function<const char*(const char*)>;

// The folder holding the running executable, "" when the system does not say.
std::string executable_dir();

// Where an install puts the shipped data, from the executables' folder: a
// list separated by ':', the place of this build's install first, then the
// other one games are installed with (share/fallwerk, share/games/fallwerk),
// so that either tree is found.  And where it puts the helper programs.
extern const char* const kDataFromExe;
extern const char* const kHelpersFromExe;

// The helper program called name: beside exe_dir in a build, else where an
// install put it.
std::string helper_path(const std::string& exe_dir, const std::string& name);

// The shipped data installed beside exe_dir (the first of kDataFromExe that
// is a folder), "" when there is none.
std::string installed_data_dir(const std::string& exe_dir);

// The home directory passwd_file gives uid, "" when it names none.
std::string passwd_home(const std::string& passwd_file, uid_t uid);

// Where the game folder is; "" with the reason in *error when the
// environment and the account name no home.
std::string game_folder_path(const EnvLookup& env, const std::string& passwd_file, uid_t uid,
                             std::string* error);

// Copies each regular file of data_dir that game_dir lacks into it, each
// whole or not at all.  Returns one line for each file that could not be
// copied.
std::vector<std::string> seed(const std::string& data_dir, const std::string& game_dir);

// Makes the game folder (and the folders above it) where missing, seeds it
// from data_dir and makes it the current directory.  Returns "" or the one
// line that says why the game cannot start; files left uncopied are added
// to *warnings, and the program then meets their absence as it would any
// missing file.
std::string enter_game_folder(const std::string& data_dir, const EnvLookup& env,
                              const std::string& passwd_file, std::vector<std::string>* warnings);

}  // namespace fw::folder
