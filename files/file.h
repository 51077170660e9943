// SPDX-License-Identifier: GPL-2.0-or-later
// Files and disk: the guarded file step with its disk-error dialogs, and the
// data files (tile files, the setup file, the belt).
#pragma once

#include <string_view>

namespace fw {

// Disk error noted by the critical-error handler: 0 none, 1 write-protected,
// 2 drive not ready, 3 any other.
extern int g_err;

// Step codes of file_unit.
enum : char { kOpen = 0, kRead = 1, kWrite = 2, kClose = 3, kCreate = 4 };

// Access modes of the open step.
constexpr int kOpenRead = 0x8001;   // read-only, binary
constexpr int kOpenWrite = 0x8002;  // write-only, binary; neither creates nor truncates

// One step on the one open file; on failure asks Retry or Abort.  1 when the
// step succeeded, 0 when it failed and the user gave up.  A read or write
// that moves fewer bytes than asked counts as success.
int file_unit(char was, const char* datei, int modus, void* ptr, unsigned wieviel);
// How many bytes the last read or write step that succeeded moved.
int file_unit_moved();

// Shows the noted disk error, if any: 0 none (no window), 1 Retry, 2 Abort.
int fehler_floppy();

// The critical-error handler, installed once at start-up.
int handler(int errval, int ax, int bp, int si);

// Tile files: the tile set and the ten top-five tables.
int loadfile(const char* file);
// Whether the last loadfile refused the file as no tile set (and said so).
bool tile_file_refused();
// Whether bytes are a tile file loadfile takes (a set the game can play).
bool is_tile_file(std::string_view bytes);
int savefile(const char* datei, int ch);

// A new run of the program knows nothing of a tile file on disk.
void forget_tile_file();

// The setup file and the belt at start; the setup file at exit.
int load_stp();
void save_stp();

// Tells once, at the start, when the setup file or the current tile file is
// there but may not be written: what the player changes would be lost at
// Quit.  The player goes on.
void schreibrecht_pruefen();

// The current tile file, if a game changed its scores and it has a name of
// the user's, is written back in place, but only while it holds what it did
// when it was loaded or last saved: a file changed since (by another copy of
// the game, or copied in) is kept, the user told, and the scores given up.
// 0 when the file was not written.
int score_write_back();

// The PC is put away where it may end without a close (a page hidden, which
// the browser may discard): the setup and the scores a close would write
// are written now, without a word.  A failure, or a file changed on disk, is
// left to the write at the program's end, which tells it.
void keep_quietly();

// A file step is under way (its window may be waiting): nothing else may
// use the files now.
bool file_unit_busy();

}  // namespace fw
