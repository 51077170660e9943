// SPDX-License-Identifier: GPL-2.0-or-later
// The help windows: all thirty contexts, the general help, nesting.
#include <gtest/gtest.h>

#include <string>

#include "platform/cp437.h"
#include "support/emulator.h"
#include "ui/console.h"
#include "ui/help.h"
#include "ui/key.h"
#include "ui/scree.h"

namespace fw {
namespace {

using test::Emulator;

// One row per help context. The four corners are the border cells themselves, so text starts three
// columns right of left and two rows below top.
struct HelpWindow {
  int context, left, top, right, bottom;
  const char* first_line;  // UTF-8
  const char* last_line;
  // Counts text rows, blank ones included, so the last one sits at top + 1 + lines. For context 6
  // that is 8 + 1 + 2 = row 11. The height can't be derived from it: bottom is top + lines + 7 in
  // each row but context 11, which is one row shorter.
  int lines;
};

// Left and right add up to 80 or 81 in each entry. Halved as integers both give 40, which is why
// the title, the F1 hint and the button can be looked for at fixed columns whatever the width.
const HelpWindow kWindows[] = {
      {1, 12, 6, 68, 19, "This dialog box is nothing else but", "are still more features in this program...", 6},
      {2, 9, 4, 72, 20, "■ Start game   : Play FALLWERK with current tiles", "■ Quit to DOS  : Quit FALLWERK and return to DOS", 9},
      {3, 13, 2, 67, 24, "            ∙ How to play FALLWERK ∙", "your score.", 15},
      {4, 12, 4, 68, 20, "Choose starting level from 1 to 9.", "by pressing [8].", 9},
      {5, 15, 5, 65, 19, "The game is paused now.", "              return to the 'Main menu'", 7},
      {6, 21, 8, 60, 17, "The game is over now (since", "everything will come to an end...)", 2},
      {7, 5, 5, 75, 20, "Since you have made a top-five-score, you may type your name", " -∙-  [ESC]   to abort (no entry)", 8},
      {8, 6, 4, 74, 21, "Each file in the list box containes information about tiles and", " -∙-  [ESC]      to abort", 10},
      {9, 4, 1, 77, 24, "                         ∙ Change setup ∙", " -∙-  [ESC]   to abort anytime", 16},
      {10, 13, 7, 67, 18, "This dialog box only shows you all current tiles.", "will not be changed.", 4},
      {11, 15, 7, 65, 17, "This dialog box shows the entries of the best", "(therefore ten tables in all).", 4},
      {12, 23, 8, 57, 17, "This dialog box displays some", "short infos about FALLWERK.", 2},
      {13, 12, 8, 68, 17, "Press [ENTER] to exit FALLWERK and return to DOS", " -∙-  [ESC]   to abort and return to the 'Main menu'", 2},
      {14, 10, 5, 70, 20, "■ Edit       : Edit the current tiles", "■ Main menu  : Exit 'Edit' and return to the 'Main menu'", 8},
      {15, 5, 2, 75, 23, "                   ∙ How to edit tiles ∙", "[E] or [ESC]          : End editing tiles", 14},
      {16, 5, 4, 75, 20, "Type a name to save the tiles on disk. The maximum number of", " -∙-  [ESC]   to abort", 9},
      {17, 11, 5, 69, 20, "Select a file to rename it", " -∙-  [ESC]      to abort", 8},
      {18, 11, 5, 69, 20, "Select a file to delete it", " -∙-  [ESC]      to abort", 8},
      {19, 9, 7, 72, 17, "Select [ OK ]       if you are sure, that FALLWERK is", " -∙-   [ Cancel ]   to abort", 3},
      {20, 4, 3, 76, 22, "You modified your tiles or created new tiles without saving it on", " -∙-   [ Cancel ] to abort", 12},
      {21, 10, 7, 70, 18, "FALLWERK is unable to rename the specified file.", "Check it and try again.", 4},
      {22, 14, 7, 67, 18, "FALLWERK is unable to delete the specified file.", "Check it and try again.", 4},
      {23, 9, 6, 72, 19, "You inserted a filename which already exists on disk.", " -∙-   [ No ] or [ Cancel ] to abort", 6},
      {24, 10, 7, 71, 17, "There is no current tile-file loaded. Please choose the", "to load a tile-file into memory.", 3},
      {25, 14, 7, 67, 17, "There is no tile-file existing on your disk.", "to create tiles.", 3},
      {26, 12, 7, 68, 18, "There are no tiles at all in the current tile-file.", "tiles, or load new tiles from disk.", 4},
      {27, 11, 4, 70, 20, "FALLWERK is unable to get access to the specified file", "will detect it and inform you by a separate message.", 9},
      {28, 18, 7, 62, 18, "FALLWERK is unable to get access to the", "Be sure that a disk is inserted.", 4},
      {29, 15, 6, 66, 18, "FALLWERK is unable to get write access to the", "write-protected by removing the tab.", 5},
      {30, 16, 6, 64, 19, "FALLWERK detects a disk error of the", "Check it and try again.", 6},
};

// Converting first makes one byte equal one screen cell. In UTF-8 the square takes three bytes, so
// size() would ask for too many cells and the comparison would fail.
std::string cp437(const char* utf8) { return pc::cp437_from_utf8(utf8); }

// Gives the 80 by 25 text page a recognisable background, character in the even byte and attribute
// in the odd one. Letters repeat after 26 cells and attributes after 5, so a character and
// attribute pair recurs only after 130 cells and a block put back in the wrong place shows. The
// attributes 0x17 to 0x1B never equal the window's 110, 8 or 127.
void fill_screen(Emulator& e) {
  for (int i = 0; i < 2000; ++i) {
    e.machine.page(0)[i * 2] = static_cast<uint8_t>('a' + i % 26);
    e.machine.page(0)[i * 2 + 1] = static_cast<uint8_t>(0x17 + i % 5);
  }
}

TEST(Help, EveryContextShowsItsWindowTextAndButton) {
  for (const HelpWindow& w : kWindows) {
    SCOPED_TRACE("context " + std::to_string(w.context));
    Emulator e;
    fill_screen(e);
    // The window is examined while help() still waits for a key; once it returned, the background
    // would be back.
    ASSERT_TRUE(e.call_until_waiting([&] { help(w.context); }));
    // Code page 437 box drawing: C9, BB, C8 and BC are the double-line corners. C7 and B6, checked
    // below, join a single horizontal line to the double sides, two rows above the bottom, leaving
    // one row for the button.
    EXPECT_EQ(e.ch(w.left, w.top), 0xC9);
    EXPECT_EQ(e.ch(w.right, w.top), 0xBB);
    EXPECT_EQ(e.ch(w.left, w.bottom), 0xC8);
    EXPECT_EQ(e.ch(w.right, w.bottom), 0xBC);
    EXPECT_EQ(e.ch(w.left, w.bottom - 2), 0xC7);
    EXPECT_EQ(e.ch(w.right, w.bottom - 2), 0xB6);
    EXPECT_EQ(e.attr(w.left + 1, w.top + 1), 110);
    // The column just outside the right border has turned to dark grey on black, the window's
    // shadow, so a window covers more than its corners say.
    EXPECT_EQ(e.attr(w.right + 1, w.top + 1), 8);
    EXPECT_EQ(e.text((w.left + w.right) / 2 - 2, w.top, 6), " Help ");
    const std::string first = cp437(w.first_line);
    const std::string last = cp437(w.last_line);
    EXPECT_EQ(e.text(w.left + 3, w.top + 2, static_cast<int>(first.size())), first);
    // Checking the last line at a row computed from the line count catches a line lost or added in
    // between, which the first line alone would not show.
    EXPECT_EQ(e.text(w.left + 3, w.top + 1 + w.lines, static_cast<int>(last.size())), last);
    EXPECT_EQ(e.attr(w.left + 3, w.top + 2), 110);
    EXPECT_EQ(e.text(26, w.bottom - 3, 30), "Press [F1] again for more help");
    EXPECT_EQ(e.text(39, w.bottom - 1, 4), " OK ");
    for (int x = 39; x <= 42; ++x) EXPECT_EQ(e.attr(x, w.bottom - 1), 127);
    EXPECT_EQ(saved_windows(), 1);
  }
}

TEST(Help, EnterOkAndEscCloseTheWindowAndPutTheScreenBack) {
  // A braced list in a range-for needs a single element type, so each key is converted to int.
  for (int closer : {int{kKeyEnter}, int{'O'}, int{'o'}, int{kKeyEsc}}) {
    Emulator e;
    fill_screen(e);
    const std::string before = e.page0();
    // The key is queued before the call, so help() finds it as soon as it waits. call() then
    // succeeds only if that one key is enough to make help() return.
    e.host.key(closer);
    ASSERT_TRUE(e.call([] { help(13); }));
    EXPECT_EQ(e.page0(), before);
    EXPECT_EQ(saved_windows(), 0);
  }
}

TEST(Help, GameOverContextLayout) {
  // Uses literal coordinates instead of formulas, so a mistake shared by the table and its
  // arithmetic would still show here. The top is row 8, text is on 10 and 11, the hint on 14, the
  // line on 15, the button on 16 and the bottom on 17.
  Emulator e;
  ASSERT_TRUE(e.call_until_waiting([] { help(6); }));
  EXPECT_EQ(e.text(24, 10, 27), "The game is over now (since");
  EXPECT_EQ(e.text(24, 11, 34), "everything will come to an end...)");
  EXPECT_EQ(e.text(26, 14, 30), "Press [F1] again for more help");
  EXPECT_EQ(e.ch(21, 15), 0xC7);
  EXPECT_EQ(e.text(39, 16, 4), " OK ");
  EXPECT_EQ(e.ch(21, 17), 0xC8);
}

TEST(Help, SquaresDotsAndTheCheckMarkAreCodePage437) {
  Emulator e;
  ASSERT_TRUE(e.call_until_waiting([] { help(9); }));
  // Text starts at column 4 + 3 = 7 and the heading is indented by 25 spaces, which puts the dot
  // at column 32 of row 1 + 2 = 3.
  EXPECT_EQ(e.ch(7 + 25, 3), 249);   // "∙ Change setup ∙"
  EXPECT_EQ(e.ch(7, 5), 254);        // "■ Width"
  EXPECT_NE(e.row(9).find('\xFB'), std::string::npos);  // "if '√' is displayed"
}

TEST(Help, FOneOrHInAHelpWindowOpensTheGeneralHelpOverIt) {
  for (int opener : {int{kKeyF1}, int{'H'}}) {
    Emulator e;
    fill_screen(e);
    e.host.key(opener);
    ASSERT_TRUE(e.call_until_waiting([] { help(2); }));
    // Two saved windows mean that the general help lies over the first one and has not replaced
    // it.
    EXPECT_EQ(saved_windows(), 2);
    EXPECT_EQ(e.text(35, 2, 11), " More help ");
    EXPECT_EQ(e.text(30, 4, 21), cp437("∙How to use FALLWERK∙"));
    EXPECT_EQ(e.text(24, 6, 12), cp437("■ Bar menus:"));
    EXPECT_EQ(e.text(31, 11, 24), "[ TAB ] or Shift+[ TAB ]");
    EXPECT_EQ(e.text(24, 21, 31), "Now press [ ENTER ] or [ ESC ].");
    EXPECT_EQ(e.text(39, 23, 4), " OK ");
    EXPECT_EQ(e.attr(39, 23), 127);
    EXPECT_EQ(e.ch(21, 22), 0xC7);
  }
}

TEST(Help, EscClosesTheGeneralHelpThenTheHelpWindow) {
  // The reference picture comes from an Emulator of its own, gone at the end of the block, so
  // nothing pressed later can have touched it.
  std::string help_shown;
  {
    Emulator e;
    fill_screen(e);
    ASSERT_TRUE(e.call_until_waiting([] { help(2); }));
    help_shown = e.page0();
  }
  Emulator e;
  fill_screen(e);
  // F1 opens the general help and Esc closes just that. With no key left, help(2) must be waiting
  // again, its window intact.
  e.host.keys({kKeyF1, kKeyEsc});
  ASSERT_TRUE(e.call_until_waiting([] { help(2); }));
  EXPECT_EQ(e.page0(), help_shown);
  EXPECT_EQ(saved_windows(), 1);
}

TEST(Help, TheGeneralHelpIgnoresEverythingButEnterAndEsc) {
  Emulator e;
  fill_screen(e);
  const std::string before = e.page0();
  e.host.keys({kKeyF1, kKeyTab, 'H', 'O', kKeyRight, kKeyEnter});
  ASSERT_TRUE(e.call([] { help_on_help(); }));
  EXPECT_EQ(e.page0(), before);
  // An empty queue shows that the ignored keys were read and thrown away, and that Enter, the last
  // one, did the closing.
  EXPECT_EQ(e.host.keys_left(), 0u);
  Emulator direct;
  direct.host.key(kKeyEsc);
  // Context 0 has no row in the table; a single Esc must be enough to get out of it.
  ASSERT_TRUE(direct.call([] { help(0); }));
}

}  // namespace
}  // namespace fw
