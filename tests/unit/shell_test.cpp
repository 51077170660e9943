// SPDX-License-Identifier: GPL-2.0-or-later
// The whole program on the scripted PC: start-up, intro, main menu, About,
// the guards, the quit confirmation and the exit.
#include "shell/shell.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "files/file.h"
#include "game/game.h"
#include "platform/dos.h"
#include "support/emulator.h"
#include "support/game_folder.h"
#include "ui/console.h"
#include "ui/key.h"
#include "ui/scree.h"

namespace fw {
namespace {

using test::Emulator;
using test::GameFolder;

// Every run starts in a game folder of its own with the standard data files.
class StartUp : public ::testing::Test {
 protected:
  // The folder is ready before the test body runs, so a test can replace or remove files first and
  // then start the program.
  StartUp() { folder.install(); }
  GameFolder folder;
};
// Adds nothing to StartUp. GoogleTest names a group of tests after its fixture class, so the menu
// tests need a class of their own.
class MainMenu : public StartUp {};

// Interrupt vector n is the four bytes at 0000:n*4, so 0x1B lies at offset 0x6C. The result is a
// copy, which keeps the old vector for comparison after the program has changed it.
std::string vector_bytes(int n) { return std::string(reinterpret_cast<char*>(far_bytes(0, n * 4, 4)), 4); }

// The screen of a fresh start, right after the intro: the main menu with
// its bar on "Start game".
std::string main_menu_screen() {
  // Works on an emulator of its own but reads the current game folder. A test that changes the
  // setup file must do so before calling this, or the panel in the picture will differ. EXPECT is
  // used because ASSERT cannot stand in a function that returns a value.
  Emulator fresh;
  fresh.host.key(kKeyEnter);
  EXPECT_TRUE(fresh.run_until_waiting());
  return fresh.page0();
}

// Columns and rows count from 1, and a cell has two bytes with the character first: column 22 of
// row 9 is byte (8 * 80 + 21) * 2 = 1322.
uint8_t frame_char(const std::vector<uint8_t>& page, int x, int y) { return page[((y - 1) * 80 + x - 1) * 2]; }

// A program started again in the same process (the web page's restart)
// starts as one loaded afresh: no name offered from the last top-five entry.
TEST_F(StartUp, ARunStartsWithTheNamesOfAFreshlyLoadedProgram) {
  // Plays the part of a name left behind by an earlier run in this process.
  std::memcpy(enter_name.data(), "OLD PLAYER", kNameBytes);
  Emulator e;
  ASSERT_TRUE(e.run_until_waiting());
  // Read as a C string, so this checks the blanks and also that the terminator follows right
  // behind them.
  EXPECT_EQ(std::string(enter_name.data()), std::string(kNameBytes, ' '));
}

TEST_F(StartUp, TheIntroGrowsFromTheMiddleInNineteenStepsOfFortyMilliseconds) {
  Emulator e;
  // Has to be switched on before the program runs, since the frames are collected on the way.
  e.host.record_frames = true;
  const int64_t start = e.host.now_us();
  ASSERT_TRUE(e.run_until_waiting());
  ASSERT_EQ(e.host.frames.size(), 20u);  // before each of the 19 waits, then at the OK button
  for (int k = 0; k < 19; ++k) {
    const auto& frame = e.host.frames[k];
    // Frame k is shown after k waits of 40 ms each, so the last one checked here, k = 18, comes
    // 720 ms after the start.
    EXPECT_EQ(frame.at_us - start, k * 40'000) << k;
    if (k == 0) {
      EXPECT_EQ(frame_char(frame.page0, 40, 9), 'M');  // the main picture
      continue;
    }
    // Step k - 1 drew the window from column 40 - (k - 1) to 41 + (k - 1).
    EXPECT_EQ(frame_char(frame.page0, 41 - k, 9), 0xC9) << k;
    EXPECT_EQ(frame_char(frame.page0, 40 + k, 9), 0xBB) << k;
    EXPECT_EQ(frame_char(frame.page0, 40 - k, 9), 'M') << k;
  }
  EXPECT_EQ(e.host.now_us() - start, 19 * 40'000);
  // The last step reaches columns 22 and 59, one further on each side than the frame for k = 18.
  EXPECT_EQ(e.ch(22, 9), 0xC9);
  EXPECT_EQ(e.ch(59, 17), 0xBC);
  EXPECT_EQ(e.ch(22, 15), 0xC7);
  EXPECT_EQ(e.attr(30, 12), 94);
  EXPECT_EQ(e.text(31, 11, 20), "Wellcome to FALLWERK");
  EXPECT_EQ(e.text(31, 12, 19), "(FALLing-WERK game)");
  EXPECT_EQ(e.text(24, 14, 34), "Press [F1] to get help at any time");
  EXPECT_EQ(e.text(39, 16, 4), " OK ");
  EXPECT_EQ(e.attr(39, 16), 127);
  EXPECT_EQ(e.machine.cursor().shape, pc::CursorShape::hidden);
}

TEST_F(StartUp, KeysTypedDuringTheIntroAreThrownAwayAndF1ThereShowsItsHelp) {
  Emulator e;
  // 100 ms lies within the 760 ms the window takes to grow. If this Esc were kept, it would answer
  // the intro and the F1 would no longer meet it.
  e.host.key_at(e.host.now_us() + 100'000, kKeyEsc);  // typed while the window grows
  e.host.key(kKeyF1);
  ASSERT_TRUE(e.run_until_waiting());
  // The help window's corner is at column 12, row 6, and its text begins three columns and two
  // rows further in.
  EXPECT_EQ(e.text(12 + 3, 6 + 2, 35), "This dialog box is nothing else but");
  EXPECT_EQ(e.text(38, 6, 6), " Help ");
}

TEST_F(StartUp, CtrlBreakAndCtrlCAreMadeHarmlessAndGivenBackAtTheExit) {
  Emulator e;
  const std::string ctrl_break = vector_bytes(0x1B), ctrl_c = vector_bytes(0x23), idle = vector_bytes(0x28);
  // Makes the two checks after the start mean something: if the vectors were equal beforehand,
  // they would pass without the program doing anything.
  ASSERT_NE(ctrl_break, idle);
  ASSERT_TRUE(e.run_until_waiting());
  // While the program runs, both vectors point to the handler of interrupt 0x28, the DOS idle
  // interrupt.
  EXPECT_EQ(vector_bytes(0x1B), idle);
  EXPECT_EQ(vector_bytes(0x23), idle);
  EXPECT_EQ(g_d, 'C');

  // A full run to the exit on a second machine. Its vectors are compared with those read from the
  // first one, so this relies on new emulators starting with the same vectors.
  Emulator run;
  run.host.keys({kKeyEnter, 'Q', kKeyEnter});
  EXPECT_EQ(run.run_program(), 0);
  EXPECT_EQ(vector_bytes(0x1B), ctrl_break);
  EXPECT_EQ(vector_bytes(0x23), ctrl_c);
}

TEST_F(StartUp, AMonochromeDisplayEndsTheProgramAtOnceAndLeavesTheVectors) {
  Emulator e;
  // Must be set before the run, as the program looks at the display right at its start.
  e.machine.set_monochrome_display(true);
  const std::string ctrl_break = vector_bytes(0x1B), ctrl_c = vector_bytes(0x23);
  EXPECT_EQ(e.run_program(), 1) << "a failure, for a script to tell";
  EXPECT_EQ(e.machine.stdout_text(), "FALLWERK requires a color monitor.\n\n");
  EXPECT_EQ(e.row(1), "FALLWERK requires a color monitor.");
  EXPECT_EQ(e.row(2), "");
  // The program ends before it has shown a single picture, and the vectors below are still the
  // ones it found.
  EXPECT_EQ(e.host.presents, 0);
  EXPECT_EQ(vector_bytes(0x1B), ctrl_break);
  EXPECT_EQ(vector_bytes(0x23), ctrl_c);
}

TEST_F(MainMenu, OpensInItsWindowWithShadowTitleAndBar) {
  Emulator e;
  e.host.key(kKeyEnter);
  ASSERT_TRUE(e.run_until_waiting());
  EXPECT_EQ(e.ch(22, 9), 'M');  // the intro window is gone
  EXPECT_EQ(e.ch(30, 7), 0xC9);
  EXPECT_EQ(e.ch(51, 18), 0xBC);
  EXPECT_EQ(e.text(35, 7, 11), " Main menu ");
  EXPECT_EQ(e.attr(40, 12), 30);
  // The shadow, checked to the right of the window (column 52) and below it (row 19).
  EXPECT_EQ(e.attr(52, 8), 8);
  EXPECT_EQ(e.attr(40, 19), 8);
  const char* items[] = {"Start game", "Load tiles", "Edit tiles", "Change setup",
                         "View",       "Top Five",   "About",      "Quit to DOS"};
  // The items fill rows 9 to 16. substr() counts from 0, so 34 is screen column 35.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(e.row(9 + i).substr(34, std::strlen(items[i])), items[i]);
  for (int x = 34; x <= 47; ++x) EXPECT_EQ(e.attr(x, 9), 0x4F);
  // The first letter of "Load tiles" is green on blue and so stands out from the yellow text (30)
  // of the items.
  EXPECT_EQ(e.attr(35, 10), 0x1A);
  EXPECT_EQ(saved_windows(), 1);
}

TEST_F(MainMenu, QuitOkEndsWithTheFarewellOnACleanScreen) {
  // The first Enter always closes the intro. Then Esc in the menu asks the same question as 'q',
  // and Up from "Start game" wraps to "Quit to DOS", the last of eight items, which seven Downs
  // reach as well. The question is answered by Enter on OK or by 'o'.
  const std::vector<std::vector<int>> ways = {
      {kKeyEnter, kKeyEsc, kKeyEnter},
      {kKeyEnter, 'q', 'o'},
      {kKeyEnter, kKeyUp, kKeyEnter, kKeyEnter},
      {kKeyEnter, kKeyDown, kKeyDown, kKeyDown, kKeyDown, kKeyDown, kKeyDown, kKeyDown, kKeyEnter, kKeyEnter},
  };
  for (const auto& keys : ways) {
    Emulator e;
    for (int k : keys) e.host.key(k);
    EXPECT_EQ(e.run_program(), 0) << ::testing::PrintToString(keys);
    EXPECT_EQ(e.machine.stdout_text(), "So long...\n\n");
    EXPECT_EQ(e.row(1), "So long...");
    // Nothing of the menu may stay behind. The colour is checked in the first and the last cell,
    // where a clear limited to a smaller text window would show.
    for (int y = 2; y <= 25; ++y) EXPECT_EQ(e.row(y), "") << y;
    EXPECT_EQ(e.attr(1, 1), 7);
    EXPECT_EQ(e.attr(80, 25), 7);
    EXPECT_EQ(e.machine.cursor().shape, pc::CursorShape::normal);
  }
}

TEST_F(MainMenu, TheQuitConfirmationAsksAndCancelGoesBackToStartGame) {
  Emulator e;
  // The two Downs matter: they move the bar away from "Start game", so finding it there after
  // Cancel proves that the menu starts anew rather than keeping its place.
  e.host.keys({kKeyEnter, kKeyDown, kKeyDown, kKeyEsc});
  ASSERT_TRUE(e.run_until_waiting());
  EXPECT_EQ(e.text(34, 12, 14), "Sure to quit ?");
  EXPECT_EQ(e.attr(34, 12), 94);
  EXPECT_EQ(e.ch(29, 14), 0xC7);
  EXPECT_EQ(e.text(35, 15, 12), " OK  Cancel ");
  EXPECT_EQ(e.attr(35, 15), 127);
  EXPECT_EQ(saved_windows(), 2);

  const std::string menu_screen = main_menu_screen();
  // int{} gives both list members the same type, which the loop over a braced list needs.
  for (int cancel : {int{'c'}, int{kKeyEsc}}) {
    Emulator back;
    back.host.keys({kKeyEnter, kKeyDown, kKeyDown, kKeyEsc, cancel});
    ASSERT_TRUE(back.run_until_waiting());
    EXPECT_EQ(back.page0(), menu_screen);  // bar on "Start game" again
    EXPECT_EQ(saved_windows(), 1);
  }
}

TEST_F(MainMenu, AboutShowsTheProgramAndItsAuthor) {
  Emulator e;
  e.host.keys({kKeyEnter, 'A'});
  ASSERT_TRUE(e.run_until_waiting());
  EXPECT_EQ(e.ch(24, 8), 0xC9);
  EXPECT_EQ(e.ch(56, 18), 0xBC);
  EXPECT_EQ(e.attr(30, 10), 47);
  EXPECT_EQ(e.text(28, 10, 19), "Program  : FALLWERK");
  EXPECT_EQ(e.text(28, 11, 15), "Version  : 1.00");
  EXPECT_EQ(e.text(28, 13, 25), "Author   : FALLWERK crew.");
  EXPECT_EQ(e.text(39, 17, 4), " OK ");
  EXPECT_EQ(saved_windows(), 2);

  Emulator closed;
  // After About the Down still moves the bar, from row 9 to row 10, so the menu window is again
  // the one being written to.
  closed.host.keys({kKeyEnter, 'A', kKeyEnter, kKeyDown});
  ASSERT_TRUE(closed.run_until_waiting());
  EXPECT_EQ(closed.ch(24, 8), 'M');
  EXPECT_EQ(closed.attr(40, 10), 0x4F);  // the menu goes on in its window, bar moved down
  EXPECT_EQ(saved_windows(), 1);
}

TEST_F(MainMenu, WithoutATileFileStartViewAndTopFiveSayThereAreNoTiles) {
  folder.write("FALLWERK.STP", GameFolder::setup_file(10, 0, 1, ""));
  // Taken after the setup file is written, so that its panel matches the one in the runs below.
  const std::string menu_screen = main_menu_screen();
  // The letters choose "Start game", "View" and "Top Five", the entries that cannot work without
  // tiles.
  for (int entry : {int{'S'}, int{'V'}, int{'T'}}) {
    SCOPED_TRACE(std::string(1, static_cast<char>(entry)));
    Emulator e;
    e.host.keys({kKeyEnter, entry});
    ASSERT_TRUE(e.run_until_waiting());
    EXPECT_EQ(e.text(27, 11, 27), "There are no current tiles.");
    EXPECT_EQ(e.text(27, 12, 27), "Please load tiles or create");
    EXPECT_EQ(e.text(27, 13, 10), "new tiles.");
    EXPECT_EQ(e.attr(27, 11), 78);
    EXPECT_EQ(e.text(34, 16, 12), " OK  Cancel ");

    Emulator after;
    after.host.keys({kKeyEnter, entry, kKeyEnter});
    ASSERT_TRUE(after.run_until_waiting());
    // OK leads back to the menu with its bar on "Start game", whichever entry was chosen.
    EXPECT_EQ(after.page0(), menu_screen);
    EXPECT_EQ(saved_windows(), 1);  // one main-menu window, never two
  }
}

TEST_F(MainMenu, ControlKeysAreOrdinaryKeysThatDoNothing) {
  const std::string menu_screen = main_menu_screen();
  Emulator e;
  // The program must still be waiting afterwards, with the menu unchanged. A Ctrl-C that ended it
  // would fail the next line.
  e.host.keys({kKeyEnter, 3, 26, 28});  // Ctrl-C, Ctrl-Z, Ctrl-backslash
  ASSERT_TRUE(e.run_until_waiting());
  EXPECT_EQ(e.page0(), menu_screen);
}


// --- start-up and exit with the data files ------------------------------

TEST_F(StartUp, TheMainScreenShowsTheRememberedFileAndTheWidth) {
  folder.write("FALLWERK.STP", GameFolder::setup_file(12, 0, 1, "TEST.TIL"));
  Emulator e;
  e.host.key(kKeyEnter);
  ASSERT_TRUE(e.run_until_waiting("C:\\GAMES\\FW.EXE"));
  // The path is drawn from column 1 with one blank before it, 16 cells in all. The 'M' in column
  // 17 is the main picture, not touched beyond the path.
  EXPECT_EQ(e.text(1, 1, 17), " C:\\GAMES\\FW.EXEM");
  EXPECT_EQ(e.attr(2, 1), 31);
  EXPECT_EQ(e.text(55, 6, 12), "TEST.TILMMMM");
  EXPECT_EQ(e.attr(55, 6), 113);
  // The field has twelve columns, 55 to 66, enough for a name like FALLWERK.STP. Behind a shorter
  // name the picture's letters remain but are grey on grey (119), so they cannot be seen.
  EXPECT_EQ(e.attr(66, 6), 119);
  // At the start the width is written without a blank behind it, so column 77 keeps the picture's
  // letter and colour.
  EXPECT_EQ(e.text(75, 6, 3), "12M");
  EXPECT_EQ(e.attr(75, 6), 113);
  EXPECT_EQ(e.attr(77, 6), 0x17);
  // The named file was loaded and not just shown: this is 0 when there are no current tiles.
  EXPECT_EQ(g_tile_anf[0], 4);
  EXPECT_EQ(g_stp[0], 12);
}

TEST_F(StartUp, QuittingRewritesTheSetupFileInPlace) {
  // A 3-byte file with a damaged width: it comes back whole and sound.
  folder.write("FALLWERK.STP", std::string("\x1E\x05\x00", 3));
  Emulator e;
  e.host.keys({kKeyEnter, 'Q', kKeyEnter});
  EXPECT_EQ(e.run_program(), 0);
  EXPECT_EQ(folder.read("FALLWERK.STP"), GameFolder::setup_file(10, 5, 0, ""));
  EXPECT_EQ(folder.read("TEST.TIL"), GameFolder::tile_file(4));
  // The full listing also shows that the exit leaves no additional file behind.
  EXPECT_EQ(folder.listing(), "FALLWERK.ALL FALLWERK.API FALLWERK.STP TEST.TIL");
}

TEST_F(StartUp, WithoutTheSetupFileTheBuiltInSetupIsUsedAndNothingIsCreated) {
  folder.remove("FALLWERK.STP");
  Emulator e;
  ASSERT_TRUE(e.run_until_waiting());
  EXPECT_EQ(e.text(32, 11, 14), "Unable to open");
  EXPECT_EQ(e.text(32, 12, 17), "file FALLWERK.STP");

  Emulator menu;
  // The window about the setup file comes before the intro, so 'A' answers it first and Enter then
  // closes the intro.
  menu.host.keys({'A', kKeyEnter});
  ASSERT_TRUE(menu.run_until_waiting());
  EXPECT_EQ(menu.text(55, 6, 12), "MMMMMMMMMMMM");  // no current file
  EXPECT_EQ(menu.text(75, 6, 2), "10");
  EXPECT_EQ(g_filename[0], '\0');
  EXPECT_EQ(g_tile_anf[0], 0);

  Emulator quit;
  quit.host.keys({'A', kKeyEnter, 'Q', kKeyEnter});
  ASSERT_TRUE(quit.run_until_waiting());
  EXPECT_EQ(quit.text(32, 12, 17), "file FALLWERK.STP");  // asked again at the exit

  Emulator gone;
  // The second 'A' answers the window at the exit. The run still counts as a success, and the
  // missing file is not created.
  gone.host.keys({'A', kKeyEnter, 'Q', kKeyEnter, 'A'});
  EXPECT_EQ(gone.run_program(), 0);
  EXPECT_EQ(gone.machine.stdout_text(), "So long...\n\n");
  EXPECT_FALSE(folder.exists("FALLWERK.STP"));
}

TEST_F(StartUp, WithoutThePicturesOrTheBeltTheProgramEndsAfterTheWindow) {
  for (const char* name : {"FALLWERK.API", "FALLWERK.ALL"}) {
    SCOPED_TRACE(name);
    GameFolder own;
    // Each pass takes a new folder in place of the fixture's, so the file removed in the first
    // pass is there again in the second.
    own.install();
    own.remove(name);
    Emulator e;
    ASSERT_TRUE(e.run_until_waiting());
    EXPECT_EQ(e.text(32, 12, 17), std::string("file ") + name);

    Emulator end;
    end.host.key('A');
    EXPECT_EQ(end.run_program(), 1) << "a failure, for a script to tell";
    EXPECT_EQ(end.machine.stdout_text(), "\n\n");
    EXPECT_EQ(end.row(1), "");
    // Ending this way does not go through the normal exit that saves the setup.
    EXPECT_EQ(own.read("FALLWERK.STP"), GameFolder::setup_file(10, 0, 1, "TEST.TIL"));
  }
}

// A remembered file that is missing keeps its name for the next start; one
// that is no tile set (300 bytes of noise) is refused, its name forgotten,
// and it is never written over, neither after a game nor at Quit.
TEST_F(StartUp, ARememberedFileThatCannotBeLoadedLoadsNoTiles) {
  std::string broken(300, '\0');
  // Fixed noise, the same in every run: the cast keeps the low byte, so i = 37 gives 262 and thus
  // 6. The file can later be compared byte for byte.
  for (size_t i = 0; i < broken.size(); ++i) broken[i] = static_cast<char>(i * 7 + 3);
  folder.write("BROKEN.TIL", broken);
  const struct {
    const char* name;
    int x, y;
    const char* told;
    int answer;  // to the window
    const char* kept;
  } cases[] = {
      {"GONE.TIL", 32, 12, "file GONE.TIL", 'A', "GONE.TIL"},
      {"BROKEN.TIL", 27, 11, "The file BROKEN.TIL", kKeyEnter, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    folder.write("FALLWERK.STP", GameFolder::setup_file(10, 0, 1, c.name));
    Emulator e;
    e.host.key(kKeyEnter);
    ASSERT_TRUE(e.run_until_waiting());
    EXPECT_EQ(e.text(c.x, c.y, static_cast<int>(std::strlen(c.told))), c.told);

    Emulator run;
    // A game asked for: there are no current tiles.
    run.host.keys({kKeyEnter, c.answer, 'S', kKeyEnter, 'Q', kKeyEnter});
    EXPECT_EQ(run.run_program(), 0);
    EXPECT_EQ(folder.read("FALLWERK.STP"), GameFolder::setup_file(10, 0, 1, c.kept));
    EXPECT_EQ(folder.read("BROKEN.TIL"), broken);
  }
}

// Files the game may not write are told at the start, once, and the player
// goes on; the setup file first, then the current tile file.
TEST_F(StartUp, AFileThatMayNotBeWrittenIsToldAtTheStart) {
  folder.write("FALLWERK.STP", GameFolder::setup_file(10, 0, 1, "TEST.TIL"));
  // skip is the number of write checks that pass before one fails: 0 hits the setup file, 1 lets
  // it pass and hits TEST.TIL. The blanks after the shorter name fill it up to the 28 cells read
  // below.
  const struct {
    int skip;
    const char* told;
  } cases[] = {{0, "Unable to write FALLWERK.STP"}, {1, "Unable to write TEST.TIL    "}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.told);
    Emulator e;
    pc::dos::inject_failure(pc::dos::Op::writable, EACCES, 1, c.skip);
    e.host.key(kKeyEnter);
    ASSERT_TRUE(e.run_until_waiting());
    EXPECT_EQ(e.text(27, 11, 28), c.told);
    EXPECT_EQ(e.text(27, 12, 25), "in this folder. The setup");
    EXPECT_EQ(e.text(27, 13, 25), "and scores are not saved.");
    EXPECT_EQ(e.attr(27, 11), 78);
    EXPECT_EQ(e.text(35, 16, 10), " OK  Help ");
  }
  // OK, and the main menu comes; nothing more is said.
  Emulator on;
  // Just one check fails, so the tile file passes and no second window may follow the first.
  pc::dos::inject_failure(pc::dos::Op::writable, EACCES, 1);
  on.host.keys({kKeyEnter, kKeyEnter});
  ASSERT_TRUE(on.run_until_waiting());
  EXPECT_NE(on.row(7).find("Main menu"), std::string::npos);
  EXPECT_EQ(on.row(11).find("Unable"), std::string::npos);
}

TEST_F(StartUp, ADriveLetterComesFromADosPathOnly) {
  struct Case {
    const char* path;
    char drive;
  };
  // The letter is taken as it stands, so 'd' stays small. Paths that do not begin with a drive
  // letter and colon give 'C'.
  for (Case c : {Case{"A:\\FW.EXE", 'A'}, Case{"d:\\FW.EXE", 'd'}, Case{"/usr/games/fallwerk", 'C'},
                 Case{"./fallwerk", 'C'}, Case{"", 'C'}}) {
    Emulator e;
    ASSERT_TRUE(e.run_until_waiting(c.path));
    EXPECT_EQ(g_d, c.drive) << c.path;
  }
}

TEST_F(MainMenu, QuitWritesTheSetupThenTheChangedScores) {
  struct Case {
    const char* name;
    bool written;
  };
  for (Case c : {Case{"TEST.TIL", true}, Case{"UNTITLED.TIL", false}}) {
    SCOPED_TRACE(c.name);
    // Written anew in each pass, because the first one saves new scores into TEST.TIL.
    folder.write("TEST.TIL", GameFolder::tile_file(4));
    folder.write("UNTITLED.TIL", GameFolder::tile_file(4));
    Emulator e;
    // loadfile() and programm_ende() are called directly here, without the program's start, so the
    // test registers the handler itself.
    pc::dos::harderr(handler);
    ASSERT_TRUE(e.call([&] { loadfile(c.name); }));
    // In a tile file the top-five table follows directly on the tile set. Only the scores are
    // exchanged, so the file expected later differs from the loaded one in nothing else.
    std::memcpy(g_tf.data(), GameFolder::tile_file(4, 3000).data() + kTileSetBytes, kTopFiveBytes);
    g_stp = {6, 0, 1};
    // Clears the whole buffer first, so that nothing of a longer earlier name stays behind the new
    // one.
    g_filename.fill('\0');
    std::strcpy(g_filename.data(), c.name);
    g_ct = 1;  // a game entered a score
    e.host.key(kKeyEnter);
    // Stays -1 if programm_ende() returns normally. It is expected to leave by throwing
    // ProgramExit with the exit code.
    int code = -1;
    try {
      programm_ende();
    } catch (const pc::ProgramExit& exit) {
      code = exit.code;
    }
    EXPECT_EQ(code, 0);
    EXPECT_EQ(e.machine.stdout_text(), "So long...\n\n");
    EXPECT_EQ(folder.read(c.name), GameFolder::tile_file(4, c.written ? 3000 : 0));
    // UNTITLED.TIL gets neither the scores nor a place in the setup: the file goes on naming
    // TEST.TIL, although the new width of 6 is saved.
    EXPECT_EQ(folder.read("FALLWERK.STP"), GameFolder::setup_file(6, 0, 1, c.written ? c.name : "TEST.TIL"));
  }
}

}  // namespace
}  // namespace fw
