// SPDX-License-Identifier: GPL-2.0-or-later
// The file picker: one tile file of the current directory chosen from a
// paged list box, and the message that there is none.
#pragma once

#include "platform/dos.h"

namespace fw {

// Lets the user choose a tile file in a window titled kopf ("Load",
// "Rename" or "Delete"; the title's first letter also chooses the help).
// 1 on Enter, with the chosen name in datei (at least 13 bytes); 0 on Esc,
// an abandoned disk error, or when there is no tile file.  The window is
// closed in every case.  A page that finds no names when it is drawn (the
// files went away after they were counted) shows no bar and ignores Enter.
int file_suchen(char* datei, const char* kopf);

// Starts the directory search for tile files, asking Retry or Abort after a
// disk error.  false when the user gave up; else gefunden says whether blk
// holds a first name.
bool suche_start(pc::dos::ffblk& blk, bool& gefunden);

// Tells the user that there is no tile file, then closes its own window and
// the picker's below it.
void no_exi_file();

// Ends the name in string (at least 13 bytes) at its first blank, and after
// 12 characters at the latest.
void rtrim(char* string);

}  // namespace fw
