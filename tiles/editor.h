// SPDX-License-Identifier: GPL-2.0-or-later
// The tile editor and the edit menu around it.
//
// The editor screen (page 3) shows the belt display (three neighbouring belt
// tiles, the current one in the middle) and the twelve slots of the tile
// set, each in a frame; the highlighted frame marks the slot being edited.
#pragma once

namespace fw {

// The edit menu, from the main menu (whose window is still open).
void edit();

// Starts an empty, unnamed tile set and edits it.
void new_tiles();

// The interactive editor; returns at "E" or Esc, or at once without a
// current tile file.  When the PC is closed, a changed set first gets the
// question that leaving asks (Cancel stays in the editor).
void edit_now();

// Column and row of the frame of slot zahl.
int r_s(int zahl);
int r_z(int zahl);

// A slot frame, plain (para 0) or highlighted (1), with its top-left corner
// at (spa, zei), written straight into the visible page.
void rahmen(int spa, int zei, int para);

// Asks whether to save the changed tile set: 1 go on (saved or not),
// 0 stay in the editor.
int save_abfrage();

}  // namespace fw
