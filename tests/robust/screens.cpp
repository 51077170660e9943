// SPDX-License-Identifier: GPL-2.0-or-later
#include "robust/screens.h"

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "ui/help_texts.h"

namespace fw::robust {

namespace {

// Tells from the characters and colours of the screen which window or picture is on top, and which
// help text is open. where() walks one ordered table of tests and takes the first that holds, so a
// sign must stand before those of the windows it can cover; place_name() reads the names from the
// same table. help_context() finds the frame around a line common to the help windows, then
// compares the text inside with the first lines of the help texts, which are collected once and
// kept.
struct Sign {
  Place place;
  const char* name;
  bool (*shows)(const Screen& s);
};

// For texts that may stand in any column of a known row; Screen::has() wants the exact cell.
bool row_has(const Screen& s, int y, const char* text) { return s.column_of(y, text) != 0; }

// Topmost first: help over everything, errors and questions over the
// dialogs that ask them, the dialogs over the menus, the menus over the
// screen pictures.
const std::array<Sign, kPlaces - 1> kSigns = {{
    {Place::more_help, "more help", [](const Screen& s) { return s.has(35, 2, " More help "); }},
    {Place::help, "help", [](const Screen& s) { return s.row_with("Press [F1] again for more help") != 0; }},
    {Place::disk_error, "disk error",
     [](const Screen& s) {
       // The title alone does not decide: row 12 must also hold one of the three messages, or the
       // later signs are tried.
       return s.has(37, 9, " Error ") && (row_has(s, 12, "is write-protected") ||
                                          row_has(s, 12, "not ready") || row_has(s, 12, "Error on drive"));
     }},
    {Place::file_error, "file error", [](const Screen& s) { return s.has(32, 11, "Unable to "); }},
    {Place::command_error, "can't delete or rename",
     [](const Screen& s) { return s.has(35, 11, "Can't delete") || s.has(28, 11, "Can't rename"); }},
    {Place::overwrite, "overwrite question",
     [](const Screen& s) { return s.has(31, 10, "already exists."); }},
    {Place::delete_question, "delete question",
     [](const Screen& s) { return s.has(32, 11, "Are you sure to"); }},
    {Place::save_question, "save question",
     [](const Screen& s) { return s.has(30, 12, "changed. Save it now?"); }},
    {Place::no_file, "no tile file",
     [](const Screen& s) { return s.has(27, 11, "There is no existing file."); }},
    {Place::guard, "no tiles message",
     [](const Screen& s) {
       return s.has(27, 11, "There are no current tiles.") || s.has(27, 11, "There are no tiles in file");
     }},
    {Place::save, "save dialog", [](const Screen& s) { return s.has(34, 12, "Save tiles as"); }},
    {Place::rename, "rename dialog", [](const Screen& s) { return s.has(37, 10, " Rename "); }},
    {Place::name_entry, "top-five name entry",
     [](const Screen& s) { return s.has(33, 10, "CONGRATULATION!"); }},
    {Place::top_five, "top five", [](const Screen& s) { return s.has(23, 6, " Top Five "); }},
    {Place::game_over, "game over", [](const Screen& s) { return s.row_with("G A M E   O V E R") != 0; }},
    {Place::view, "view",
     [](const Screen& s) {
       // The window's top row varies, so its title is looked for on each of three rows.
       return s.has(21, 5, " View ") || s.has(21, 7, " View ") || s.has(21, 9, " View ");
     }},
    {Place::about, "about", [](const Screen& s) { return s.has(28, 10, "Program  : FALLWERK"); }},
    {Place::quit, "quit question", [](const Screen& s) { return s.has(34, 12, "Sure to quit ?"); }},
    {Place::setup, "setup", [](const Screen& s) { return s.has(27, 17, "Use cursor-keys, ENTER, ESC"); }},
    {Place::pause, "pause", [](const Screen& s) { return s.row_with("GAME  PAUSED") != 0; }},
    {Place::level, "level menu", [](const Screen& s) { return s.has(37, 7, " Level "); }},
    {Place::load_picker, "load picker",
     [](const Screen& s) { return s.has(18, 19, "Use cursor-keys, PGDN") && s.has(38, 5, " Load "); }},
    {Place::rename_picker, "rename picker",
     [](const Screen& s) { return s.has(18, 19, "Use cursor-keys, PGDN") && s.has(37, 5, " Rename "); }},
    {Place::delete_picker, "delete picker",
     [](const Screen& s) { return s.has(18, 19, "Use cursor-keys, PGDN") && s.has(37, 5, " Delete "); }},
    {Place::edit_menu, "edit menu",
     [](const Screen& s) { return s.has(36, 9, "Edit") && s.has(36, 16, "Main menu"); }},
    {Place::main_menu, "main menu",
     [](const Screen& s) { return s.has(35, 7, " Main menu ") && s.has(35, 9, "Start game"); }},
    // Also the bare main screen it starts from, and its window while it
    // grows from the middle, rows 9 to 17.
    {Place::intro, "intro",
     [](const Screen& s) {
       // The title shows in the game too; what tells them apart is the well's corner, character
       // 187 (╗) at column 42 of row 3.
       const bool bare = row_has(s, 4, "F A L L W E R K") && s.ch(42, 3) != 187;
       // While the window grows, column 40 of its top row holds the corner 201 (╔) at first and
       // the edge 205 (═) once it is wider; the bottom row has 200 (╚) or 205 likewise.
       const bool growing = s.attr(40, 12) == 94 && (s.ch(40, 9) == 201 || s.ch(40, 9) == 205) &&
                            (s.ch(40, 17) == 200 || s.ch(40, 17) == 205);
       return bare || growing || s.has(31, 11, "Wellcome to FALLWERK");
     }},
    {Place::editor, "tile editor",
     [](const Screen& s) { return row_has(s, 3, " Belt ") && row_has(s, 3, "Your tiles"); }},
    // The main screen with the well's frame, whose right side is column 42
    // at every width.
    {Place::game, "game",
     [](const Screen& s) {
       // Corners 187 (╗) and 188 (╝) on rows 3 and 23 enclose the 19 rows of the well, which lie
       // on screen rows 4 to 22.
       return row_has(s, 4, "F A L L W E R K") && s.ch(42, 3) == 187 && s.ch(42, 23) == 188;
     }},
}};

// The first line of each help context's text, as the screen shows it.
std::vector<std::string> first_lines() {
  // Indexed by context number. Entry 0 stays empty, as the general help is known by its title.
  std::vector<std::string> lines(31);
  // Converted to code page 437 because the screen's characters are compared byte for byte. A text
  // without a line break is taken whole.
  auto first = [](const std::string& utf8) { return pc::cp437_from_utf8(utf8.substr(0, utf8.find("\n\r"))); };
  const char* verbs[] = {"rename", "delete"};
  for (int c = 1; c <= 30; ++c) {
    std::string text;
    // These four contexts share two format texts that take a verb: 17 and 18 are the pick text
    // with "rename" and "delete", 21 and 22 the disk text with the same two, as (21 - 17) % 2 is 0
    // again.
    if (c == 17 || c == 18 || c == 21 || c == 22) {
      std::array<char, 200> buf{};
      // A longer text is cut at 199 characters, which does no harm as long as its first line fits.
      std::snprintf(buf.data(), buf.size(), c < 21 ? kHelpPickText : kHelpDiskText, verbs[(c - 17) % 2]);
      text = buf.data();
    } else {
      text = kHelpText[c];
    }
    lines[c] = first(text);
  }
  return lines;
}

}  // namespace

const char* place_name(Place p) {
  for (const Sign& sign : kSigns)
    if (sign.place == p) return sign.name;
  // The table has one entry fewer than there are places: unknown has no sign and ends here.
  return "unknown";
}

Place where(const Screen& s) {
  // Several signs may hold at once, since a window leaves parts of those below it visible; the
  // first one wins.
  for (const Sign& sign : kSigns)
    if (sign.shows(s)) return sign.place;
  return Place::unknown;
}

int help_context(const Screen& s) {
  if (s.has(35, 2, " More help ")) return 0;
  const int press = s.row_with("Press [F1] again for more help");
  if (press == 0) return -1;
  // The line with the prompt stands three rows above the bottom edge of its window.
  const int bottom = press + 3;
  // Its bottom-left corner, left of the line that every help window has:
  // the window below may have a corner further left on the same row.
  int left = s.column_of(press, "Press [F1] again");
  while (left > 1 && s.ch(left, bottom) != 200) --left;
  // From the bottom-left corner, 200 (╚), the left edge is followed upwards to the top-left
  // corner, 201 (╔).
  int top = bottom - 1;
  while (top > 1 && s.ch(left, top) != 201) --top;
  static const std::vector<std::string> lines = first_lines();
  // The longest first line that the window shows: one may begin another.
  int found = -1;
  bool alike = false;
  for (int c = 1; c <= 30; ++c) {
    // The text starts three columns right of the corner and two rows below it. An empty line would
    // match every window, so it is passed over.
    if (lines[c].empty() || !s.has(left + 3, top + 2, lines[c])) continue;
    // Two matches of equal length at the same cell are the same text, so the screen cannot tell
    // their contexts apart. A longer match clears the doubt: lengths 10, 10 and then 14 leave the
    // third as the answer.
    if (found >= 0 && lines[c].size() == lines[found].size()) alike = true;
    if (found < 0 || lines[c].size() > lines[found].size()) {
      found = c;
      alike = false;
    }
  }
  // Contexts that look the same give -1 rather than a guess; found is still -1 when no line
  // matched.
  return alike ? -1 : found;
}

}  // namespace fw::robust
