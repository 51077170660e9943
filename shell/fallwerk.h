// The program's entry, for the front ends.
#pragma once

namespace fw {

// Runs the whole program on the current machine (pc::machine()).  Never
// returns: the program ends by throwing pc::ProgramExit.  argv[0] is the
// program's path, shown on the title row.  A close (pc::CloseRequest) ends it
// as Quit does; a close at a question of that way out gives up the write
// that asked, and the next write is still tried.
[[noreturn]] void fallwerk_main(int argc, char** argv);

}  // namespace fw
