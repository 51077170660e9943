// SPDX-License-Identifier: GPL-2.0-or-later
#include "shell/pages.h"

#include <algorithm>
#include <array>
#include <string>

#include "files/file.h"
#include "platform/cp437.h"
#include "platform/host.h"
#include "platform/machine.h"
#include "shell/shell.h"
#include "ui/console.h"
#include "ui/scree.h"

namespace fw {

namespace {

// Loads two screen pictures, one after the other, from a single file into spare video pages, and
// shows a page by copying it over page 0. The path is drawn on the visible page, then its finished
// row is copied to the others, so a later restore keeps it. File names go straight to the visible
// screen.
constexpr char kPictureFile[] = "FALLWERK.API";
constexpr unsigned kRowBytes = pc::kColumns * 2;

unsigned page_offset(int i) { return static_cast<unsigned>(i * pc::kPageStride); }

}  // namespace

int api_einlesen(const char* argument) {
  clrscr();
  textmode(C80);
  _setcursortype(NOCURSOR);
  if (!file_unit(kOpen, kPictureFile, kOpenRead, nullptr, 0)) return 0;
  std::array<uint8_t, pc::kPageBytes> buffer{};
  for (int page = 2; page <= 3; ++page) {
    if (!file_unit(kRead, "", 0, buffer.data(), pc::kPageBytes)) return 0;
    std::copy(buffer.begin(), buffer.end(), far_bytes(pc::kVideoSegment, page_offset(page), pc::kPageBytes));
  }
  file_unit(kClose, "", 0, nullptr, 0);
  // Comes before the title is drawn, as it overwrites page 0 whole.
  restore(2);

  // The path comes as the system's UTF-8 and must stay on the title row: a
  // character that would move the cursor is one it cannot show.
  std::string path = pc::cp437_from_utf8(argument);
  // The leading blank takes the row's remaining cell.
  if (path.size() > pc::kColumns - 1) path.resize(pc::kColumns - 1);
  std::replace_if(
      path.begin(), path.end(), [](char c) { return c == '\n' || c == '\r' || c == '\b' || c == '\a'; }, '?');
  textattr(31);
  gotoxy(1, 1);
  putch(' ');
  cputs(path.c_str());
  for (int page = 1; page <= 3; ++page) movedata(pc::kVideoSegment, 0, pc::kVideoSegment, page_offset(page), kRowBytes);
  return 1;
}

void restore(int i) { movedata(pc::kVideoSegment, page_offset(i), pc::kVideoSegment, 0, pc::kPageBytes); }

void schfilnam(int para) {
  int spalte = para == 0 ? 55 : 17;
  int zeile = para == 0 ? 6 : 12;
  textattr(113);
  // Attribute 119 is grey on grey, so leftover letters of a longer earlier name vanish; twelve
  // columns fit a full 8.3 name.
  showbalken(spalte + 1, zeile, 1, 119, 12);
  gotoxy(spalte, zeile);
  cputs(g_filename.data());
}

}  // namespace fw
