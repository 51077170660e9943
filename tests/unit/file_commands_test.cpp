// SPDX-License-Identifier: GPL-2.0-or-later
// The commands on tile files: Load, Save with its name rules and the
// overwrite question, Rename and Delete, and what each leaves in memory and
// on disk.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "files/commands.h"
#include "files/file.h"
#include "game/game.h"
#include "platform/dos.h"
#include "shell/shell.h"
#include "support/emulator.h"
#include "support/game_folder.h"
#include "support/tile_set.h"
#include "tiles/tiles.h"
#include "ui/key.h"
#include "ui/scree.h"

namespace fw {
namespace {

using pc::dos::inject_failure;
using pc::dos::Op;
using test::Emulator;
using test::GameFolder;
using test::memory_file;

constexpr char kDots[] = "..........";

// Ten tables of five entries, each "." x 10 with score 0.
std::string fresh_tables() {
  // Twelve bytes an entry: ten for the name and two for the score. Fifty entries make 600 bytes,
  // the whole table part of a tile file.
  std::string entry = std::string(kDots) + std::string(2, '\0');
  std::string all;
  for (int i = 0; i < 50; ++i) all += entry;
  return all;
}

// A tile file is the tile set followed at once by the tables, so one cut at kTileSetBytes
// separates them.
std::string tiles_of(const std::string& file) { return file.substr(0, kTileSetBytes); }
std::string tables_of(const std::string& file) { return file.substr(kTileSetBytes); }

// A game folder holding A.TIL, B.TIL and TEST.TIL (the picker lists them in
// that order in its first column, rows 7, 8 and 9), with TEST.TIL the
// current tile file.
class FileCommands : public ::testing::Test {
 protected:
  // The folder has to be installed before anything is read from it. The name is set by hand after
  // the read, so that each test starts with contents and name that belong together and with the
  // change flag g_ct down.
  FileCommands() {
    folder.install();
    pc::dos::harderr(handler);
    folder.write("A.TIL", GameFolder::tile_file(2, 100));
    folder.write("B.TIL", GameFolder::tile_file(3, 200));
    EXPECT_TRUE(e.call([] { loadfile("TEST.TIL"); }));
    std::strcpy(g_filename.data(), "TEST.TIL");
    g_ct = 0;
  }
  // Injected failures and the game's globals outlive the fixture; left alone, they would reach
  // into the next test.
  ~FileCommands() override {
    pc::dos::clear_failures();
    test::forget_game();
  }

  // Chooses the n-th tile file (0: A.TIL) in the picker.
  void pick(int n) {
    // Keys are queued before the command runs and are read once the picker is open with its first
    // entry chosen. pick(2) queues Down, Down, Enter and so takes TEST.TIL.
    for (int i = 0; i < n; ++i) e.host.key(kKeyDown);
    e.host.key(kKeyEnter);
  }
  // The first letter typed replaces the name on offer, so NEW becomes NEW.TIL and is not added to
  // TEST.TIL. With an empty name only Enter is queued, which accepts the offer as it stands.
  void type_name(const char* name) {
    e.host.text(name);
    e.host.key(kKeyEnter);
  }
  // Each run starts with no window open: a run cut short where it waited
  // leaves its windows on the stack.
  template <typename Body>
  bool run(Body body) {
    reset_window_stack();
    return e.call(body);
  }
  template <typename Body>
  bool run_until_waiting(Body body) {
    // Succeeds when the body stops for a key that is not queued. The window it was showing is then
    // still on the screen for the test to read, but the command has not finished, so its result
    // can't be used.
    reset_window_stack();
    return e.call_until_waiting(body);
  }
  int run_save(char geaendert) {
    // -1 is neither of the answers save() is expected to give, so a run that never got to its end
    // can't pass for a cancelled or a finished save.
    int result = -1;
    EXPECT_TRUE(run([&] { result = save(geaendert); }));
    EXPECT_EQ(saved_windows(), 0);
    return result;
  }
  bool on_screen(const std::string& text) { return e.screen().find(text) != std::string::npos; }

  // Declared before the emulator, the folder is built first and destroyed last, so it is there for
  // as long as the emulator lives.
  GameFolder folder;
  Emulator e;
};

// ---- Load ---------------------------------------------------------------

TEST_F(FileCommands, LoadMakesTheChosenFileCurrentAndClearsTheChangeFlag) {
  // The flag is raised first, since otherwise the check for 0 below would hold even if load()
  // never touched it.
  g_ct = 1;
  pick(1);
  int result = -1;
  ASSERT_TRUE(run([&] { result = load(); }));
  EXPECT_EQ(result, 1);
  EXPECT_STREQ(g_filename.data(), "B.TIL");
  EXPECT_EQ(memory_file(), folder.read("B.TIL"));
  EXPECT_EQ(g_ct, 0);
  EXPECT_EQ(saved_windows(), 0);
}

TEST_F(FileCommands, LoadLeavesEverythingAsItWasOnEscOrAFailedRead) {
  const std::string before = memory_file();
  for (bool failing : {false, true}) {
    SCOPED_TRACE(failing ? "failed read" : "Esc");
    g_ct = 1;
    if (failing) {
      // The failure stays in force until it is cleared, so every read of the chosen file fails.
      // A.TIL differs from the set in memory, so anything copied from it before the failure would
      // show in the comparison.
      inject_failure(Op::read, ENOSPC, pc::dos::kUntilCleared);
      pick(0);
      e.host.key('A');  // Abort in the failure window
    } else {
      e.host.key(kKeyEsc);
    }
    int result = -1;
    ASSERT_TRUE(run([&] { result = load(); }));
    pc::dos::clear_failures();
    EXPECT_EQ(result, 0);
    EXPECT_STREQ(g_filename.data(), "TEST.TIL");
    EXPECT_EQ(memory_file(), before);
    EXPECT_EQ(g_ct, 1);
    EXPECT_EQ(saved_windows(), 0);
  }
}

// ---- Save ---------------------------------------------------------------

TEST_F(FileCommands, TheSaveWindowOffersTheCurrentName) {
  ASSERT_TRUE(run_until_waiting([] { save(0); }));
  // 0xC9 and 0xBC are the top left and bottom right corners of a double frame in code page 437, so
  // these two checks pin the place and the size of the window.
  EXPECT_EQ(e.ch(29, 10), 0xC9);
  EXPECT_EQ(e.ch(51, 16), 0xBC);
  EXPECT_NE(e.row(10).find("Save"), std::string::npos);
  EXPECT_EQ(e.text(34, 12, 13), "Save tiles as");
  EXPECT_EQ(e.attr(34, 12), 112);
  // The input field is twelve columns wide, room for eight letters, the dot and TIL. A shorter
  // name is padded with blanks, and the last column, 45, still has the field's colour.
  EXPECT_EQ(e.text(34, 14, 12), "TEST.TIL    ");
  EXPECT_EQ(e.attr(45, 14), 62);
}

TEST_F(FileCommands, SavingUnderTheSuggestedNameWritesTheSameFileAgain) {
  // Unchanged tiles: in place, tables kept.  Changed tiles: afresh, tables reset.
  for (char geaendert : {char{0}, char{1}}) {
    SCOPED_TRACE(static_cast<int>(geaendert));
    EXPECT_TRUE(run([] { loadfile("TEST.TIL"); }));
    const std::string old_tables = tables_of(memory_file());
    // The tile byte is changed in both passes, so it is the argument of save() alone, not a
    // comparison with the file, that decides whether the tables are kept.
    tile_slot(0)[1] = 0x0E;  // a colour change, made in the editor
    e.host.key(kKeyEnter);
    EXPECT_EQ(run_save(geaendert), 1);
    EXPECT_EQ(e.host.keys_left(), 0u);  // no overwrite question
    EXPECT_STREQ(g_filename.data(), "TEST.TIL");
    const std::string expected_tables = geaendert != 0 ? fresh_tables() : old_tables;
    EXPECT_EQ(tables_of(memory_file()), expected_tables);
    EXPECT_EQ(folder.read("TEST.TIL"), memory_file());
    // Puts non-empty tables back on disk for the next pass, which loads the file again.
    folder.write("TEST.TIL", GameFolder::tile_file(4));
  }
}

TEST_F(FileCommands, TypedNamesBecomePlainTileFileNamesInTheGameFolder) {
  struct Case {
    const char* typed;
    // The name as the game holds it: at most eight letters in capitals, then .TIL. A blank is
    // stored as 0xFF. That literal is split after \xFF because the F of FILE would otherwise be
    // read as one more hex digit of the escape.
    const char* file;
    const char* on_disk;  // UTF-8, the blank a no-break space
  };
  // The line input takes blanks, "!", letters and digits only; the rest of
  // what is typed never arrives.
  const Case cases[] = {
      {"NEW", "NEW.TIL", "NEW.TIL"},
      {"longfilename", "LONGFILE.TIL", "LONGFILE.TIL"},
      {"MY FILE", "MY\xFF" "FILE.TIL", "MY\u00A0FILE.TIL"},
      {"!", "!.TIL", "!.TIL"},
      {"../UP", "UP.TIL", "UP.TIL"},
      {"/ETC/PASSWD", "ETCPASSW.TIL", "ETCPASSW.TIL"},
      {"..\\..\\X", "X.TIL", "X.TIL"},
      {"A.B", "AB.TIL", "AB.TIL"},
  };
  const std::string test_file = folder.read("TEST.TIL");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // The save of the pass before has reset the tables in memory and changed the current name, so
    // both are set up again for each name.
    EXPECT_TRUE(run([] { loadfile("TEST.TIL"); }));
    std::strcpy(g_filename.data(), "TEST.TIL");
    const std::string tiles = tiles_of(memory_file());
    type_name(c.typed);
    EXPECT_EQ(run_save(0), 1);
    EXPECT_STREQ(g_filename.data(), c.file);
    // A file under a new name starts with empty tables even though the tiles are passed as
    // unchanged: the scores belong to the old file.
    EXPECT_EQ(folder.read(c.on_disk), tiles + fresh_tables());
    EXPECT_EQ(tables_of(memory_file()), fresh_tables());
    folder.remove(c.on_disk);
    EXPECT_EQ(folder.listing(), "A.TIL B.TIL FALLWERK.ALL FALLWERK.API FALLWERK.STP TEST.TIL");
    EXPECT_EQ(folder.read("TEST.TIL"), test_file);
  }
  struct stat st {};
  // The folder listing can't show a file written one level up, so the parent folder is looked at
  // directly.
  EXPECT_NE(::stat((folder.path() + "/../UP.TIL").c_str(), &st), 0);
}

TEST_F(FileCommands, ASuggestionThatIsNoPlainNameNeverLeavesTheFolder) {
  // SUB really exists, so a path into it would work if it were passed on. Without the folder the
  // save would fail in any case and the test would prove nothing.
  ASSERT_EQ(::mkdir((folder.path() + "/SUB").c_str(), 0755), 0);
  struct Case {
    const char* current;
    char geaendert;
  };
  // A damaged setup file may name anything as the current file.
  const Case cases[] = {
      {"SUB/X.TIL", 0},  // refused as not found
      {"SUB/X.TIL", 1},
      {"SUB/../X.TIL", 1},  // "SUB/.TIL" after the name rules
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.current) + " " + std::to_string(c.geaendert));
    std::strcpy(g_filename.data(), c.current);
    // Enter takes the suggestion as it is. Nothing is typed, so the slashes do not have to pass
    // the line input, which would have dropped them.
    e.host.key(kKeyEnter);
    e.host.key('A');  // Abort in the failure window
    EXPECT_EQ(run_save(c.geaendert), 0);
    EXPECT_STREQ(g_filename.data(), c.current);
    EXPECT_FALSE(folder.exists("SUB/X.TIL"));
    EXPECT_FALSE(folder.exists("SUB/.TIL"));
    EXPECT_FALSE(folder.exists("../X.TIL"));
  }
}

TEST_F(FileCommands, SavingOntoAnExistingFileAsksFirst) {
  folder.write("A.TIL", GameFolder::tile_file(2, 100));
  // A small letter is enough to meet the existing file: the name is put in capitals before the
  // folder is searched.
  type_name("a");
  ASSERT_TRUE(run_until_waiting([] { save(0); }));
  EXPECT_EQ(e.ch(27, 7), 0xC9);
  EXPECT_EQ(e.ch(54, 16), 0xBC);
  EXPECT_EQ(e.text(31, 9, 14), "The file A.TIL");
  EXPECT_EQ(e.text(31, 10, 15), "already exists.");
  EXPECT_EQ(e.text(31, 11, 20), "Do you wish to write");
  EXPECT_EQ(e.text(31, 12, 19), "over then old file?");
  EXPECT_EQ(e.attr(31, 12), 78);
  EXPECT_EQ(e.text(30, 15, 22), " OK  No  Help  Cancel ");
}

TEST_F(FileCommands, TheOverwriteAnswerDecidesWhetherTheFileIsWritten) {
  struct Case {
    int answer;
    bool written;
  };
  // Enter stands for the OK button and Esc for Cancel. No and Cancel both make save() return 0 and
  // differ in nothing checked here.
  const Case cases[] = {{'O', true}, {kKeyEnter, true}, {'N', false}, {'C', false}, {kKeyEsc, false}};
  const std::string a_file = folder.read("A.TIL");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    folder.write("A.TIL", a_file);
    EXPECT_TRUE(run([] { loadfile("TEST.TIL"); }));
    std::strcpy(g_filename.data(), "TEST.TIL");
    // Taken with the tables, because they must not be reset before the answer is known; a refused
    // save has to leave the scores of the current set in memory.
    const std::string before = memory_file();
    type_name("A");
    e.host.key(c.answer);
    EXPECT_EQ(run_save(0), c.written ? 1 : 0);
    if (c.written) {
      EXPECT_STREQ(g_filename.data(), "A.TIL");
      EXPECT_EQ(folder.read("A.TIL"), tiles_of(before) + fresh_tables());
    } else {
      EXPECT_STREQ(g_filename.data(), "TEST.TIL");
      EXPECT_EQ(folder.read("A.TIL"), a_file);
      EXPECT_EQ(memory_file(), before);  // the tables too
    }
  }
}

TEST_F(FileCommands, AnUntitledSetSuggestsNothingAndIsSavedOnlyUnderATypedName) {
  // UNTITLED.TIL marks a set that has no file yet, so the name is not offered and the field stays
  // blank.
  std::strcpy(g_filename.data(), "UNTITLED.TIL");
  ASSERT_TRUE(run_until_waiting([] { save(1); }));
  EXPECT_EQ(e.text(34, 14, 12), std::string(12, ' '));

  // Enter on the empty suggestion cancels.
  e.host.key(kKeyEnter);
  // Even changed tiles are not written under the placeholder name without its being typed.
  EXPECT_EQ(run_save(1), 0);
  EXPECT_FALSE(folder.exists("UNTITLED.TIL"));

  // Typing its own name: no question; written in place it needs the file.
  type_name("UNTITLED");
  e.host.key('A');  // "Unable to open" ... Abort
  int result = -1;
  // The typed name equals the current one, so save(0) takes the way that opens the existing file.
  // There is none, and the run ends in the failure window; save(1) below writes the file afresh
  // and succeeds.
  ASSERT_TRUE(run([&] { result = save(0); }));
  EXPECT_EQ(result, 0);
  EXPECT_FALSE(folder.exists("UNTITLED.TIL"));

  type_name("UNTITLED");
  EXPECT_EQ(run_save(1), 1);
  EXPECT_EQ(folder.read("UNTITLED.TIL"), memory_file());
  EXPECT_STREQ(g_filename.data(), "UNTITLED.TIL");
}

TEST_F(FileCommands, TheOpenFailureOfAnInPlaceSaveShowsItsWindow) {
  std::strcpy(g_filename.data(), "UNTITLED.TIL");
  // The same steps as in the test before, but with no answer queued, so the run stops while the
  // message is on the screen.
  type_name("UNTITLED");
  ASSERT_TRUE(run_until_waiting([] { save(0); }));
  EXPECT_TRUE(on_screen("Unable to open"));
  EXPECT_TRUE(on_screen("file UNTITLED.TIL"));
}

// A save counts only once its close has put the new file in the old one's
// place; whatever step fails, the user is told which, and after Abort the
// files, the name and the folder are as they were.
TEST_F(FileCommands, AFailedSaveIsNeverReportedAsSaved) {
  // An empty typed name means Enter on the suggestion, so the save goes to TEST.TIL; NEW makes a
  // new file. The last field is the text that must appear in the failure window.
  const struct {
    const char* name;
    Op op;
    int errno_value;
    const char* typed;
    const char* says;
  } cases[] = {
      {"a write, in place", Op::write, ENOSPC, "", "Unable to write"},
      {"a write, a new file", Op::write, ENOSPC, "NEW", "Unable to write"},
      {"the commit, in place", Op::close, ENOSPC, "", "Unable to close"},
      {"the commit, a new file", Op::close, ENOSPC, "NEW", "Unable to close"},
      {"the commit, a device fault", Op::close, EIO, "", "Error on drive C:"},
      {"no right to create a new file", Op::make_shadow, EACCES, "NEW", "Unable to creat"},
      {"no room for a new file", Op::make_shadow, ENOSPC, "NEW", "Unable to creat"},
  };
  // The drive letter that the device fault window shows.
  g_d = 'C';
  const std::string test_file = folder.read("TEST.TIL");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = *c.typed != '\0' ? std::string(c.typed) + ".TIL" : "TEST.TIL";
    {
      Emulator look;  // a run cut off at the message leaves its file open: a machine of its own
      pc::dos::harderr(handler);
      // The first of two runs per case only looks at the message, with no answer queued. The
      // second, below, goes through with Abort to the end and then checks the files.
      inject_failure(c.op, c.errno_value, pc::dos::kUntilCleared);
      look.host.text(c.typed);
      look.host.key(kKeyEnter);
      reset_window_stack();
      ASSERT_TRUE(look.call_until_waiting([] { save(1); }));
      const std::string screen = look.screen();
      EXPECT_NE(screen.find(c.says), std::string::npos) << screen;
      // A device fault is reported for the drive as a whole, so its window does not name the file.
      if (c.errno_value != EIO) {
        EXPECT_NE(screen.find("file " + file), std::string::npos) << screen;
      }
    }
    EXPECT_TRUE(run([] { loadfile("TEST.TIL"); }));
    inject_failure(c.op, c.errno_value, pc::dos::kUntilCleared);
    type_name(c.typed);
    e.host.key('A');
    // The set counts as changed in each case, so every one of them asks for a complete new file,
    // not for an update of the old one.
    EXPECT_EQ(run_save(1), 0);
    pc::dos::clear_failures();
    EXPECT_STREQ(g_filename.data(), "TEST.TIL");
    EXPECT_EQ(folder.read("TEST.TIL"), test_file);
    // A commit given up keeps its shadow (locked, for the next start to
    // clear after a crash) until the next file is touched.
    EXPECT_TRUE(run([] { loadfile("A.TIL"); }));
    EXPECT_EQ(folder.listing(), "A.TIL B.TIL FALLWERK.ALL FALLWERK.API FALLWERK.STP TEST.TIL");
  }
}

// A tile file copied in under a small name is the same file to every
// command: the setup's name, the picker, Save in place, the overwrite
// question, Rename and Delete all find it and keep its name.
TEST_F(FileCommands, ANameInSmallLettersOnDiskIsTheSameFile) {
  const std::string mine = GameFolder::tile_file(2, 500);
  folder.write("mine.til", mine);
  // The setup file, too, holds the name in small letters; load_stp() has to bring it into
  // capitals, and loadfile() must then still find the file on disk.
  folder.write("FALLWERK.STP", GameFolder::setup_file(10, 0, 1, "mine.til"));
  EXPECT_TRUE(run([] { load_stp(); }));
  EXPECT_STREQ(g_filename.data(), "MINE.TIL");
  EXPECT_TRUE(run([] { loadfile(g_filename.data()); }));
  EXPECT_EQ(memory_file(), mine);

  e.host.key(kKeyEnter);  // the name offered: the same file, scores kept
  EXPECT_EQ(run_save(0), 1);
  EXPECT_EQ(folder.read("mine.til"), mine);
  // The host tells small letters from capitals, so a save that took the name in memory literally
  // would leave a second file, MINE.TIL, beside the first.
  EXPECT_FALSE(folder.exists("MINE.TIL"));

  // Saving another set as MINE asks first.
  std::strcpy(g_filename.data(), "TEST.TIL");
  type_name("MINE");
  ASSERT_TRUE(run_until_waiting([] { save(0); }));
  EXPECT_TRUE(on_screen("The file MINE.TIL")) << e.screen();

  // The picker lists it in capitals between B.TIL and TEST.TIL.
  pick(2);
  e.host.text("OURS");
  e.host.key(kKeyEnter);
  // Renaming starts from the name in capitals shown by the picker, yet it must move the file in
  // small letters; the check below makes sure that no old copy stays behind.
  EXPECT_TRUE(run(umbenennen));
  EXPECT_EQ(folder.read("OURS.TIL"), mine);
  EXPECT_FALSE(folder.exists("mine.til"));
}

TEST_F(FileCommands, WithoutRightsForAShadowTheSetIsSavedInPlace) {
  for (const Op op : {Op::make_shadow, Op::fill_shadow}) {
    // Two places where the shadow can fail: it may not be created at all, or the disk fills up
    // while it is being written. In both the save falls back to writing into the file itself.
    inject_failure(op, op == Op::make_shadow ? EACCES : ENOSPC);
    folder.write("TEST.TIL", GameFolder::tile_file(4));
    EXPECT_TRUE(run([] { loadfile("TEST.TIL"); }));
    // A file that grew since it was loaded keeps what it grew by.
    folder.write("TEST.TIL", GameFolder::tile_file(4) + "tail");
    // Gives memory a set that differs from the file, so that the check below can tell a real write
    // from a file left as it was.
    test::set_tile_set({test::still(0x010)});
    const std::string saved = memory_file();
    e.host.key(kKeyEnter);
    EXPECT_EQ(run_save(0), 1) << e.screen();
    // Written in place, the file is overwritten from its start and not cut off, so the bytes
    // beyond the set and its tables survive.
    EXPECT_EQ(folder.read("TEST.TIL"), saved + "tail");
    EXPECT_EQ(folder.listing(), "A.TIL B.TIL FALLWERK.ALL FALLWERK.API FALLWERK.STP TEST.TIL");
  }
}

TEST_F(FileCommands, EscAtTheNameOrAnAbandonedSearchCancelsTheSave) {
  const std::string before = memory_file();
  e.host.text("NEW");
  e.host.key(kKeyEsc);
  // Letters already typed do not count: Esc drops them together with the save.
  EXPECT_EQ(run_save(1), 0);

  // The search that looks for an existing NEW.TIL fails. Without its answer the save can't know
  // whether it would overwrite something, so Abort there gives up the whole command.
  inject_failure(Op::findfirst, EIO);
  type_name("NEW");
  e.host.key('A');  // Abort in the disk error window
  EXPECT_EQ(run_save(1), 0);
  EXPECT_EQ(memory_file(), before);
  EXPECT_FALSE(folder.exists("NEW.TIL"));
  EXPECT_STREQ(g_filename.data(), "TEST.TIL");
}

TEST_F(FileCommands, AFolderThatMayNotBeListedIsADiskErrorAndNothingIsWrittenAfterIt) {
  // Written to but not listed: no search can tell that GENTLE.TIL is there.
  folder.write("GENTLE.TIL", "the player's own");
  struct Case {
    const char* what;
    std::function<void()> command;
    // The keys that bring the command as far as its search of the folder. Save needs a name and
    // Enter first; Load searches before it asks for anything.
    std::vector<int> keys;  // to the search
  };
  const Case cases[] = {
      {"Save as GENTLE", [] { save(1); }, {'G', 'E', 'N', 'T', 'L', 'E', kKeyEnter}},
      {"Load", [] { load(); }, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Either Abort at once, or Retry, which meets the same error because the folder still may not
    // be listed, and then Esc from the second window.
    for (const std::vector<int>& answers : {std::vector<int>{'A'}, std::vector<int>{'R', kKeyEsc}}) {
      ::chmod(folder.path().c_str(), 0300);
      {
        // Permission bits do not hold back a privileged user, so the commands run as another one.
        // The block ends before the rights are given back, and the checks after it read the folder
        // as the test's own user again.
        test::AsAnotherUser player(&folder);
        for (int k : c.keys) e.host.key(k);
        ASSERT_TRUE(run_until_waiting(c.command));
        EXPECT_EQ(e.text(32, 12, 17), "Error on drive C:") << e.screen();
        EXPECT_EQ(e.text(31, 16, 20), " Retry  Abort  Help ");
        // The run above used up its keys and stopped at the window, so the command starts over
        // with the same keys and this time gets its answers.
        for (int k : c.keys) e.host.key(k);
        for (int k : answers) e.host.key(k);
        ASSERT_TRUE(run(c.command));
        EXPECT_EQ(saved_windows(), 0);
        // A folder that can't be read must not be taken for an empty one; this is what the user
        // would be told if the error were lost.
        EXPECT_FALSE(on_screen("There is no existing file."));
      }
      ::chmod(folder.path().c_str(), 0700);
      EXPECT_EQ(folder.read("GENTLE.TIL"), "the player's own");
      EXPECT_EQ(folder.listing(), "A.TIL B.TIL FALLWERK.ALL FALLWERK.API FALLWERK.STP GENTLE.TIL TEST.TIL");
      EXPECT_STREQ(g_filename.data(), "TEST.TIL");
    }
  }
}

TEST_F(FileCommands, SaveWithoutACurrentFileShowsTheGuard) {
  // An empty name means that there is no current file, whatever the tiles in memory are.
  g_filename.fill('\0');
  ASSERT_TRUE(run_until_waiting([] { save(1); }));
  EXPECT_EQ(e.text(27, 11, 27), "There are no current tiles.");
  // Enter closes the message, and the save is given up without asking for a name.
  e.host.key(kKeyEnter);
  EXPECT_EQ(run_save(1), 0);
}

// ---- Rename -------------------------------------------------------------

TEST_F(FileCommands, RenameAsksForTheNewNameWithoutASuggestion) {
  pick(0);
  ASSERT_TRUE(run_until_waiting([] { umbenennen(); }));
  EXPECT_EQ(e.ch(27, 10), 0xC9);
  EXPECT_NE(e.row(10).find("Rename"), std::string::npos);
  EXPECT_EQ(e.text(30, 12, 15), "Rename A.TIL as");
  // Unlike Save, Rename names the old file in its question and leaves the field blank.
  EXPECT_EQ(e.text(34, 14, 12), std::string(12, ' '));
}

TEST_F(FileCommands, RenamingOntoAnExistingFileReplacesItAfterOK) {
  const std::string a_file = folder.read("A.TIL");
  const std::string b_file = folder.read("B.TIL");
  pick(0);
  type_name("B");
  // No first: neither file may be touched before the question has been answered with OK.
  e.host.key('N');
  ASSERT_TRUE(run([] { umbenennen(); }));
  EXPECT_EQ(folder.read("A.TIL"), a_file);
  EXPECT_EQ(folder.read("B.TIL"), b_file);

  pick(0);
  type_name("B");
  ASSERT_TRUE(run_until_waiting([] { umbenennen(); }));
  EXPECT_EQ(e.text(31, 9, 14), "The file B.TIL");
  // The run that stopped at the question never finished, so the picker and the name are gone
  // through again, now with OK queued.
  pick(0);
  type_name("B");
  e.host.key('O');
  ASSERT_TRUE(run([] { umbenennen(); }));
  EXPECT_FALSE(folder.exists("A.TIL"));
  EXPECT_EQ(folder.read("B.TIL"), a_file);
  // Neither file was the current one, so the name in memory stays.
  EXPECT_STREQ(g_filename.data(), "TEST.TIL");
  EXPECT_EQ(saved_windows(), 0);
}

TEST_F(FileCommands, RenamingToItsOwnNameOrToNothingDoesNothing) {
  // The small a is compared after it has been put in capitals and counts as the same name; the
  // empty string is Enter on a blank field. No answer is queued, so a question would leave the run
  // waiting.
  for (const char* typed : {"A", "a", ""}) {
    SCOPED_TRACE(typed);
    pick(0);
    type_name(typed);
    ASSERT_TRUE(run([] { umbenennen(); }));
    EXPECT_EQ(e.host.keys_left(), 0u);  // no question was asked
    EXPECT_EQ(folder.listing(), "A.TIL B.TIL FALLWERK.ALL FALLWERK.API FALLWERK.STP TEST.TIL");
  }
}

TEST_F(FileCommands, RenamingTheCurrentFileRenamesTheCurrentSet) {
  const std::string before = memory_file();
  pick(2);
  type_name("NEWNAME");
  ASSERT_TRUE(run([] { umbenennen(); }));
  EXPECT_STREQ(g_filename.data(), "NEWNAME.TIL");
  // The name field of the main screen is drawn again at once, so it does not go on showing a file
  // that no longer exists.
  EXPECT_EQ(e.text(17, 12, 11), "NEWNAME.TIL");
  EXPECT_EQ(e.attr(17, 12), 113);
  EXPECT_FALSE(folder.exists("TEST.TIL"));
  EXPECT_EQ(memory_file(), before);
}

TEST_F(FileCommands, RenamingAnotherFileOntoTheCurrentNameReplacesOnlyTheDisk) {
  const std::string a_file = folder.read("A.TIL");
  const std::string before = memory_file();
  pick(0);
  type_name("TEST");
  e.host.key('O');
  ASSERT_TRUE(run([] { umbenennen(); }));
  // From here on TEST.TIL on disk and the set in memory differ although they share a name: a
  // rename does not load anything.
  EXPECT_EQ(folder.read("TEST.TIL"), a_file);
  EXPECT_STREQ(g_filename.data(), "TEST.TIL");
  EXPECT_EQ(memory_file(), before);
}

TEST_F(FileCommands, AFailedRenameSaysSoAndLeavesBothFilesAsTheyWere) {
  const std::string a_file = folder.read("A.TIL");
  const std::string b_file = folder.read("B.TIL");
  for (const char* target : {"C", "B"}) {
    SCOPED_TRACE(target);
    // Sets up one whole run. It is called twice per target, once to read the message and once to
    // close it. B.TIL exists, so only that target needs an OK for the overwrite question before
    // the rename is tried.
    auto queue = [&] {
      inject_failure(Op::rename, EACCES);
      pick(0);
      type_name(target);
      if (std::strcmp(target, "B") == 0) e.host.key('O');
    };
    queue();
    ASSERT_TRUE(run_until_waiting([] { umbenennen(); }));
    EXPECT_EQ(e.text(28, 11, 18), "Can't rename A.TIL");
    EXPECT_EQ(e.text(28, 12, 9), std::string("to ") + target + ".TIL.");
    EXPECT_NE(e.row(9).find("Error"), std::string::npos);
    EXPECT_EQ(e.ch(25, 9), 0xC9);
    EXPECT_EQ(e.ch(55, 16), 0xBC);
    EXPECT_EQ(e.text(39, 15, 4), " OK ");
    queue();
    e.host.key(kKeyEnter);
    ASSERT_TRUE(run([] { umbenennen(); }));
    EXPECT_EQ(saved_windows(), 0);
    EXPECT_EQ(folder.read("A.TIL"), a_file);
    // The user agreed to replace B.TIL, yet it must still be there: the old target may not be lost
    // when the rename itself fails.
    EXPECT_EQ(folder.read("B.TIL"), b_file);
    EXPECT_FALSE(folder.exists("C.TIL"));
  }
}

TEST_F(FileCommands, EachQuestionAndMessageHasItsHelp) {
  struct Case {
    const char* where;
    std::function<void()> queue;
    // The queue function brings the command to the window in question, the routine is the command
    // itself. F1 is added between the two and is therefore the first key that window gets; the run
    // then waits inside the help.
    std::function<void()> routine;
    const char* help_text;
  };
  const Case cases[] = {
      {"the name to save", [] {}, [] { save(0); }, "Type a name to save the tiles"},
      {"the name to rename", [&] { pick(0); }, [] { umbenennen(); }, "Type a name to save the tiles"},
      {"the overwrite question", [&] { e.host.key('B'); e.host.key(kKeyEnter); }, [] { save(0); },
       "You inserted a filename which"},
      {"the delete question", [&] { pick(0); }, [] { delete_(); }, "if you are sure, that FALLWERK is"},
      {"a failed delete",
       [&] {
         inject_failure(Op::remove, EACCES);
         pick(0);
         e.host.key('O');
       },
       [] { delete_(); }, "unable to delete the specified file"},
      {"a failed rename",
       [&] {
         inject_failure(Op::rename, EACCES);
         pick(0);
         type_name("C");
       },
       [] { umbenennen(); }, "unable to rename the specified file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    c.queue();
    e.host.key(kKeyF1);
    ASSERT_TRUE(run_until_waiting(c.routine));
    EXPECT_TRUE(on_screen(c.help_text)) << e.screen();
    // The run was cut off inside the help, so whatever failure was set for this case is taken back
    // before the next one.
    pc::dos::clear_failures();
  }
}

// ---- Delete -------------------------------------------------------------

TEST_F(FileCommands, DeleteAsksFirstAndCancelKeepsTheFile) {
  pick(0);
  ASSERT_TRUE(run_until_waiting([] { delete_(); }));
  EXPECT_EQ(e.ch(27, 9), 0xC9);
  EXPECT_EQ(e.ch(54, 16), 0xBC);
  EXPECT_EQ(e.text(32, 11, 15), "Are you sure to");
  EXPECT_EQ(e.text(32, 12, 13), "delete A.TIL?");
  // The codes are given as int because a braced list needs a single type for all its elements.
  for (int answer : {int{'C'}, int{kKeyEsc}}) {
    pick(0);
    e.host.key(answer);
    ASSERT_TRUE(run([] { delete_(); }));
    EXPECT_TRUE(folder.exists("A.TIL"));
  }
  EXPECT_EQ(saved_windows(), 0);
}

TEST_F(FileCommands, DeletingAnotherFileLeavesTheCurrentSet) {
  const std::string before = memory_file();
  pick(0);
  e.host.key('O');
  ASSERT_TRUE(run([] { delete_(); }));
  EXPECT_FALSE(folder.exists("A.TIL"));
  // Only the file on disk goes; the current name and the set with its tables are untouched because
  // another file was chosen.
  EXPECT_STREQ(g_filename.data(), "TEST.TIL");
  EXPECT_EQ(memory_file(), before);
}

TEST_F(FileCommands, DeletingTheCurrentFileEmptiesTheSetItsTablesAndItsName) {
  show_all();
  // Makes sure that something is drawn before the delete. On a blank screen the checks for
  // attribute 0 below would hold without any clearing.
  ASSERT_NE(e.attr(40, 6), 0);  // slot 0 holds a tile
  pick(2);
  e.host.key(kKeyEnter);
  ASSERT_TRUE(run([] { delete_(); }));
  EXPECT_FALSE(folder.exists("TEST.TIL"));
  EXPECT_STREQ(g_filename.data(), "");
  // The tables are zeroed as well, not filled with the dots of an empty score entry.
  EXPECT_EQ(memory_file(), std::string(kTileSetBytes + kTopFiveBytes, '\0'));
  for (int x = 17; x < 29; ++x) EXPECT_EQ(e.attr(x, 12), 119) << x;  // an empty field
  // Twelve slots stand in rows of four, nine columns and six lines apart. Slot 5, for example, is
  // looked up at x = 40 + 9 = 49 and y = 6 + 6 = 12.
  for (int n = 0; n < 12; ++n) EXPECT_EQ(e.attr(40 + 9 * (n % 4), 6 + 6 * (n / 4)), 0) << n;
  // No game without a file now.
  ASSERT_TRUE(run_until_waiting([] { save(0); }));
  EXPECT_EQ(e.text(27, 11, 27), "There are no current tiles.");
}

TEST_F(FileCommands, AFailedDeleteSaysSo) {
  inject_failure(Op::remove, EACCES);
  pick(0);
  e.host.key('O');
  ASSERT_TRUE(run_until_waiting([] { delete_(); }));
  EXPECT_EQ(e.text(35, 11, 12), "Can't delete");
  EXPECT_EQ(e.text(37, 12, 5), "A.TIL");
  EXPECT_EQ(e.ch(32, 9), 0xC9);
  EXPECT_EQ(e.ch(49, 16), 0xBC);
  EXPECT_EQ(e.text(39, 15, 4), " OK ");
  // The first run stopped at the message, so the failure and the keys are set up again; the added
  // Enter closes the message and lets the command end.
  inject_failure(Op::remove, EACCES);
  pick(0);
  e.host.keys({'O', kKeyEnter});
  ASSERT_TRUE(run([] { delete_(); }));
  EXPECT_TRUE(folder.exists("A.TIL"));
  EXPECT_EQ(saved_windows(), 0);
}

}  // namespace
}  // namespace fw
