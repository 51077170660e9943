// SPDX-License-Identifier: GPL-2.0-or-later
// Reading keys as the program's key loops see them.
#pragma once

namespace fw {

// Key codes of taste(): an ordinary key is its character (a..z as A..Z), an
// extended key 256 + its scan code.
enum Key : int {
  kKeyBackspace = 8,
  kKeyTab = 9,
  kKeyEnter = 13,
  kKeyEsc = 27,
  kKeyShiftTab = 271,
  kKeyF1 = 315,
  kKeyHome = 327,
  kKeyUp = 328,
  kKeyPgUp = 329,
  kKeyLeft = 331,
  kKeyCentre = 332,
  kKeyRight = 333,
  kKeyEnd = 335,
  kKeyDown = 336,
  kKeyPgDn = 337,
  kKeyIns = 338,
  kKeyDel = 339,
  kKeyCtrlLeft = 371,
  kKeyCtrlRight = 372,
};

// Waits for the next key and returns its code.
int taste();

// Throws away the keys typed ahead.
void discard_keys();

// Name entry in a field of laenge cells (at most 13) at (spalte, zeile),
// offering nam as a suggestion; typed names reach nam in its first laenge
// bytes.  Returns 1 for Enter, 27 for Esc; hilfe is the help context on F1.
// Leaves the console window at spalte..80, zeile..25, attribute 62 and the
// solid cursor, for the caller to put back.
int eingabe(int spalte, int zeile, int laenge, char* nam, char hilfe);

}  // namespace fw
