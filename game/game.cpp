#include "game/game.h"

#include "shell/shell.h"
#include "ui/scree.h"

namespace fw {

void spielen() {
  if (no_file() == 0 || no_tile() == 0) {
    restore_fenster();
    return;
  }
  // The play itself comes with the playfield and the game loop; until then
  // there is no tile set to play with.
  restore_fenster();
}

void topfive(int /*zeile*/) {
  if (no_file() == 0 || no_tile() == 0) return;
  // The table window comes with the top-five tables.
}

}  // namespace fw
