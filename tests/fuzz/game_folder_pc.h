// SPDX-License-Identifier: GPL-2.0-or-later
// The PC and the game folder that a file loader of the program runs in while
// it is fuzzed: one folder and one machine for the whole run.  The folder is
// on tmpfs where there is one; each input is written there as a file, and
// the loader reads it through the DOS services as the game does.  It is the
// current folder only while an input runs, so the paths libFuzzer was given
// keep their meaning, and it is removed when the run ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>

#include "fuzz/fuzz_check.h"

namespace fw::fuzz {

// The game folder as the current folder for one input; the folder and the
// machine are made on the first input.
class InGameFolder {
 public:
  InGameFolder();
  ~InGameFolder();
  InGameFolder(const InGameFolder&) = delete;
  InGameFolder& operator=(const InGameFolder&) = delete;
};

// Puts a file of these bytes into the game folder, in place of one there.
void put_file(const char* name, const uint8_t* data, size_t size);

// Runs a loader of the program.  A readable file never needs the user: a
// window that waits for a key (the script host has none) ends the run, with
// the screen.
template <typename Loader>
int run_loader(Loader loader) {
  try {
    return loader();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    require(false, "a readable file made the loader ask the user");
    return 0;
  }
}

// The program's start-up state of the blocks the loaders fill.
void reset_program_blocks();

// One key for a window that a loader may show (a file it refuses), and
// whether the loader read it (the key is gone either way).
void type_key(int key);
bool typed_key_read();

}  // namespace fw::fuzz
