// SPDX-License-Identifier: GPL-2.0-or-later
// The commands on tile files: Load, Save, Rename and Delete, and the
// question before a tile file is overwritten.  They keep the tile set, its
// top-five tables and g_filename in step with the disk.
#pragma once

namespace fw {

// Chooses a tile file and reads it; 1 when it became the current set.
int load();

// Asks for a name and writes the current set under it; 1 when written.
// geaendert: the tiles changed in the editor since they were last saved
// (the top-five tables then start afresh).
int save(char geaendert);

// 1 when file may be written: no tile file of that name, or the user
// agreed to overwrite it.
int exist(const char* file);

// Chooses a tile file and deletes it after asking.  (The command's own
// name is a keyword here.)
void delete_();

// Chooses a tile file and renames it.
void umbenennen();

}  // namespace fw
