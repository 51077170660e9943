// SPDX-License-Identifier: GPL-2.0-or-later
// The program shell: start-up, the main menu, the intro and About windows,
// the guards that every user of the tile set calls first, and the exit.
//
// The shared data of the program lives here too: blocks of fixed size that
// start-up prepares and that live until the exit.
#pragma once

#include <array>
#include <cstdint>

namespace fw {

constexpr int kTileSetBytes = 218;     // count word and twelve tile records
constexpr int kTopFiveBytes = 600;     // ten tables of five entries of 12 bytes
constexpr int kBeltBytes = 2088;       // 116 tile records
constexpr int kFileNameBytes = 13;     // an 8.3 name and its terminator
constexpr char kUntitled[] = "UNTITLED.TIL";  // a new set not yet saved under a name
constexpr uint8_t kSetupDefaults[3] = {10, 0, 1};  // width 10, no handicap, sound on

extern char g_d;                                   // drive letter for disk messages
extern std::array<uint8_t, kTileSetBytes> g_tile_anf;
extern std::array<uint8_t, kTopFiveBytes> g_tf;
extern std::array<uint8_t, kBeltBytes> g_all;
extern std::array<char, kFileNameBytes> g_filename;  // "" = no current tile file
extern std::array<uint8_t, 3> g_stp;               // width, handicap rows, sound
extern uint8_t g_ct;                               // a top-five table has changed
extern const char* str_n1;                         // the author, once unscrambled
extern std::array<uint16_t, 4> g_int;              // saved vectors 1Bh and 23h

// code: the exit status, 1 for a start that failed, so a script can tell.
[[noreturn]] void ende(const char* ausgabe, int code = 0);
void programm_ende();
// What Quit does once the player said OK: the setup and the changed scores
// written, then the exit.  Also where a closed window ends the program.
[[noreturn]] void beenden();
// After a close from outside: the whole screen as the console window again
// (a dialog may have had its own) and no cursor (a line input's).
void plain_console();
void check_screen();
void vorspann();
void about();
int no_file();
int no_tile();
void chsetup();  // the setup dialog; g_stp changes only on "Done"

}  // namespace fw
