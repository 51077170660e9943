// SPDX-License-Identifier: GPL-2.0-or-later
// The help texts, one per context, as they are printed: "\n\r" starts a new
// line at the window's text column.  Written in UTF-8 here; shown in code
// page 437 (the squares, dots and the check mark are CP437 254, 249 and 251).
#include "ui/help_texts.h"

namespace fw {

// Holds the wording of the help windows as constant strings, with no logic of its own. The array
// is indexed by context number, and three shared pieces serve the contexts whose text is put
// together while printing. print_context_text in ui/help.cpp chooses between them, so a change of
// numbering has to be made there and in its frame table too. Null entries hold the places of texts
// built from a format; removing one would shift the later contexts. A text has the rows from top +
// 2 to bottom - 4 of its frame: context 1, framed from row 6 to 19, has rows 8 to 15, eight in
// all.
const char* const kHelpText[32] = {
    // 0: the general help window has no text of its own.
    "",
    // 1
    "This dialog box is nothing else but\n\r"
    "an introduction for FALLWERK.\n\r"
    "\n\r"
    "FALLWERK allows you to creat your own tiles to play\n\r"
    "Blokko. You may save, load and edit them, but there\n\r"
    "are still more features in this program...",
    // 2
    "■ Start game   : Play FALLWERK with current tiles\n\r"
    "■ Load tiles   : Load new tiles from disk\n\r"
    "■ Edit tiles   : Edit current tiles or create new tiles\n\r"
    "■ Change Setup : Change width (numbers of columns to play),\n\r"
    "               : set handicap, toggle sound\n\r"
    "■ View         : View current tiles (in rotation)\n\r"
    "■ Top Five     : Display top-five-highscore\n\r"
    "■ About        : Display info about FALLWERK\n\r"
    "■ Quit to DOS  : Quit FALLWERK and return to DOS",
    // 3
    "            ∙ How to play FALLWERK ∙\n\r"
    "\n\r"
    "Use keys according to the panel at the right side\n\r"
    "of the screen.\n\r"
    "\n\r"
    "         [4] or [A]     move tile left\n\r"
    "         [5] or [S]     rotate tile\n\r"
    "         [6] or [D]     move tile right\n\r"
    "         [0] or [SPACE] drop tile\n\r"
    "         [8]            increase level\n\r"
    "         [P] or [ESC]   pause/quit game\n\r"
    "\n\r"
    "Level will increase automatically after 35 tiles.\n\r"
    "Dropping tile will add some extra points to\n\r"
    "your score.",
    // 4
    "Choose starting level from 1 to 9.\n\r"
    "Level will increase automatically after 35 tiles.\n\r"
    "If your starting level is e.g. '2', FALLWERK will\n\r"
    "increase to level '3' after 70 tiles.\n\r"
    "Mind that a high level will add more points to\n\r"
    "your score than a low level, so the only way to get\n\r"
    "a high score is to choose a high starting level.\n\r"
    " During the game you may increase the current level\n\r"
    "by pressing [8].",
    // 5
    "The game is paused now.\n\r"
    "\n\r"
    "■ Continue :  Go on playing\n\r"
    "■ View     :  View current tiles (in rotation)\n\r"
    "■ Top Five :  Display top-five-highscore\n\r"
    "■ Quit     :  Abort this game and\n\r"
    "              return to the 'Main menu'",
    // 6
    "The game is over now (since\n\r"
    "everything will come to an end...)",
    // 7
    "Since you have made a top-five-score, you may type your name\n\r"
    "(or whatever else) to be registred in the highscore-table.\n\r"
    "\n\r"
    "FALLWERK will accept following chars: Blank, !, A to Z, 0 to 9\n\r"
    "\n\r"
    "Press [ENTER] when finished or just to confirm the suggested name\n\r"
    " -∙-  [BKSP]  to delete char left\n\r"
    " -∙-  [ESC]   to abort (no entry)",
    // 8: then the key text.
    "Each file in the list box containes information about tiles and\n\r"
    "highscores. Select a file to load into memory and to replace\n\r"
    "the current file.",
    // 9
    "                         ∙ Change setup ∙\n\r"
    "\n\r"
    "■ Width    : Select number of columns to play FALLWERK in range\n\r"
    "             from 5 to 14\n\r"
    "■ Handicap : Select number of lines to be filled with tiles in range\n\r"
    "             from 4 to 14 or none.\n\r"
    "■ Sound    : Switch on/off sound (if '√' is displayed, sound is on)\n\r"
    "■ Done     : Return to the 'Main menu'\n\r"
    "■ Cancel   : Abort all changes and return to the 'Main menu'\n\r"
    "\n\r"
    "Mind that FALLWERK will save your setup on disk when exiting to DOS.\n\r"
    "\n\r"
    "Press arrow-keys (up and down) to select item\n\r"
    " -∙-  arrow-keys (left and right) to change width, handicap or sound\n\r"
    " -∙-  [ENTER] when selected 'Done' or 'Cancel'\n\r"
    " -∙-  [ESC]   to abort anytime",
    // 10
    "This dialog box only shows you all current tiles.\n\r"
    "Select [ Rotate ] to know how the tiles will\n\r"
    "appear when playing FALLWERK. The proper tiles\n\r"
    "will not be changed.",
    // 11
    "This dialog box shows the entries of the best\n\r"
    "five scores.\n\r"
    "There is an own table for each width\n\r"
    "(therefore ten tables in all).",
    // 12
    "This dialog box displays some\n\r"
    "short infos about FALLWERK.",
    // 13
    "Press [ENTER] to exit FALLWERK and return to DOS\n\r"
    " -∙-  [ESC]   to abort and return to the 'Main menu'",
    // 14
    "■ Edit       : Edit the current tiles\n\r"
    "■ Load tiles : Load tiles from disk\n\r"
    "■ New tiles  : Create new tiles\n\r"
    "■ Save       : Save tiles on disk\n\r"
    "■ Rename     : Rename selected tiles\n\r"
    "■ Delete     : Delete selected tiles on disk\n\r"
    "■ View       : View current tiles (in rotation)\n\r"
    "■ Main menu  : Exit 'Edit' and return to the 'Main menu'",
    // 15
    "                   ∙ How to edit tiles ∙\n\r"
    "\n\r"
    "Use keys according to the panel at the left side of the screen.\n\r"
    "\n\r"
    "Arrow-keys (left and right)\n\r"
    "or in combination with [Ctrl] : Move belt left or right\n\r"
    "[I], [INS] or [ENTER] : Insert tile from belt into your own tiles\n\r"
    "[N]                   : Move highlighted frame to the next tile\n\r"
    "[P]                   :  -∙-    -∙-       -∙-    -∙-  previous tile\n\r"
    "[+] and [-]           : Change color of tile in highlighted frame\n\r"
    "[D] or [DEL]          : Delete tile in highlighted frame\n\r"
    "[S]                   : Save tiles on disk\n\r"
    "[V]                   : View tiles (in rotation)\n\r"
    "[E] or [ESC]          : End editing tiles",
    // 16
    "Type a name to save the tiles on disk. The maximum number of\n\r"
    "chars is eight. FALLWERK will shorten it (if longer), add the\n\r"
    "extension '.TIL' and save your tiles as a file on your disk.\n\r"
    "\n\r"
    "FALLWERK will accept following chars: Blank, !, A to Z, 0 to 9\n\r"
    "\n\r"
    "Press [ENTER] when finished or just to confirm the suggested name\n\r"
    " -∙-  [BKSP]  to delete char left\n\r"
    " -∙-  [ESC]   to abort",
    // 17, 18: kHelpPickText with the verb, then the key text.
    nullptr,
    nullptr,
    // 19
    "Select [ OK ]       if you are sure, that FALLWERK is\n\r"
    "                    to delete the specified file from disk\n\r"
    " -∙-   [ Cancel ]   to abort",
    // 20
    "You modified your tiles or created new tiles without saving it on\n\r"
    "disk.\n\r"
    "\n\r"
    "Select [ OK ]     if you want to save your tiles on disk. If you\n\r"
    "                  type a different name, your original tiles will\n\r"
    "                  still be available.\n\r"
    " -∙-   [ No ]     if you do not want save the modified tiles on\n\r"
    "                  disk, but return to the 'Main menu'. The modified\n\r"
    "                  tiles will still be kept in memory. If you want\n\r"
    "                  to save them on disk later, please choose the\n\r"
    "                  Edit menu's Save command.\n\r"
    " -∙-   [ Cancel ] to abort",
    // 21, 22: kHelpDiskText with the verb.
    nullptr,
    nullptr,
    // 23
    "You inserted a filename which already exists on disk.\n\r"
    "\n\r"
    "Select [ OK ]  if you want to overwrite the old file. That\n\r"
    "               means that the old file will be replaced by\n\r"
    "               the new file.\n\r"
    " -∙-   [ No ] or [ Cancel ] to abort",
    // 24
    "There is no current tile-file loaded. Please choose the\n\r"
    "Main menu's Load comment or the Edit menu's Load command\n\r"
    "to load a tile-file into memory.",
    // 25
    "There is no tile-file existing on your disk.\n\r"
    "Please choose the Edit menu's Create New command\n\r"
    "to create tiles.",
    // 26
    "There are no tiles at all in the current tile-file.\n\r"
    "Since the file is empty, you can not play FALLWERK.\n\r"
    "Choose the Edit menu's Edit command to add some\n\r"
    "tiles, or load new tiles from disk.",
    // 27
    "FALLWERK is unable to get access to the specified file\n\r"
    "in the dialog box.\n\r"
    "\n\r"
    "Possible reason might be  ■ file does not exist\n\r"
    "                          ■ disk full\n\r"
    "                          ■ to much files open\n\r"
    "\n\r"
    "If your disk is not ready or write-protected, FALLWERK\n\r"
    "will detect it and inform you by a separate message.",
    // 28
    "FALLWERK is unable to get access to the\n\r"
    "specified drive in the dialog box.\n\r"
    "\n\r"
    "Be sure that a disk is inserted.",
    // 29
    "FALLWERK is unable to get write access to the\n\r"
    "disk of the specified drive in the dialog box.\n\r"
    "\n\r"
    "Make sure that the disk is NOT\n\r"
    "write-protected by removing the tab.",
    // 30
    "FALLWERK detects a disk error of the\n\r"
    "specified drive in the dialog box.\n\r"
    "\n\r"
    "Something seems to be wrong with your disk.\n\r"
    "Maybe you inserted an unformatted disk.\n\r"
    "Check it and try again.",
    // 31
    "The specified file is not a FALLWERK tile-file, or it\n\r"
    "has been damaged: its length, its number of tiles, or\n\r"
    "the shape or colour of a tile is not what a tile-file\n\r"
    "can hold.\n\r"
    "\n\r"
    "FALLWERK did not load it and leaves it on disk as it is.\n\r"
    "Please load other tiles or create new tiles.",
};

// A cprintf format, unlike the array's texts: it takes exactly one string, and a literal percent
// sign would have to be doubled. With "rename" for context 17 it prints "Select a file to rename
// it". It is printed without the conversion to code page 437, so it has to stay plain ASCII; a
// square or dot here would come out as several wrong characters. The compiler can't check the
// placeholder against the argument where it is used, so change both together. It has no line end
// because kHelpKeyText follows and brings its own.
const char* const kHelpPickText = "Select a file to %s it";

// Follows the text of contexts 8, 17 and 18 in the same window. Those texts stop in the middle of
// a row, so the first "\n\r" ends that row and the second leaves a blank one. In context 17 the
// sentence is on row 7, the keys take rows 9 to 14 and the F1 hint is on row 17; in context 8 the
// text takes rows 6 to 8, the keys 10 to 15, and the hint is on row 18. An added line has to fit
// both layouts. Columns are aligned by shown characters, not bytes: "∙" is three bytes here but
// one cell on the screen.
const char* const kHelpKeyText =
    "\n\r"
    "\n\r"
    "Press arrow-keys (up, down, left, right) to select\n\r"
    " -∙-  [PGDN]     to display next page (if available)\n\r"
    " -∙-  [PGUP]         -∙-    previous page (if available)\n\r"
    " -∙-  [HOME]         -∙-    first page\n\r"
    " -∙-  [ENTER]    when finished\n\r"
    " -∙-  [ESC]      to abort";

const char* const kHelpDiskText =
    "FALLWERK is unable to %s the specified file.\n\r"
    "\n\r"
    "Something seems to be wrong with your disk.\n\r"
    "Check it and try again.";

}  // namespace fw
