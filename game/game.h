// The game: one game from the level choice to game over, and the top-five
// tables.
#pragma once

namespace fw {

// Plays one game; called from the main menu with its window open, and
// leaves that window closed.
void spielen();

// Shows the top-five table of the current width; zeile 1..5 blinks that entry.
void topfive(int zeile);

}  // namespace fw
