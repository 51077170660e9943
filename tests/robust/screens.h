// SPDX-License-Identifier: GPL-2.0-or-later
// Where the program is, told from the screen alone: each place that waits
// for the user has a text of its own at a fixed cell.  The topmost window
// decides, so places are tried from the windows that open over others down
// to the screen pictures.
#pragma once

#include "robust/robot.h"

namespace fw::robust {

enum class Place : int {
  more_help,
  help,
  disk_error,
  file_error,
  command_error,
  overwrite,
  delete_question,
  save_question,
  no_file,
  guard,
  save,
  rename,
  name_entry,
  top_five,
  game_over,
  view,
  about,
  quit,
  setup,
  pause,
  level,
  load_picker,
  rename_picker,
  delete_picker,
  edit_menu,
  main_menu,
  intro,
  editor,
  game,
  unknown,
};
constexpr int kPlaces = static_cast<int>(Place::unknown) + 1;

const char* place_name(Place p);
Place where(const Screen& s);

// The help context (0 for the general help, 1..30) of the help window on
// the screen; -1 when there is none or it is not known.
int help_context(const Screen& s);

}  // namespace fw::robust
