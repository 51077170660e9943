// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/key.h"

#include "ui/console.h"

namespace fw {

// Folds the console's two-part extended keys and lower-case letters into single codes for key
// loops.
int taste() {
  int c = getch();
  if (c == 0) return 256 + getch();
  if (c >= 'a' && c <= 'z') c -= 'a' - 'A';
  return c;
}

void discard_keys() {
  while (kbhit()) getch();
}

}  // namespace fw
