// SPDX-License-Identifier: GPL-2.0-or-later
// The program's entry, for the front ends.
#pragma once

namespace fw {

// Runs the whole program on the current machine (pc::machine()).  Never
// returns: the program ends by throwing pc::ProgramExit.  argv[0] is the
// program's path, shown on the title row.  A close (pc::CloseRequest) ends it
// as Quit does; one more close while that writes its files escapes to the
// caller, which then ends at once.
[[noreturn]] void fallwerk_main(int argc, char** argv);

}  // namespace fw
