// SPDX-License-Identifier: GPL-2.0-or-later
// The PC closed from outside (its window closed): the program ends as at its
// Quit, from wherever it stands, and keeps what Quit keeps; a changed set in
// the editor gets the editor's own question first, and a score being entered
// is kept.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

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

using test::Emulator;
using test::GameFolder;

class Close : public ::testing::Test {
 protected:
  Close() {
    folder.install();
    // A damaged width: the setup comes back whole only if it is written.
    folder.write("FALLWERK.STP", std::string("\x1E\x05\x00", 3) + "TEST.TIL");
  }
  GameFolder folder;
};

TEST_F(Close, WritesTheSetupAsQuitDoesFromWhereverTheProgramStands) {
  struct Case {
    const char* where;
    std::vector<int> keys;
  };
  const Case cases[] = {
      {"the intro", {}},
      {"the main menu", {kKeyEnter}},
      {"help over the main menu", {kKeyEnter, kKeyF1}},
      {"the setup dialog", {kKeyEnter, 'C'}},
      {"the level menu", {kKeyEnter, 'S'}},
      {"the quit question", {kKeyEnter, 'Q'}},
      {"the edit menu", {kKeyEnter, 'E'}},
      {"the unchanged editor", {kKeyEnter, 'E', 'E'}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    folder.write("FALLWERK.STP", std::string("\x1E\x05\x00", 3) + "TEST.TIL");
    Emulator e;
    for (int k : c.keys) e.host.key(k);
    e.host.close();
    EXPECT_EQ(e.run_program(), 0);
    EXPECT_EQ(e.machine.stdout_text(), "So long...\n\n");
    EXPECT_EQ(e.row(1), "So long...");
    EXPECT_EQ(folder.read("FALLWERK.STP"), GameFolder::setup_file(10, 5, 0, "TEST.TIL"));
    EXPECT_EQ(folder.read("TEST.TIL"), GameFolder::tile_file(4));
  }
}

TEST_F(Close, BeforeTheSetupIsReadNothingIsWritten) {
  folder.remove("FALLWERK.ALL");  // its error window waits before the setup is read
  Emulator e;
  e.host.close();
  EXPECT_EQ(e.run_program(), 0);
  EXPECT_EQ(e.machine.stdout_text(), "\n\n");
  EXPECT_EQ(folder.read("FALLWERK.STP"), std::string("\x1E\x05\x00", 3) + "TEST.TIL");
}

TEST_F(Close, AChangedSetInTheEditorGetsTheEditorsQuestion) {
  const std::string on_disk = folder.read("TEST.TIL");
  // Into the editor, and the middle belt tile into the set: five tiles.
  const std::vector<int> to_changed_set = {kKeyEnter, 'E', 'E', kKeyEnter};

  // The question, over the editor.
  {
    Emulator e;
    for (int k : to_changed_set) e.host.key(k);
    e.host.close();
    ASSERT_TRUE(e.run_until_waiting());
    EXPECT_EQ(e.text(30, 11, 19), "TEST.TIL has been  ");
    EXPECT_EQ(e.text(30, 12, 21), "changed. Save it now?");
  }
  // OK saves the set (its tables start afresh), No leaves the file as it was;
  // either way the program then ends as at Quit.  So does a second close.
  struct Answer {
    const char* what;
    std::vector<int> keys;
    bool second_close;
    bool saved;
  };
  for (const Answer& a : {Answer{"OK", {'O', kKeyEnter}, false, true}, Answer{"No", {'N'}, false, false},
                          Answer{"a second close", {}, true, false}}) {
    SCOPED_TRACE(a.what);
    folder.write("TEST.TIL", on_disk);
    Emulator e;
    for (int k : to_changed_set) e.host.key(k);
    e.host.close();
    for (int k : a.keys) e.host.key(k);
    if (a.second_close) e.host.close();
    EXPECT_EQ(e.run_program(), 0);
    EXPECT_EQ(e.machine.stdout_text(), "So long...\n\n");
    EXPECT_EQ(folder.read("FALLWERK.STP"), GameFolder::setup_file(10, 5, 0, "TEST.TIL"));
    const std::string file = folder.read("TEST.TIL");
    if (a.saved) {
      ASSERT_EQ(file.size(), size_t{kTileSetBytes + kTopFiveBytes});
      EXPECT_EQ(file[0], 5);
      EXPECT_EQ(file.substr(kTileSetBytes, 12), std::string(10, '.') + std::string(2, '\0'));
    } else {
      EXPECT_EQ(file, on_disk);
    }
  }
}

TEST_F(Close, CancelAtTheQuestionStaysInTheEditorAsItsKeysLeftIt) {
  // Closed at the editor's own key, and inside its help and its viewer: the
  // windows the close left open are closed before the question.
  for (int inner : {0, int{kKeyF1}, int{'V'}}) {
    SCOPED_TRACE(inner);
    Emulator e;
    e.host.keys({kKeyEnter, 'E', 'E', kKeyEnter});
    if (inner != 0) e.host.key(inner);
    e.host.close();
    e.host.keys({'C', kKeyRight});
    ASSERT_TRUE(e.run_until_waiting());
    EXPECT_EQ(saved_windows(), 0);
    EXPECT_EQ(e.machine.cursor().shape, pc::CursorShape::hidden);
    EXPECT_EQ(e.text(22, 4, 3), "  2");  // the belt stepped on after Cancel
    EXPECT_EQ(tile_count(), 5);

    // Leaving asks as before.
    Emulator again;
    again.host.keys({kKeyEnter, 'E', 'E', kKeyEnter});
    if (inner != 0) again.host.key(inner);
    again.host.close();
    again.host.keys({'C', 'E'});
    ASSERT_TRUE(again.run_until_waiting());
    EXPECT_EQ(again.text(30, 12, 21), "changed. Save it now?");
  }
}

TEST_F(Close, ALineInputItEndsLeavesNoCursorInTheWindowsOfTheExit) {
  // The save dialog's name field shows the cursor; the exit's setup write
  // then fails, and its window waits.
  Emulator e;
  e.host.keys({kKeyEnter, 'E', 'S'});
  e.host.when_typed([] { pc::dos::inject_failure(pc::dos::Op::open, EACCES); });
  e.host.close();
  ASSERT_TRUE(e.run_until_waiting());
  EXPECT_EQ(e.text(32, 11, 14), "Unable to open");
  EXPECT_EQ(e.host.last_cursor.shape, pc::CursorShape::hidden);
}

TEST_F(Close, AWriteThatFailsAtTheCloseIsGivenUpAndTheNextStillTried) {
  // A score in memory, and the setup file that cannot be opened for writing
  // (read-only, not ours): its error window waits, and the close, closing
  // again as a terminal's signal does at every wait, ends that question.
  Emulator e;
  e.host.keys({kKeyEnter, kKeyDown});  // in the main menu, with the set loaded
  e.host.when_typed([] {
    std::memcpy(tf_entry(0), "ANNA      \xF4\x01", kEntryBytes);  // 500
    g_ct = 1;
    pc::dos::inject_failure(pc::dos::Op::open, EACCES);
  });
  e.host.close();
  e.host.close();
  EXPECT_EQ(e.run_program(), 0);
  EXPECT_EQ(e.machine.stdout_text(), "So long...\n\n");
  EXPECT_EQ(folder.read("FALLWERK.STP"), std::string("\x1E\x05\x00", 3) + "TEST.TIL");
  const std::string file = folder.read("TEST.TIL");
  ASSERT_EQ(file.size(), size_t{kTileSetBytes + kTopFiveBytes});
  EXPECT_EQ(file.substr(kTileSetBytes + 5 * 60, kEntryBytes), std::string("ANNA      \xF4\x01", kEntryBytes));
}

// A score of 500 ends a game in the well of width 10.
void game_over_at_500() { game_over(500, static_cast<uint8_t>(42 - 2 * g_stp[0])); }

TEST(CloseAtGameOver, AScoreForTheTableIsKeptForTheWriteBackFromTheMomentTheGameIsOver) {
  struct Case {
    const char* where;
    int sound;
    int64_t close_after_us;  // 0: at the first key read after the keys
    std::vector<int> keys;
  };
  const Case cases[] = {
      {"the first beep", 1, 100'000, {}},
      {"the second beep", 1, 700'000, {}},
      {"the GAME OVER box", 0, 0, {}},
      {"the name entry", 0, 0, {kKeyEnter}},
      {"the table", 0, 0, {kKeyEnter, kKeyEnter}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    Emulator e;
    g_stp = {10, 0, static_cast<uint8_t>(c.sound)};  // the table of width 10
    test::set_tile_set({test::still(0x010)});
    for (int i = 0; i < kEntriesPerTable; ++i) tf_entry(i)[10] = static_cast<uint8_t>(100 - 10 * i);
    std::memcpy(enter_name.data(), "ANNA      ", kNameBytes);
    for (int k : c.keys) e.host.key(k);
    if (c.close_after_us != 0) {
      e.host.close_at(e.host.now_us() + c.close_after_us);
    } else {
      e.host.close();
    }
    EXPECT_THROW(game_over_at_500(), pc::CloseRequest);
    EXPECT_EQ(tf_score(tf_entry(0)), 500);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(tf_entry(0)), kNameBytes), "ANNA      ");
    EXPECT_EQ(tf_score(tf_entry(1)), 100);
    EXPECT_EQ(tf_score(tf_entry(4)), 70);
    EXPECT_EQ(g_ct, 1);
    test::forget_game();
  }
}

TEST(CloseAtGameOver, TheNameEntryKeepsTheLettersTypedElseTheAccountsName) {
  struct Case {
    const char* what;
    const char* offered;
    const char* account;
    std::vector<int> typed;
    const char* entered;
  };
  const Case cases[] = {
      {"letters typed", "          ", "anna", {'B', 'O'}, "BO        "},
      {"letters typed over the name offered", "ANNA      ", "anna", {'B', 'O'}, "BO        "},
      {"letters rubbed out", "          ", "anna", {'B', 'O', kKeyBackspace}, "B\0\0\0\0\0\0\0\0\0"},
      {"none typed, a name offered", "ANNA      ", "otto", {}, "ANNA      "},
      {"none typed or offered", "          ", "otto", {}, "OTTO      "},
      {"none after an entry left with Esc", "..........", "otto", {}, "OTTO      "},
      {"an account name the field cannot take whole", "          ", "jean-luc.martin", {}, "JEANLUCMAR"},
      {"no account", "          ", "", {}, ".........."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Emulator e;
    e.host.account = c.account;
    g_stp = {10, 0, 0};
    test::set_tile_set({test::still(0x010)});
    std::memcpy(enter_name.data(), c.offered, kNameBytes);
    e.host.key(kKeyEnter);  // the GAME OVER box
    for (int k : c.typed) e.host.key(k);
    e.host.close();
    EXPECT_THROW(game_over_at_500(), pc::CloseRequest);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(tf_entry(0)), kNameBytes),
              std::string(c.entered, kNameBytes));
    EXPECT_EQ(tf_score(tf_entry(0)), 500);
    test::forget_game();
  }
}

TEST(CloseAtGameOver, AScoreNotForTheTableLeavesItAndTheFlagAlone) {
  Emulator e;
  g_stp = {10, 0, 0};
  test::set_tile_set({test::still(0x010)});
  for (int i = 0; i < kEntriesPerTable; ++i) tf_entry(i)[11] = 2;  // 512 each: 500 does not enter
  const auto tables = g_tf;
  e.host.close();
  EXPECT_THROW(game_over_at_500(), pc::CloseRequest);
  EXPECT_EQ(g_tf, tables);
  EXPECT_EQ(g_ct, 0);
  test::forget_game();
}

}  // namespace
}  // namespace fw
