// SPDX-License-Identifier: GPL-2.0-or-later
// The screen pictures in the video pages, the title row and the file-name
// fields.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "files/file.h"
#include "platform/dos.h"
#include "shell/pages.h"
#include "shell/shell.h"
#include "support/emulator.h"
#include "support/game_folder.h"
#include "ui/console.h"
#include "ui/key.h"

namespace fw {
namespace {

using test::Emulator;
using test::GameFolder;

// Members are built before the constructor body runs, so the handler is registered once e exists.
// Tests that make another Emulator register it again after that one.
class Pages : public ::testing::Test {
 protected:
  Pages() {
    folder.install();
    pc::dos::harderr(handler);
  }
  int load(const char* path) {
    // Stays -1 if the call never finishes, which matches neither the 1 nor the 0 the tests expect.
    int result = -1;
    EXPECT_TRUE(e.call([&] { result = api_einlesen(path); }));
    return result;
  }
  std::string page(int n) { return std::string(reinterpret_cast<const char*>(e.machine.page(n)), pc::kPageBytes); }
  GameFolder folder;
  Emulator e;
};

TEST_F(Pages, BothPicturesGoIntoTheirPagesAndTheMainOneIsShown) {
  const std::string pictures = GameFolder::picture_file();
  ASSERT_EQ(load("C:\\FW.EXE"), 1);
  // A row is 80 cells of two bytes, character then attribute, so the first 160 bytes are the title
  // row. The comparison skips them because loading writes the path there. The second picture
  // starts at byte 4000 of the file.
  EXPECT_EQ(page(2).substr(160), pictures.substr(160, 3840));
  EXPECT_EQ(page(3).substr(160), pictures.substr(4000 + 160, 3840));
  EXPECT_EQ(page(0), page(2));
  EXPECT_EQ(e.machine.cursor().shape, pc::CursorShape::hidden);
}

TEST_F(Pages, TheTitleRowShowsTheProgramsPathOnEveryPicture) {
  ASSERT_EQ(load("/home/player/fallwerk"), 1);
  const std::string title = " /home/player/fallwerk";
  for (int n : {0, 1, 2, 3}) {
    SCOPED_TRACE(n);
    const std::string row = page(n).substr(0, 160);
    // The title has 22 characters and so fills bytes 0 to 43. Byte 44 is the first one left from
    // the picture, and byte 159 is the attribute of column 80.
    for (size_t i = 0; i < title.size(); ++i) {
      EXPECT_EQ(row[2 * i], title[i]);
      EXPECT_EQ(static_cast<uint8_t>(row[2 * i + 1]), 31);
    }
    // The rest of the row is the main picture's, also on the editor's page.
    EXPECT_EQ(row[2 * title.size()], 'M');
    EXPECT_EQ(row[159], 0x17);
  }
}

TEST_F(Pages, ALongForeignOrBrokenPathStaysOnTheTitleRow) {
  // The path has 110 characters. After the leading blank 79 of them fit, and the M in row 2 shows
  // that the rest did not wrap.
  const std::string path = "/" + std::string(100, 'x') + "/fallwerk";
  ASSERT_EQ(load(path.c_str()), 1);
  EXPECT_EQ(e.text(1, 1, 80), " " + path.substr(0, 79));
  EXPECT_EQ(e.ch(1, 2), 'M');

  Emulator again;
  pc::dos::harderr(handler);
  // The literal is split because b and e are hex digits and would be read as part of the escape.
  // The two UTF-8 bytes must become one cell, 0x81.
  ASSERT_TRUE(again.call([] { api_einlesen("/spiele/\xC3\xBC" "ber"); }));  // "über", UTF-8
  EXPECT_EQ(again.text(1, 1, 14), " /spiele/\x81" "berM");

  // A folder's name may hold a line break: the path is still one row.
  Emulator broken;
  pc::dos::harderr(handler);
  ASSERT_TRUE(broken.call([] { api_einlesen("/a\nb\r\b\ac"); }));
  EXPECT_EQ(broken.text(1, 1, 10), " /a?b???cM");
  EXPECT_EQ(broken.row(2), std::string(80, 'M'));
}

TEST_F(Pages, AMissingPictureFileFailsAfterItsWindow) {
  folder.remove("FALLWERK.API");
  // This key answers the error window. The second run gets none, so its window stays open to be
  // read.
  e.host.key('A');
  EXPECT_EQ(load("C:\\FW.EXE"), 0);

  Emulator shown;
  pc::dos::harderr(handler);
  ASSERT_TRUE(shown.call_until_waiting([] { api_einlesen("C:\\FW.EXE"); }));
  EXPECT_EQ(shown.text(32, 12, 17), "file FALLWERK.API");
}

TEST_F(Pages, AShortPictureFileIsNoError) {
  // 5000 bytes hold the whole first picture and 1000 bytes of the second, which is six rows and 20
  // cells.
  folder.write("FALLWERK.API", GameFolder::picture_file().substr(0, 5000));
  EXPECT_EQ(load("C:\\FW.EXE"), 1);
  EXPECT_EQ(e.ch(1, 2), 'M');
}

TEST_F(Pages, RestoreShowsAPageWithoutTouchingTheConsole) {
  ASSERT_EQ(load("C:\\FW.EXE"), 1);
  window(5, 5, 20, 20);
  textattr(0x4E);
  gotoxy(3, 4);
  restore(3);
  EXPECT_EQ(page(0), page(3));
  // The cursor position counts from the window's corner, so 3,4 is screen column 7, row 8.
  EXPECT_EQ(wherex(), 3);
  EXPECT_EQ(wherey(), 4);
  EXPECT_EQ(e.machine.console().attr, 0x4E);
  EXPECT_EQ(e.machine.console().left, 5);
}

TEST_F(Pages, TheFileNameFieldShowsOnlyTheCurrentName) {
  struct Field {
    int para, x, y;
  };
  for (Field f : {Field{0, 55, 6}, Field{1, 17, 12}}) {
    SCOPED_TRACE(f.para);
    Emulator run;
    std::strcpy(g_filename.data(), "CLASSIC1.TIL");
    run.call([&] { schfilnam(f.para); });
    EXPECT_EQ(run.text(f.x, f.y, 12), "CLASSIC1.TIL");
    EXPECT_EQ(run.attr(f.x, f.y), 113);
    EXPECT_EQ(run.attr(f.x - 1, f.y), 7);  // nothing outside the field
    EXPECT_EQ(run.attr(f.x + 12, f.y), 7);

    std::strcpy(g_filename.data(), "AB.TIL");
    run.call([&] { schfilnam(f.para); });
    EXPECT_EQ(run.text(f.x, f.y, 6), "AB.TIL");
    // 119 is 0x77, the same colour for text and background, so whatever characters remain in these
    // six cells cannot be seen.
    for (int x = f.x + 6; x < f.x + 12; ++x) EXPECT_EQ(run.attr(x, f.y), 119) << x;  // the old rest hides
    EXPECT_EQ(run.machine.console().attr, 113);

    // With an empty name all twelve cells must be hidden.
    g_filename.fill('\0');
    run.call([&] { schfilnam(f.para); });
    for (int x = f.x; x < f.x + 12; ++x) EXPECT_EQ(run.attr(x, f.y), 119) << x;
  }
}

}  // namespace
}  // namespace fw
