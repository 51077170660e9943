// SPDX-License-Identifier: GPL-2.0-or-later
#include <algorithm>
#include <cstring>
#include <string>

#include "files/commands.h"
#include "files/file.h"
#include "game/game.h"
#include "game/recording.h"
#include "game/replay.h"
#include "platform/dos.h"
#include "platform/host.h"
#include "platform/machine.h"
#include "shell/fallwerk.h"
#include "shell/pages.h"
#include "shell/shell.h"
#include "tiles/editor.h"
#include "tiles/tiles.h"
#include "ui/console.h"
#include "ui/key.h"
#include "ui/scree.h"

namespace fw {

char g_d = 'C';
std::array<uint8_t, kTileSetBytes> g_tile_anf{};
std::array<uint8_t, kTopFiveBytes> g_tf{};
std::array<uint8_t, kBeltBytes> g_all{};
std::array<char, kFileNameBytes> g_filename{};
std::array<uint8_t, 3> g_stp{};
uint8_t g_ct = 0;
const char* str_n1 = nullptr;
std::array<uint16_t, 4> g_int{};

namespace {

constexpr int kAuthorLength = 14;

// The author text is kept scrambled (each byte one more than its character)
// so that it does not stand in the program file as plain text.
constexpr std::array<char, kAuthorLength + 1> scramble(const char (&text)[kAuthorLength + 1]) {
  std::array<char, kAuthorLength + 1> out{};
  for (int i = 0; i < kAuthorLength; ++i) out[i] = static_cast<char>(text[i] + 1);
  return out;
}
constexpr std::array<char, kAuthorLength + 1> kAuthorScrambled = scramble("FALLWERK crew.");
std::array<char, kAuthorLength + 1> author;

// Where the vectors of the Ctrl-Break and Ctrl-C interrupts (1Bh, 23h) and of
// the DOS idle interrupt (28h) lie in the vector table.
constexpr unsigned kVectorCtrlBreak = 0x1B * 4;
constexpr unsigned kVectorCtrlC = 0x23 * 4;
constexpr unsigned kVectorIdle = 0x28 * 4;
bool vectors_taken = false;

void unscramble_author() {
  author = kAuthorScrambled;
  for (int i = 0; i < kAuthorLength; ++i) author[i] = static_cast<char>(author[i] - 1);
  str_n1 = author.data();
}

// Ctrl-Break and Ctrl-C lead to the idle interrupt, which does nothing.
void take_break_vectors() {
  std::memcpy(&g_int[0], far_bytes(0, kVectorCtrlBreak, 4), 4);
  std::memcpy(&g_int[2], far_bytes(0, kVectorCtrlC, 4), 4);
  movedata(0, kVectorIdle, 0, kVectorCtrlBreak, 4);
  movedata(0, kVectorIdle, 0, kVectorCtrlC, 4);
  vectors_taken = true;
}

void give_back_break_vectors() {
  std::memcpy(far_bytes(0, kVectorCtrlBreak, 4), &g_int[0], 4);
  std::memcpy(far_bytes(0, kVectorCtrlC, 4), &g_int[2], 4);
  vectors_taken = false;
}

// Every run starts from the state a freshly loaded program has.
void reset_program_state() {
  reset_window_stack();
  vectors_taken = false;
  g_int = {};
  g_all.fill(0);
  for (int entry = 0; entry < kTopFiveBytes / 12; ++entry) {
    std::memset(&g_tf[entry * 12], '.', 10);
    g_tf[entry * 12 + 10] = 0;
    g_tf[entry * 12 + 11] = 0;
  }
  std::memcpy(g_stp.data(), kSetupDefaults, 3);
  g_ct = 0;
  g_filename.fill('\0');
  forget_tile_file();
  enter_name.fill(' ');
  enter_name.back() = '\0';
}

// Disk messages name the drive the program came from.  Linux paths have no
// drive letter, so such a path counts as drive C.
char drive_letter(const char* path) {
  char c = path[0];
  bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  return letter && path[1] == ':' ? c : 'C';
}

void main_menu() {
  for (;;) {
    fenster(30, 7, 51, 18, 30, 1, 0, "Main menu");
    bool window_open = true;
    while (window_open) {
      int choice = menue(
          "Start game  Load tiles  Edit tiles  Change setupView        Top Five    About       Quit to DOS",
          "SLECVTAQ", 35, 9, 46, 4, 1, 2);
      switch (choice) {
        case 1:
          spielen();
          window_open = false;
          break;
        case 2:
          restore_fenster();
          score_write_back();
          if (load() != 0) schfilnam(0);
          window_open = false;
          break;
        case 3:
          edit();
          window_open = false;
          break;
        case 4:
          chsetup();
          break;
        case 5:
          view();
          break;
        case 6:
          topfive(0);
          break;
        case 7:
          about();
          break;
        default:
          programm_ende();
          break;
      }
    }
  }
}

}  // namespace

void ende(const char* ausgabe, int code) {
  textattr(7);
  _setcursortype(NORMALCURSOR);
  clrscr();
  printf("%s\n", ausgabe);
  printf("\n");
  if (vectors_taken) give_back_break_vectors();
  on_put_away(nullptr);
  try {
    discard_keys();
  } catch (const pc::CloseRequest&) {
    // Closed for good (the display or the terminal gone): no keys are left.
  }
  throw pc::ProgramExit{code};
}

void check_screen() {
  // Bits 4 and 5 of the equipment byte both set: the initial video mode is
  // 80 x 25 monochrome.
  if ((*far_bytes(0x40, 0x10, 1) & 0x30) == 0x30) ende("FALLWERK requires a color monitor.", 1);
}

void vorspann() {
  for (int l = 40, r = 41; l >= 22; --l, ++r) {
    delay(40);
    fenster(l, 9, r, 17, 94, 0, 1, "");
  }
  gotoxy(31, 11);
  cputs("Wellcome to FALLWERK");
  gotoxy(31, 12);
  cputs("(FALLing-WERK game)");
  gotoxy(24, 14);
  cputs("Press [F1] to get help at any time");
  menue_line(39, 16, "O", 5, 1);
  restore(2);
}

void about() {
  fenster(24, 8, 56, 18, 47, 1, 1, "");
  gotoxy(28, 10);
  cputs("Program  : FALLWERK");
  gotoxy(28, 11);
  cputs("Version  : 1.00");
  gotoxy(28, 12);
  cputs("Language : C++ for Linux");
  gotoxy(28, 13);
  cprintf("Author   : %s", str_n1);
  gotoxy(28, 14);
  cputs("Year     : 2026");
  menue_line(39, 17, "O", 2, 12);
  restore_fenster();
}

void programm_ende() {
  fenster(29, 10, 52, 16, 94, 1, 1, "");
  gotoxy(34, 12);
  cputs("Sure to quit ?");
  if (menue_line(35, 15, "OC", 5, 13) == 1) beenden();
  restore_fenster();
}

void beenden() {
  // Closed from outside, nobody answers an error window: a write that
  // fails is given up at its question, and the next is still tried.
  try {
    save_stp();
  } catch (const pc::CloseRequest&) {
  }
  try {
    score_write_back();
  } catch (const pc::CloseRequest&) {
  }
  ende("So long...");
}

void plain_console() {
  window(1, 1, 80, 25);
  _setcursortype(NOCURSOR);
}

namespace {

// The message window of the two guards.
int guard_message(const char* line1, const char* line2, const char* line3, int hilfe) {
  fenster(24, 9, 56, 17, 78, 1, 1, "");
  gotoxy(27, 11);
  cputs(line1);
  gotoxy(27, 12);
  cprintf(line2, g_filename.data());
  gotoxy(27, 13);
  cputs(line3);
  menue_line(34, 16, "OC", 4, hilfe);
  restore_fenster();
  return 0;
}

}  // namespace

int no_file() {
  if (g_filename[0] != '\0') return 1;
  return guard_message("There are no current tiles.", "Please load tiles or create", "new tiles.", 24);
}

int no_tile() {
  if (g_tile_anf[0] != 0 || g_tile_anf[1] != 0) return 1;
  return guard_message("There are no tiles in file", "%s. Please edit", "this file or load new tiles.", 26);
}

namespace {

// What every start does before the program's files are read.
void start_up(const char* path) {
  reset_program_state();
  unscramble_author();
  g_d = drive_letter(path);
  pc::dos::harderr(handler);
  check_screen();
  take_break_vectors();
}

}  // namespace

void fallwerk_watch(const Recording& rec, const char* path) {
  start_up(path);
  try {
    if (api_einlesen(path) == 0) ende("", 1);
    watch(rec, pc::machine().host());
  } catch (const pc::CloseRequest&) {
  }
  plain_console();
  ende("");
}

void fallwerk_challenge(const Recording& challenge, const char* path) {
  start_up(path);
  try {
    if (api_einlesen(path) == 0) ende("", 1);
    g_tile_anf = challenge.tiles;
    std::copy(challenge.setup.begin(), challenge.setup.end(), g_stp.begin());
    g_filename = challenge.set_name;
    std::memcpy(tf_entry(0), challenge.table.data(), kTableBytes);
    g_recording = Recording{};
    record_game(challenge.level, challenge.seed);
  } catch (const pc::CloseRequest&) {
    plain_console();
  }
  // Closed before its first tile came: there is no game to share.
  if (g_recording.outcome.tiles == 0) ende("");
  const std::string line = "Your game, to share: " + share_line(g_recording);
  ende(line.c_str());
}

void fallwerk_main(int argc, char** argv) {
  const char* path = argc > 0 && argv[0] != nullptr ? argv[0] : "";
  start_up(path);
  try {
    if (api_einlesen(path) == 0) ende("", 1);
    g_tile_anf.fill(0);
    std::fill_n(g_filename.begin(), 9, '\0');
    if (load_stp() == 0) ende("", 1);
    on_put_away(keep_quietly);
  } catch (const pc::CloseRequest&) {
    ende("");  // closed before the setup was read: there is nothing to keep
  }
  try {
    vorspann();
    if (g_filename[0] != '\0') {
      if (loadfile(g_filename.data()) == 1) {
        schfilnam(0);
      } else if (tile_file_refused()) {
        g_filename.fill('\0');  // what is no tile set is not named in the setup again
      }
    }
    schreibrecht_pruefen();
    textattr(113);
    gotoxy(75, 6);
    cprintf("%d", g_stp[0]);
    main_menu();
  } catch (const pc::CloseRequest&) {
    plain_console();
    beenden();
  }
  // The main menu ends only through ende().
  throw pc::ProgramExit{0};
}

}  // namespace fw
