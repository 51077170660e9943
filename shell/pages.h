// SPDX-License-Identifier: GPL-2.0-or-later
// The video pages and what they hold: page 0 is the visible screen, page 1
// the main screen as the editor found it, pages 2 and 3 the two screen
// pictures (main screen, editor screen) from the picture file.
#pragma once

namespace fw {

// Reads both pictures into pages 2 and 3, shows the main screen and puts
// the program's path on the title row of pages 1-3.  0 when the picture file
// could not be read.
int api_einlesen(const char* argument);

// Shows page i (1, 2 or 3) by copying it into page 0.
void restore(int i);

// Shows the current file name in the main screen's field (para 0) or in the
// editor screen's (otherwise).  Leaves the text attribute at 113.
void schfilnam(int para);

}  // namespace fw
