// SPDX-License-Identifier: GPL-2.0-or-later
#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

#include "platform/host.h"
#include "ui/console.h"
#include "ui/help.h"
#include "ui/key.h"

namespace fw {

namespace {

constexpr int kFieldAttr = 62;  // yellow on cyan
// An 8.3 file name with its NUL; no caller's field is longer.
constexpr int kBufferBytes = 13;
// Shows as a blank but, unlike one, is part of the name.
constexpr char kTypedBlank = static_cast<char>(255);

// The console window the field is addressed in: its first cell is (1, 1),
// and the cursor may stand one cell behind its last.
void enter_field(int spalte, int zeile) {
  window(spalte, zeile, pc::kColumns, pc::kRows);
  textattr(kFieldAttr);
}

void clear_field(int spalte, int zeile, int laenge) {
  // A field reaching past the screen's edge is cut there; window() would
  // refuse it and the clearing would hit whatever window was set before.
  window(spalte, zeile, std::min(spalte + laenge - 1, pc::kColumns), zeile);
  textattr(kFieldAttr);
  clrscr();
  enter_field(spalte, zeile);
}

// help() leaves its own window and attribute behind.
void show_help(int spalte, int zeile, char hilfe, int x) {
  _setcursortype(NOCURSOR);
  help(hilfe);
  enter_field(spalte, zeile);
  gotoxy(x, 1);
  _setcursortype(SOLIDCURSOR);
}

// The next key, the field's cursor the focus while it is awaited.
int field_key(int spalte, int zeile) {
  set_focus(spalte + wherex() - 1, zeile);
  return taste();
}

bool name_char(int c) { return c == ' ' || c == '!' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'); }

}  // namespace

int eingabe(int spalte, int zeile, int laenge, char* nam, char hilfe) {
  laenge = std::clamp(laenge, 1, kBufferBytes);

  std::array<char, kBufferBytes> buf{};
  buf.fill(' ');
  // Dots are the name a cancelled entry leaves: nothing worth offering.
  if (nam[0] != '.') std::strncpy(buf.data(), nam, static_cast<size_t>(laenge));

  clear_field(spalte, zeile, laenge);
  discard_keys();

  std::optional<int> first_key;
  if (buf[0] != ' ') {
    for (int i = 0; i < laenge; ++i) putch(buf[i] == '\0' ? ' ' : static_cast<unsigned char>(buf[i]));
    // Behind the first word, where the user most likely goes on typing.
    int x = laenge + 1;
    if (buf[0] == '\0') {
      x = 1;
    } else {
      for (int p = 2; p <= laenge; ++p) {
        if (buf[p - 1] == ' ' || buf[p - 1] == '\0') {
          x = p;
          break;
        }
      }
    }
    gotoxy(x, 1);
    _setcursortype(SOLIDCURSOR);
    for (;;) {
      const int c = field_key(spalte, zeile);
      if (c == kKeyEnter) return 1;
      if (c == kKeyEsc) return 27;
      if (c != kKeyF1) {
        first_key = c;
        break;
      }
      show_help(spalte, zeile, hilfe, wherex());
    }
  }

  clear_field(spalte, zeile, laenge);
  _setcursortype(SOLIDCURSOR);
  std::fill_n(buf.begin(), laenge, ' ');
  int pos = 1;  // where the next character goes; laenge + 1 when full

  // Closed from outside, the letters typed so far are the answer, as Enter
  // would have given them.
  const auto next_key = [&] {
    try {
      return field_key(spalte, zeile);
    } catch (const pc::CloseRequest&) {
      if (pos > 1) std::strncpy(nam, buf.data(), static_cast<size_t>(laenge));
      throw;
    }
  };
  for (int c = first_key ? *first_key : next_key();; c = next_key()) {
    if (name_char(c)) {
      if (pos <= laenge) {
        const char stored = c == ' ' ? kTypedBlank : static_cast<char>(c);
        putch(static_cast<unsigned char>(stored));
        buf[pos - 1] = stored;
        ++pos;
      }
    } else if (c == kKeyBackspace) {
      if (pos > 1) {
        gotoxy(pos - 1, 1);
        putch(' ');
        gotoxy(pos - 1, 1);
        if (pos <= laenge) buf[pos - 1] = '\0';
        --pos;
        buf[pos - 1] = '\0';
      }
    } else if (c == kKeyEnter) {
      // An empty name is no answer: the user types one or leaves with Esc.
      if (pos > 1) {
        std::strncpy(nam, buf.data(), static_cast<size_t>(laenge));
        return 1;
      }
    } else if (c == kKeyEsc) {
      return 27;
    } else if (c == kKeyF1) {
      show_help(spalte, zeile, hilfe, pos);
    }
  }
}

}  // namespace fw
