// SPDX-License-Identifier: GPL-2.0-or-later
// The program's entry, for the front ends.
#pragma once

namespace fw {

// Runs the whole program on the current machine (pc::machine()).  Never
// returns: the program ends by throwing pc::ProgramExit.  argv[0] is the
// program's path, shown on the title row.  A close (pc::CloseRequest) ends it
// as Quit does; a close at a question of that way out gives up the write
// that asked, and the next write is still tried.
[[noreturn]] void fallwerk_main(int argc, char** argv);

struct Recording;

// Starts as fallwerk_main does, then only watches the recorded game, and
// ends when the watcher leaves it.
[[noreturn]] void fallwerk_watch(const Recording& rec, const char* path);

// Starts as fallwerk_main does, then plays the challenge's game (its set,
// setup, level and random numbers), keeps it in the game folder and ends,
// leaving the line that shares the game on standard output.
[[noreturn]] void fallwerk_challenge(const Recording& challenge, const char* path);

}  // namespace fw
