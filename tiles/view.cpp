// SPDX-License-Identifier: GPL-2.0-or-later
#include <algorithm>

#include "shell/shell.h"
#include "tiles/tiles.h"
#include "ui/scree.h"

namespace fw {

void view() {
  // The count comes from a file; the set has twelve slots whatever it says.
  const int count = std::min(tile_count(), kSlots);
  if (no_file() == 0) return;
  if (no_tile() == 0) return;
  const int top = count > 8 ? 5 : count > 4 ? 7 : 9;
  const int bottom = count > 8 ? 21 : count > 4 ? 19 : 17;
  fenster(5, top, 42, bottom, 15, 1, 1, "View");
  int r = 0;
  for (;;) {
    int spalte = 9;
    int zeile = top + 2;
    for (int n = 0; n < count; ++n) {
      const uint8_t* record = tile_slot(n);
      quickshow(spalte, zeile, record[1], record + 2 + 4 * r);
      spalte += 8;
      if (spalte > 33) {
        spalte = 9;
        zeile += 4;
      }
    }
    int answer = menue_line(13, bottom - 1, "RHC", 0, 10);
    r = (r + 1) % 4;
    if (answer != 1) break;
  }
  restore_fenster();
}

}  // namespace fw
