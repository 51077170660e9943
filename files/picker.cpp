// SPDX-License-Identifier: GPL-2.0-or-later
#include "files/picker.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "files/file.h"
#include "platform/dos.h"
#include "ui/console.h"
#include "ui/help.h"
#include "ui/key.h"
#include "ui/scree.h"

namespace fw {

namespace {

namespace dos = pc::dos;

constexpr int kListAttr = 112;  // black on light grey
constexpr int kBarAttr = 11;    // light cyan on black
constexpr int kBarCells = 14;   // the cell before the name and 13 from it

constexpr int kFirstColumn = 7;
constexpr int kColumnStep = 14;
constexpr int kFirstRow = 7;
constexpr int kLastRow = 16;
constexpr int kRowsPerColumn = kLastRow - kFirstRow + 1;
constexpr int kNamesPerPage = 50;

constexpr int kNameBytes = 13;  // an 8.3 name and its terminator
using Name = std::array<char, kNameBytes>;

// The list box of one call: the page on show and where the bar stands.
struct Liste {
  int seite = 0;
  int maxseite = 0;
  int start = 0;
  int spalte = kFirstColumn;
  int zeile = kFirstRow;
  int maxspalte = kFirstColumn;
  int maxzeile = kFirstRow;
  int anzahl = 0;  // names on the page; 0 when the directory shrank under us
  std::array<Name, kNamesPerPage> namen{};
};

void balken(const Liste& l, int farbe) { showbalken(l.spalte, l.zeile, 1, farbe, kBarCells); }

// Draws the page l.seite; false when a disk error was abandoned.
bool seite_zeigen(Liste& l) {
  textattr(kListAttr);
  window(5, 6, 76, 17);
  clrscr();
  window(1, 1, 80, 25);

  dos::ffblk blk;
  bool gefunden = false;
  if (!suche_start(blk, gefunden)) return false;

  l.anzahl = 0;
  int spalte = kFirstColumn;
  int zeile = kFirstRow;
  for (int index = 0; gefunden && index < l.start + kNamesPerPage; ++index) {
    if (index >= l.start) {
      Name& name = l.namen[static_cast<size_t>(l.anzahl++)];
      name.fill('\0');
      // The search record always ends its name, but the list must not
      // depend on that.
      const char* anfang = blk.ff_name;
      std::copy(anfang, std::find(anfang, anfang + kNameBytes - 1, '\0'), name.begin());
      gotoxy(spalte, zeile);
      cputs(name.data());
      l.maxspalte = spalte;
      l.maxzeile = zeile;
      if (++zeile > kLastRow) {
        zeile = kFirstRow;
        spalte += kColumnStep;
      }
    }
    gefunden = dos::findnext(&blk) == 0;
  }

  l.spalte = kFirstColumn;
  l.zeile = kFirstRow;
  // An empty page (the files went away since they were counted) gets no
  // bar: there is nothing under it to choose.
  if (l.anzahl > 0) balken(l, kBarAttr);
  return true;
}

// The bar stays on a name: it wraps within a column and between the first
// and the last column, and skips the short last column in rows it lacks.
void bar_move(Liste& l, int key) {
  if (l.anzahl == 0) return;
  const bool vertikal = key == kKeyDown || key == '2' || key == kKeyUp || key == '8';
  if (vertikal) {
    // The last column holds one name only and the bar is on it.
    if (l.maxzeile == kFirstRow && l.zeile == kFirstRow && l.spalte == l.maxspalte) return;
  } else {
    if (l.maxspalte == kFirstColumn) return;
    // Two columns, and the second does not reach this row.
    if (l.maxspalte == kFirstColumn + kColumnStep && l.zeile > l.maxzeile) return;
  }

  balken(l, kListAttr);
  const bool letzte_spalte = l.spalte == l.maxspalte;
  switch (key) {
    case kKeyDown:
    case '2':
      if (l.zeile == kLastRow || (letzte_spalte && l.zeile == l.maxzeile))
        l.zeile = kFirstRow;
      else
        ++l.zeile;
      break;
    case kKeyUp:
    case '8':
      if (l.zeile == kFirstRow)
        l.zeile = letzte_spalte ? l.maxzeile : kLastRow;
      else
        --l.zeile;
      break;
    case kKeyRight:
    case '6':
      if (letzte_spalte || (l.spalte == l.maxspalte - kColumnStep && l.zeile > l.maxzeile))
        l.spalte = kFirstColumn;
      else
        l.spalte += kColumnStep;
      break;
    default:  // Left
      if (l.spalte == kFirstColumn)
        l.spalte = l.zeile > l.maxzeile ? l.maxspalte - kColumnStep : l.maxspalte;
      else
        l.spalte -= kColumnStep;
      break;
  }
  balken(l, kBarAttr);
}

// The name under the bar, as the screen shows it: blank after the name.
void name_holen(const Liste& l, char* datei) {
  std::memset(datei, ' ', kNameBytes);
  const int index = (l.spalte - kFirstColumn) / kColumnStep * kRowsPerColumn + (l.zeile - kFirstRow);
  if (index >= 0 && index < l.anzahl) {
    const Name& name = l.namen[static_cast<size_t>(index)];
    std::memcpy(datei, name.data(), std::strlen(name.data()));
  } else {
    datei[0] = '\0';
  }
  rtrim(datei);
}

// Puts the bar on name index (from 0) of the directory, turning to its page
// first; false when a disk error was abandoned.
bool gehe_zu(Liste& l, int index) {
  const int start = index / kNamesPerPage * kNamesPerPage;
  if (start != l.start) {
    l.seite = start / kNamesPerPage + 1;
    l.start = start;
    if (!seite_zeigen(l)) return false;
  }
  const int auf_seite = index - l.start;
  if (auf_seite >= l.anzahl) return true;  // the directory shrank under us
  balken(l, kListAttr);
  l.spalte = kFirstColumn + auf_seite / kRowsPerColumn * kColumnStep;
  l.zeile = kFirstRow + auf_seite % kRowsPerColumn;
  balken(l, kBarAttr);
  return true;
}

// The next name after the bar that begins with buchstabe, round past the
// last to the first; -1 when none does, -2 when a disk error was abandoned.
int naechster_mit(const Liste& l, char buchstabe) {
  const int hier = l.start + (l.spalte - kFirstColumn) / kColumnStep * kRowsPerColumn + (l.zeile - kFirstRow);
  dos::ffblk blk;
  bool gefunden = false;
  if (!suche_start(blk, gefunden)) return -2;
  int erster = -1;
  for (int index = 0; gefunden; ++index) {
    if (blk.ff_name[0] == buchstabe) {
      if (index > hier) return index;
      if (erster < 0) erster = index;
    }
    gefunden = dos::findnext(&blk) == 0;
  }
  return erster;
}

}  // namespace

bool suche_start(pc::dos::ffblk& blk, bool& gefunden) {
  for (;;) {
    g_err = 0;
    gefunden = dos::findfirst("*.TIL", &blk, 0) == 0;
    const int antwort = fehler_floppy();
    if (antwort == 2) return false;
    if (antwort == 0) return true;
  }
}

int file_suchen(char* datei, const char* kopf) {
  fenster(4, 5, 77, 20, kListAttr, 1, 1, kopf);
  const int hilfe = kopf[0] == 'L' ? 8 : kopf[0] == 'R' ? 17 : 18;
  gotoxy(18, 19);
  cputs("Use cursor-keys, PGDN, PGUP, HOME, ENTER, ESC");

  // The directory is counted once; every page walks it again.
  dos::ffblk blk;
  bool gefunden = false;
  if (!suche_start(blk, gefunden)) {
    restore_fenster();
    return 0;
  }
  if (!gefunden) {
    no_exi_file();
    return 0;
  }
  int count = 0;
  while (gefunden) {
    ++count;
    gefunden = dos::findnext(&blk) == 0;
  }

  Liste l;
  l.maxseite = 1 + (count - 1) / kNamesPerPage;
  bool home = true;  // the first page is shown as Home shows it
  for (;;) {
    int key = 0;
    if (home) {
      home = false;
      key = kKeyHome;
    } else {
      discard_keys();
      set_focus(l.spalte, l.zeile);
      key = taste();
    }
    if (key == kKeyEnter && l.anzahl == 0) continue;  // nothing to choose
    if (key == kKeyEnter || key == kKeyEsc) {
      name_holen(l, datei);
      restore_fenster();
      return key == kKeyEnter ? 1 : 0;
    }

    bool neu = false;
    switch (key) {
      case kKeyDown:
      case '2':
      case kKeyUp:
      case '8':
      case kKeyRight:
      case '6':
      case kKeyLeft:
      case '4': bar_move(l, key); break;
      case kKeyPgDn:
        if (l.seite < l.maxseite) {
          ++l.seite;
          l.start += kNamesPerPage;
          neu = true;
        }
        break;
      case kKeyPgUp:
        if (l.seite > 1) {
          --l.seite;
          l.start -= kNamesPerPage;
          neu = true;
        }
        break;
      case kKeyHome:
        if (l.seite != 1) {
          l.seite = 1;
          l.start = 0;
          neu = true;
        }
        break;
      case kKeyEnd:
        // The last name, on the last page.
        if (!gehe_zu(l, count - 1)) {
          restore_fenster();
          return 0;
        }
        break;
      case kKeyF1: help(hilfe); break;
      default:
        // A character a name can begin with jumps to the next name that does.
        if (key > ' ' && key < 256 && l.anzahl > 0) {
          const int index = naechster_mit(l, static_cast<char>(key));
          if (index == -2 || (index >= 0 && !gehe_zu(l, index))) {
            restore_fenster();
            return 0;
          }
        }
        break;
    }
    if (neu && !seite_zeigen(l)) {
      restore_fenster();
      return 0;
    }
  }
}

void no_exi_file() {
  fenster(24, 9, 56, 16, 78, 1, 1, "");
  gotoxy(27, 11);
  cputs("There is no existing file.");
  gotoxy(27, 12);
  cputs("Please create new tiles.");
  menue_line(34, 15, "OH", 4, 25);
  restore_fenster();
  restore_fenster();
}

void rtrim(char* string) {
  for (int i = 0; i < kNameBytes; ++i) {
    if (string[i] == ' ') {
      string[i] = '\0';
      break;
    }
  }
  string[kNameBytes - 1] = '\0';
}

}  // namespace fw
