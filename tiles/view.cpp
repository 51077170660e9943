#include "shell/shell.h"
#include "tiles/tiles.h"

namespace fw {

void view() {
  if (no_file() == 0) return;
  if (no_tile() == 0) return;
  // The viewer's window comes with the tile records.
}

}  // namespace fw
