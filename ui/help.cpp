// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/help.h"

#include <array>
#include <string>

#include "platform/cp437.h"
#include "platform/host.h"
#include "ui/console.h"
#include "ui/help_texts.h"
#include "ui/key.h"
#include "ui/scree.h"

namespace fw {

namespace {

// Shows a framed help window over the current screen and takes it away again when the user is
// done. help() looks up the context's frame, opens it with fenster, lets print_context_text write
// the wording, and hands over to menue_line for the closing button; context 0 goes to
// help_on_help, which has its own fixed layout and key loop. Both paths end in restore_fenster, so
// a fenster call here needs its restore on the way out. The console's text window and attribute
// are shared state and are not put back, so a caller has to set its own again.
constexpr int kHelpAttr = 110;  // yellow on brown

// Frame of each context's window: left, top, right, bottom.
constexpr std::array<std::array<uint8_t, 4>, kHelpContexts> pos = {{
    {12, 6, 68, 19}, {9, 4, 72, 20},  {13, 2, 67, 24}, {12, 4, 68, 20}, {15, 5, 65, 19}, {21, 8, 60, 17},
    {5, 5, 75, 20},  {6, 4, 74, 21},  {4, 1, 77, 24},  {13, 7, 67, 18}, {15, 7, 65, 17}, {23, 8, 57, 17},
    {12, 8, 68, 17}, {10, 5, 70, 20}, {5, 2, 75, 23},  {5, 4, 75, 20},  {11, 5, 69, 20}, {11, 5, 69, 20},
    {9, 7, 72, 17},  {4, 3, 76, 22},  {10, 7, 70, 18}, {14, 7, 67, 18}, {9, 6, 72, 19},  {10, 7, 71, 17},
    {14, 7, 67, 17}, {12, 7, 68, 18}, {11, 4, 70, 20}, {18, 7, 62, 18}, {15, 6, 66, 18}, {16, 6, 64, 19},
    {10, 5, 71, 19},
}};

// The verbs put into the texts of the rename and delete contexts.
constexpr std::array<const char*, 2> vari = {"rename", "delete"};

// Converts before printing because cputs puts one byte in each cell: the square "■" is three bytes
// in UTF-8 and would otherwise fill three cells. Going through cputs also means a percent sign in
// a text is printed as it stands.
void print_cp437(const char* utf8) { cputs(pc::cp437_from_utf8(utf8).c_str()); }

// Contexts 17, 18, 21 and 22 must keep their own cases, since their kHelpText entries are null.
// The subtraction turns the context into an index of vari: 17 and 21 give 0, "rename"; 18 and 22
// give 1, "delete".
void print_context_text(int posi) {
  switch (posi) {
    case 8:
      print_cp437(kHelpText[8]);
      print_cp437(kHelpKeyText);
      break;
    case 17:
    case 18:
      cprintf(kHelpPickText, vari[posi - 17]);
      print_cp437(kHelpKeyText);
      break;
    case 21:
    case 22:
      cprintf(kHelpDiskText, vari[posi - 21]);
      break;
    default:
      print_cp437(kHelpText[posi]);
      break;
  }
}

}  // namespace

// Runs until the window is closed. The frame table has no row for context 0, so context posi uses
// row posi - 1, while kHelpText is indexed by posi itself.
void help(int posi) {
  if (posi == 0) {
    help_on_help();
    return;
  }
  if (posi < 0 || posi > kHelpContexts) return;  // no such context: nothing to show
  const auto& p = pos[posi - 1];
  const int left = p[0], top = p[1], right = p[2], bottom = p[3];

  fenster(left, top, right, bottom, kHelpAttr, 1, 1, "Help");
  // Sets the column to which each "\r" in the text returns. The window reaches to the screen's
  // corner, not the frame's, so long text is not wrapped or stopped at the frame. For context 1,
  // framed 12, 6, 68, 19, the text starts at column 15, row 8.
  window(left + 3, top + 2, pc::kColumns, pc::kRows);
  gotoxy(1, 1);
  textattr(kHelpAttr);
  print_context_text(posi);
  // Back to the whole screen, so that the positions below count from the screen's corner: with
  // bottom 19 the hint stands on row 16 and the button line on row 18.
  window(1, 1, pc::kColumns, pc::kRows);
  gotoxy(26, bottom - 3);
  cputs("Press [F1] again for more help");
  menue_line(39, bottom - 1, "O", 6, 0);
  restore_fenster();
}

// Draws from a table of whole-screen positions lying inside the frame of columns 21 to 60 and rows
// 2 to 24; moving the frame means moving each entry, the button and the focus with it.
void help_on_help() {
  struct Line {
    int x, y;
    const char* text;
  };
  static constexpr std::array<Line, 13> lines = {{
      {30, 4, "∙How to use FALLWERK∙"},
      {24, 6, "■ Bar menus:"},
      {25, 7, "Press up- and down arrow key"},
      {31, 8, "to move bar."},
      {24, 9, "■ Dialog boxes:"},
      {25, 10, "Press left- and right arrow key,"},
      {31, 11, "[ TAB ] or Shift+[ TAB ]"},
      {31, 12, "to select item."},
      {24, 14, "Press [ ENTER ] or the highlighted"},
      {30, 15, "first char of the item."},
      {24, 17, "Press [ ESC ] to cancel and to"},
      {30, 18, "remove any window."},
      {24, 21, "Now press [ ENTER ] or [ ESC ]."},
  }};

  fenster(21, 2, 60, 24, kHelpAttr, 1, 1, "More help");
  for (const Line& line : lines) {
    gotoxy(line.x, line.y);
    print_cp437(line.text);
  }
  textattr(127);
  gotoxy(39, 23);
  cputs(" OK ");
  textattr(kHelpAttr);

  // Keys typed ahead must not close the window before it has been read.
  discard_keys();
  // " OK " starts at column 39 with a blank, so its "O" is at column 40.
  set_focus(40, 23);
  // Other keys, F1 among them, are read and dropped, so help does not open on top of itself here.
  for (;;) {
    int c = taste();
    if (c == kKeyEnter || c == kKeyEsc) break;
  }
  restore_fenster();
}

}  // namespace fw
