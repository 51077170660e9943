// SPDX-License-Identifier: GPL-2.0-or-later
// The edit menu: entering it from the main menu (with the score write-back),
// its eight items, new tile sets, and the way back to the main screen.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "files/file.h"
#include "game/game.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "shell/pages.h"
#include "shell/shell.h"
#include "support/emulator.h"
#include "support/game_folder.h"
#include "support/tile_set.h"
#include "tiles/editor.h"
#include "tiles/tiles.h"
#include "ui/console.h"
#include "ui/key.h"
#include "ui/scree.h"

namespace fw {
namespace {

using test::Emulator;
using test::GameFolder;
using test::memory_file;

// The main screen with TEST.TIL loaded, a game's numbers in the panel and
// the main menu's window open, as "Edit tiles" finds it.
// A run cut short where it waited leaves its windows on the stack.
void from_main_menu() {
  reset_window_stack();
  fenster(30, 7, 51, 18, 30, 1, 0, "Main menu");
  edit();
}

class EditMenu : public ::testing::Test {
 protected:
  EditMenu() {
    folder.install();
    EXPECT_TRUE(e.call([] {
      api_einlesen("C:\\FW\\FALLWERK.EXE");
      loadfile("TEST.TIL");
    }));
    std::strcpy(g_filename.data(), "TEST.TIL");
    schfilnam(0);
    textattr(4);
    gotoxy(62, 19);
    cputs("  295");
    main_screen = e.page0();
  }
  ~EditMenu() override { test::forget_game(); }

  bool in_menu() { return e.call_until_waiting(from_main_menu); }
  std::string rect(int left, int top, int right, int bottom) {
    std::string s;
    for (int y = top; y <= bottom; ++y) s += e.text(left, y, right - left + 1) + "/";
    return s;
  }

  GameFolder folder;
  Emulator e;
  std::string main_screen;
};

TEST_F(EditMenu, EnteringShowsTheEditorPictureTheSetAndTheMenu) {
  ASSERT_TRUE(in_menu());
  EXPECT_EQ(saved_windows(), 1);  // the edit menu's; the main menu's is closed
  EXPECT_EQ(e.ch(2, 3), 'E');     // the editor picture
  EXPECT_EQ(e.text(17, 12, 8), "TEST.TIL");
  EXPECT_EQ(e.attr(17, 12), 113);
  // show_all: slot 0 holds belt tile 1 of TEST.TIL, slot 5 is empty.
  quickshow(1, 1, 0, tile_slot(0) + 2);  // (a reference drawing in the corner)
  for (int x = 0; x < 6; ++x) EXPECT_EQ(e.ch(40 + x, 6), e.ch(1 + x, 1)) << x;
  EXPECT_EQ(e.attr(49 + 9, 12), 0);
  // The menu window and its items.
  EXPECT_EQ(e.ch(30, 7), 0xC9);
  EXPECT_EQ(e.ch(50, 18), 0xBC);
  EXPECT_EQ(e.attr(31, 8), 110);
  const char* items[] = {"Edit", "Load", "New tiles", "Save", "Rename", "Delete", "View", "Main menu"};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(e.text(36, 9 + i, static_cast<int>(std::strlen(items[i]))), items[i]) << i;
  // Page 1 keeps the main screen as it was.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(e.machine.page(1)), pc::kPageBytes), main_screen);
}

TEST_F(EditMenu, EnteringWritesBackChangedScoresOnceAndOnlyForANamedFile) {
  struct Case {
    const char* name;
    uint8_t ct;
    bool written;
  };
  const Case cases[] = {{"TEST.TIL", 1, true}, {"TEST.TIL", 0, false}, {"UNTITLED.TIL", 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.ct));
    folder.write("TEST.TIL", GameFolder::tile_file(4));
    folder.remove("UNTITLED.TIL");
    ASSERT_TRUE(e.call([] { loadfile("TEST.TIL"); }));
    std::strcpy(g_filename.data(), c.name);
    tf_entry(0)[10] = 99;  // a new score, in memory only
    g_ct = c.ct;
    e.host.key('M');
    ASSERT_TRUE(e.call(from_main_menu));
    EXPECT_EQ(g_ct, 0);
    EXPECT_EQ(folder.read("TEST.TIL") == GameFolder::tile_file(4), !c.written);
    if (c.written) {
      EXPECT_EQ(folder.read("TEST.TIL"), memory_file());
    }
    EXPECT_FALSE(folder.exists("UNTITLED.TIL"));
  }
  // A write-back that fails (its window answered with Abort) keeps the
  // scores marked, so the next write-back tries again.
  folder.write("TEST.TIL", GameFolder::tile_file(4));
  std::strcpy(g_filename.data(), "TEST.TIL");
  ASSERT_TRUE(e.call([] { loadfile("TEST.TIL"); }));
  g_ct = 1;
  tf_entry(0)[10] = 99;
  pc::dos::inject_failure(pc::dos::Op::close, ENOSPC, 1, 1);  // the write's close, after the check's
  e.host.keys({'A', 'M'});
  ASSERT_TRUE(e.call(from_main_menu));
  EXPECT_EQ(g_ct, 1);
  EXPECT_EQ(folder.read("TEST.TIL"), GameFolder::tile_file(4));
  EXPECT_TRUE(e.call([] { score_write_back(); }));
  EXPECT_EQ(folder.read("TEST.TIL"), memory_file());
}

// The deepest a user can go: the edit menu, Save, the overwrite question or
// a disk error, its help, "More help".  Every window is saved, and closing
// them gives back each screen cell for cell.
TEST_F(EditMenu, TheDeepestNestingClosesBackScreenByScreen) {
  folder.write("A.TIL", GameFolder::tile_file(2));
  const struct {
    const char* name;
    bool disk_error;
    int give_up;  // the key that ends the question or the disk window
  } paths[] = {{"the overwrite question", false, 'C'}, {"a disk error at the search", true, 'A'}};
  for (const auto& p : paths) {
    SCOPED_TRACE(p.name);
    const std::vector<int> down = {'S', 'A', kKeyEnter, 'H', kKeyF1};
    // The screen at each depth: 1 (the menu) to 5.
    std::vector<std::string> depth(6);
    for (size_t n = 0; n <= down.size(); n += n == 0 ? 1 : (n == 1 ? 2 : 1)) {
      Emulator run;
      pc::dos::harderr(handler);
      if (p.disk_error) pc::dos::inject_failure(pc::dos::Op::findfirst, EIO, pc::dos::kUntilCleared);
      for (size_t k = 0; k < n; ++k) run.host.key(down[k]);
      ASSERT_TRUE(run.call_until_waiting(from_main_menu));
      const int windows = saved_windows();
      depth[static_cast<size_t>(windows)] = run.page0();
    }
    for (int d = 1; d <= 5; ++d) ASSERT_FALSE(depth[static_cast<size_t>(d)].empty()) << "no screen at depth " << d;
    EXPECT_NE(depth[5], depth[4]);

    // Down to five, then back: "More help" and the help close one each; the
    // answer closes the question (or the disk window) and Save's window.
    const std::vector<std::vector<int>> up = {{kKeyEnter}, {kKeyEnter, kKeyEnter}, {kKeyEnter, kKeyEnter, p.give_up}};
    const int back_to[] = {4, 3, 1};
    for (size_t u = 0; u < up.size(); ++u) {
      Emulator run;
      pc::dos::harderr(handler);
      if (p.disk_error) pc::dos::inject_failure(pc::dos::Op::findfirst, EIO, pc::dos::kUntilCleared);
      for (int k : down) run.host.key(k);
      for (int k : up[u]) run.host.key(k);
      ASSERT_TRUE(run.call_until_waiting(from_main_menu));
      EXPECT_EQ(saved_windows(), back_to[u]);
      EXPECT_EQ(run.page0(), depth[static_cast<size_t>(back_to[u])]) << "back to depth " << back_to[u];
    }
  }
}

TEST_F(EditMenu, LeavingShowsTheMainScreenAgainWithItsNumberFieldsBlanked) {
  for (int key : {int{'M'}, int{kKeyEsc}}) {
    SCOPED_TRACE(key);
    e.host.key(key);
    ASSERT_TRUE(e.call(from_main_menu));
    EXPECT_EQ(saved_windows(), 0);
    EXPECT_EQ(e.ch(40, 10), 'M');
    EXPECT_EQ(e.text(55, 6, 8), "TEST.TIL");
    EXPECT_EQ(e.attr(55, 6), 113);
    struct Field {
      int row, first, last;
    };
    for (Field f : {Field{15, 64, 67}, Field{17, 62, 67}, Field{19, 61, 67}, Field{21, 61, 67}}) {
      for (int x = f.first; x <= f.last; ++x) EXPECT_EQ(e.attr(x, f.row), 0) << x << "," << f.row;
      EXPECT_NE(e.attr(f.first - 1, f.row), 0) << f.row;
      EXPECT_NE(e.attr(f.last + 1, f.row), 0) << f.row;
    }
    EXPECT_EQ(e.text(62, 19, 5), "  295");  // hidden, not erased
  }
}

TEST_F(EditMenu, SaveAndViewKeepTheWindowOpenAndTheBarStartsOnEditAgain) {
  for (int key : {int{'S'}, int{'V'}}) {
    SCOPED_TRACE(key);
    e.host.key(key);
    ASSERT_TRUE(in_menu());
    EXPECT_EQ(saved_windows(), 2);  // the menu's window under the Save window / the viewer
    EXPECT_EQ(e.ch(30, 7), 0xC9);
    // Closed with Esc, the menu is back with its bar on "Edit": Enter edits.
    e.host.keys({key, kKeyEsc, kKeyEnter});
    ASSERT_TRUE(in_menu());
    EXPECT_EQ(saved_windows(), 0);
    EXPECT_EQ(e.ch(30, 7), 'E');
    EXPECT_EQ(g_filename[0], 'T');
  }
}

TEST_F(EditMenu, EditStartsAtBeltPositionOneEveryTime) {
  e.host.key('E');
  ASSERT_TRUE(in_menu());
  const std::string belt = rect(14, 4, 33, 8);
  e.host.keys({'E', kKeyRight, kKeyRight, kKeyRight});
  ASSERT_TRUE(in_menu());
  ASSERT_NE(rect(14, 4, 33, 8), belt);  // the belt moved

  e.host.keys({'E', kKeyRight, kKeyRight, kKeyRight});
  e.host.key('E');  // end: nothing was inserted, no question
  e.host.key('E');  // and in again
  ASSERT_TRUE(in_menu());
  EXPECT_EQ(rect(14, 4, 33, 8), belt);
}

TEST_F(EditMenu, NewTilesDropsTheSetWithoutAQuestionAndWritesNothing) {
  const std::string listing = folder.listing();
  const std::string test_file = folder.read("TEST.TIL");
  e.host.key('E');
  e.host.key(kKeyEnter);  // insert belt tile 1: the set has changed
  e.host.key('E');
  e.host.key('N');  // save question ... No
  e.host.key('N');  // New tiles
  ASSERT_TRUE(in_menu());
  EXPECT_EQ(saved_windows(), 0);  // the editor runs; no question window
  EXPECT_STREQ(g_filename.data(), "UNTITLED.TIL");
  EXPECT_EQ(e.text(17, 12, 12), "UNTITLED.TIL");
  EXPECT_EQ(tile_count(), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(g_tile_anf.data()), kTileSetBytes), std::string(kTileSetBytes, '\0'));
  for (int i = 0; i < 50; ++i) {
    EXPECT_EQ(std::string(reinterpret_cast<char*>(g_tf.data()) + 12 * i, 12), std::string("..........\0\0", 12)) << i;
  }
  for (int n = 0; n < 12; ++n) EXPECT_EQ(e.attr(40 + 9 * (n % 4), 6 + 6 * (n / 4)), 0) << n;
  EXPECT_EQ(folder.listing(), listing);
  EXPECT_EQ(folder.read("TEST.TIL"), test_file);
}

TEST_F(EditMenu, LoadInTheEditMenuShowsTheNewSet) {
  folder.write("A.TIL", GameFolder::tile_file(7, 50));
  e.host.key('L');
  e.host.key(kKeyEnter);  // A.TIL, first in the picker
  ASSERT_TRUE(in_menu());
  EXPECT_STREQ(g_filename.data(), "A.TIL");
  EXPECT_EQ(e.text(17, 12, 5), "A.TIL");
  EXPECT_EQ(e.attr(22, 12), 119);
  EXPECT_EQ(tile_count(), 7);
  EXPECT_NE(e.attr(40 + 9 * 2, 6 + 6), 0);  // slot 6 is drawn now
  EXPECT_EQ(saved_windows(), 1);
}

TEST_F(EditMenu, AfterDeletingTheCurrentFileEditHasNoFileToEdit) {
  e.host.key('D');
  e.host.keys({kKeyEnter, 'O'});  // TEST.TIL, the only tile file
  e.host.key('E');
  ASSERT_TRUE(in_menu());
  EXPECT_EQ(e.text(27, 11, 27), "There are no current tiles.");
  EXPECT_FALSE(folder.exists("TEST.TIL"));
}

// The main menu's "Load tiles" writes back a game's new score first.
TEST(MainMenuLoad, WritesBackTheScoresThenLoadsTheChosenFile) {
  GameFolder folder;
  folder.install();
  folder.write("A.TIL", GameFolder::tile_file(5, 300));
  Emulator e;
  e.host.keys({kKeyEnter, 'S', '1'});
  e.host.play(std::string(60, ' '));
  e.host.keys({kKeyEnter});  // game over
  e.host.text("ANNA");
  e.host.keys({kKeyEnter, kKeyEnter});
  e.host.keys({'L', kKeyEnter});  // A.TIL
  ASSERT_TRUE(e.run_until_waiting());
  const std::string test_file = folder.read("TEST.TIL");
  EXPECT_NE(test_file.substr(218 + 5 * 5 * 12, 60).find("ANNA      "), std::string::npos);
  EXPECT_STREQ(g_filename.data(), "A.TIL");
  EXPECT_EQ(memory_file(), folder.read("A.TIL"));
  EXPECT_EQ(g_ct, 0);
  EXPECT_EQ(e.text(55, 6, 5), "A.TIL");
  EXPECT_EQ(e.text(35, 9, 10), "Start game");  // the main menu again
  test::forget_game();
}

}  // namespace
}  // namespace fw
