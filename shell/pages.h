// The video pages and what they hold: page 0 is the visible screen, page 1
// the main screen as the editor found it, pages 2 and 3 the two screen
// pictures (main screen, editor screen).
#pragma once

namespace fw {

// Shows page i (1, 2 or 3) by copying it into page 0.
void restore(int i);

}  // namespace fw
