// SPDX-License-Identifier: GPL-2.0-or-later
// The guarded file step: its failure window, the disk messages, Retry and
// Abort, and the help behind each.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "files/file.h"
#include "platform/dos.h"
#include "shell/shell.h"
#include "support/emulator.h"
#include "support/game_folder.h"
#include "ui/key.h"
#include "ui/scree.h"

namespace fw {
namespace {

using pc::dos::Op;
using pc::dos::inject_failure;
using test::Emulator;
using test::GameFolder;

// Rows count from 1 to 25 and each is searched alone, so a text that runs over onto a second row
// is not found; the help checks therefore look for the part that stands on one row.
bool on_screen(Emulator& e, const std::string& text) {
  for (int y = 1; y <= 25; ++y)
    if (e.row(y).find(text) != std::string::npos) return true;
  return false;
}

// Each test starts with the disk error handler installed, drive C and an 818-byte A.TIL. step()
// needs the call to finish, so any key a window will ask for must be queued before it; a test that
// wants to look at an open window uses call_until_waiting instead.
class FileUnit : public ::testing::Test {
 protected:
  FileUnit() {
    pc::dos::harderr(handler);
    g_d = 'C';
    folder.write("A.TIL", std::string(818, 'a'));
  }
  // Runs one step and returns what file_unit answered.
  int step(char was, const char* datei, int modus, void* ptr = nullptr, unsigned wieviel = 0) {
    // Neither 0 nor 1, the two answers the tests expect, so a call that never came back cannot
    // pass for one.
    int result = -1;
    EXPECT_TRUE(e.call([&] { result = file_unit(was, datei, modus, ptr, wieviel); }));
    return result;
  }
  GameFolder folder;
  Emulator e;
  char buf[1000] = {};
};

TEST_F(FileUnit, AFailedStepShowsItsWindowNamingVerbAndFile) {
  e.host.key(kKeyF1);  // the Help button's key leaves the question open
  EXPECT_TRUE(e.call_until_waiting([] { file_unit(kOpen, "NONE.TIL", kOpenRead, nullptr, 0); }));
  EXPECT_TRUE(on_screen(e, "FALLWERK is unable to get access to the specified file"));  // help 27

  // A second emulator, with no key queued, stops at the failure window itself, without the help
  // text shown.
  Emulator w;
  pc::dos::harderr(handler);
  EXPECT_TRUE(w.call_until_waiting([] { file_unit(kOpen, "NONE.TIL", kOpenRead, nullptr, 0); }));
  // The double-line corners, upper left and lower right: the window covers columns 27 to 53 and
  // rows 9 to 16.
  EXPECT_EQ(w.ch(27, 9), 0xC9);
  EXPECT_EQ(w.ch(53, 16), 0xBC);
  EXPECT_EQ(w.text(37, 9, 7), " Error ");
  // 78 = 4 x 16 + 14, yellow on red; the 127 below is 7 x 16 + 15, white on light grey, at the
  // first cell of Retry.
  EXPECT_EQ(w.attr(30, 10), 78);
  EXPECT_EQ(w.text(32, 11, 14), "Unable to open");
  EXPECT_EQ(w.text(32, 12, 13), "file NONE.TIL");
  EXPECT_EQ(w.text(31, 15, 20), " Retry  Abort  Help ");
  EXPECT_EQ(w.attr(31, 15), 127);
  EXPECT_EQ(saved_windows(), 1);
}

TEST_F(FileUnit, AbortOrEscGiveUpAndCloseTheWindow) {
  // A braced list needs one element type, so both keys are made int.
  for (int key : {int{'A'}, int{kKeyEsc}}) {
    Emulator run;
    // The whole page is kept before the call: it can match afterwards only if closing the window
    // put back what lay under it.
    const std::string before = run.page0();
    run.host.key(key);
    int result = -1;
    ASSERT_TRUE(run.call([&] { result = file_unit(kOpen, "NONE.TIL", kOpenRead, nullptr, 0); }));
    EXPECT_EQ(result, 0);
    EXPECT_EQ(run.page0(), before);
    EXPECT_EQ(saved_windows(), 0);
  }
}

TEST_F(FileUnit, RetryRepeatsTheStepUntilItWorks) {
  // Two failures, two windows, two Retries; the third try opens the file.
  e.host.keys({'R', 'R'});
  inject_failure(Op::open, ENOENT, 2);
  EXPECT_EQ(step(kOpen, "A.TIL", kOpenRead), 1);
  // Fewer than two windows would leave an R in the keyboard; a third would find no key, and the
  // step above would not have finished.
  EXPECT_EQ(e.host.keys_left(), 0u);
  // Reading and closing take an empty name: they work on the file that the last open step left
  // open.
  EXPECT_EQ(step(kRead, "", 0, buf, 818), 1);
  EXPECT_EQ(std::string(buf, 818), std::string(818, 'a'));
  EXPECT_EQ(step(kClose, "", 0), 1);
}

TEST_F(FileUnit, EveryStepNamesItsVerbAndTheOpenedFile) {
  struct Case {
    char was;
    Op op;
    const char* verb;
  };
  const Case cases[] = {{kOpen, Op::open, "open"},
                        {kRead, Op::read, "read"},
                        {kWrite, Op::write, "write"},
                        {kClose, Op::close, "close"},
                        {kCreate, Op::creat, "creat"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.verb);
    Emulator run;
    pc::dos::harderr(handler);
    const bool writing = c.was == kWrite || c.was == kCreate;
    int result = 0;
    ASSERT_TRUE(run.call([&] {
      // Reading, writing and closing need an open file. This open comes before the failure is
      // injected, so that closing, say, fails only in the step under test.
      if (c.was != kOpen && c.was != kCreate) file_unit(kOpen, "A.TIL", writing ? kOpenWrite : kOpenRead, nullptr, 0);
    }));
    inject_failure(c.op, EACCES);
    // Only opening and creating are given a name. For the others the window must still say A.TIL,
    // the name from the earlier open.
    const char* name = c.was == kOpen || c.was == kCreate ? "B.TIL" : "";
    ASSERT_TRUE(run.call_until_waiting([&] { result = file_unit(c.was, name, 0x8001, buf, 10); }));
    // "Unable to " has 10 characters, so "open" makes 14 cells to read and "creat" 15.
    EXPECT_EQ(run.text(32, 11, 10 + static_cast<int>(std::strlen(c.verb))), std::string("Unable to ") + c.verb);
    EXPECT_EQ(run.text(32, 12, 10), c.was == kOpen || c.was == kCreate ? "file B.TIL" : "file A.TIL");
  }
}

TEST_F(FileUnit, DiskErrorsAskRetryOrAbortWithTheirOwnMessageAndHelp) {
  struct Case {
    int errno_value;
    // The column where the message starts. It is centred in columns 25 to 56: the 26 characters
    // about write protection start at 28, the 18 of "Drive C: not ready" at 32.
    int x;
    const char* message;
    const char* help_line;
  };
  const Case cases[] = {
      {EROFS, 28, "Disk C: is write-protected", "FALLWERK is unable to get write access to the"},
      {ENOMEDIUM, 32, "Drive C: not ready", "FALLWERK is unable to get access to the"},
      {ENXIO, 32, "Drive C: not ready", "FALLWERK is unable to get access to the"},
      {ENODEV, 32, "Drive C: not ready", "FALLWERK is unable to get access to the"},
      {EIO, 32, "Error on drive C:", "FALLWERK detects a disk error of the"},
  };
  // Each error is met in fresh emulators: once to look at the window, once for each help key and
  // once for each way of giving up, so no key or window carries over.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    {
      Emulator run;
      pc::dos::harderr(handler);
      inject_failure(Op::creat, c.errno_value);
      ASSERT_TRUE(run.call_until_waiting([] { file_unit(kCreate, "B.TIL", 0, nullptr, 0); }));
      // This window is wider than the ordinary failure window and one row taller: columns 25 to
      // 56, rows 9 to 17.
      EXPECT_EQ(run.ch(25, 9), 0xC9);
      EXPECT_EQ(run.ch(56, 17), 0xBC);
      EXPECT_EQ(run.text(37, 9, 7), " Error ");
      EXPECT_EQ(run.text(c.x, 12, static_cast<int>(std::strlen(c.message))), c.message);
      EXPECT_EQ(run.attr(c.x, 12), 78);
      EXPECT_EQ(run.text(31, 16, 20), " Retry  Abort  Help ");
    }
    for (int key : {int{'H'}, int{kKeyF1}}) {
      Emulator run;
      pc::dos::harderr(handler);
      inject_failure(Op::creat, c.errno_value);
      run.host.key(key);
      ASSERT_TRUE(run.call_until_waiting([] { file_unit(kCreate, "B.TIL", 0, nullptr, 0); }));
      EXPECT_TRUE(on_screen(run, c.help_line));
    }
    for (int key : {int{'A'}, int{kKeyEsc}}) {
      Emulator run;
      pc::dos::harderr(handler);
      const std::string before = run.page0();
      inject_failure(Op::creat, c.errno_value);
      run.host.key(key);
      int result = -1;
      ASSERT_TRUE(run.call([&] { result = file_unit(kCreate, "B.TIL", 0, nullptr, 0); }));
      EXPECT_EQ(result, 0);  // and no failure window after it
      EXPECT_EQ(run.page0(), before);
      // The noted error must be gone after the answer; fehler_floppy shows its window by it, and a
      // stale one would speak for a later step.
      EXPECT_EQ(g_err, 0);
    }
  }
}

TEST_F(FileUnit, TheDiskMessageNamesTheProgramsDriveWhateverFailed) {
  g_d = 'A';
  inject_failure(Op::open, EROFS);
  EXPECT_TRUE(e.call_until_waiting([] { file_unit(kOpen, "A.TIL", kOpenWrite, nullptr, 0); }));
  EXPECT_EQ(e.text(28, 12, 26), "Disk A: is write-protected");
}

TEST_F(FileUnit, RetryAfterADiskErrorEndsWithoutAnotherWindowOrMeetsTheNextFailure) {
  // The protection is taken off: the write goes through.
  inject_failure(Op::write, EROFS);
  // The failure waits for a write, so this open goes through although it comes after the
  // injection.
  ASSERT_EQ(step(kOpen, "A.TIL", kOpenWrite), 1);
  e.host.key('R');
  EXPECT_EQ(step(kWrite, "", 0, const_cast<char*>("new"), 3), 1);
  EXPECT_EQ(step(kClose, "", 0), 1);
  // Three bytes replace the first three and the fourth is still the old 'a': opening for writing
  // does not empty the file.
  EXPECT_EQ(folder.read("A.TIL").substr(0, 4), "newa");
  EXPECT_EQ(saved_windows(), 0);

  // The disk is in, but the file is not there: the ordinary failure window.
  Emulator run;
  pc::dos::harderr(handler);
  inject_failure(Op::open, ENOMEDIUM);
  // One R answers the disk window. The second try meets the missing file, and its window finds no
  // key and stays open to be read.
  run.host.key('R');
  ASSERT_TRUE(run.call_until_waiting([] { file_unit(kOpen, "NONE.TIL", kOpenRead, nullptr, 0); }));
  EXPECT_EQ(run.text(32, 11, 14), "Unable to open");
}

TEST_F(FileUnit, WithoutANotedDiskErrorNothingIsShown) {
  const std::string before = e.page0();
  g_err = 0;
  int result = -1;
  ASSERT_TRUE(e.call([&] { result = fehler_floppy(); }));
  EXPECT_EQ(result, 0);
  EXPECT_EQ(e.page0(), before);
}

TEST_F(FileUnit, ShortReadsCountAsSuccessAndCreatingWritesBytesUnchanged) {
  folder.write("S.TIL", std::string(500, 's'));
  ASSERT_EQ(step(kOpen, "S.TIL", kOpenRead), 1);
  // 818 bytes are asked for and 500 are there; the answer is still 1, so a caller cannot tell a
  // short file by it.
  EXPECT_EQ(step(kRead, "", 0, buf, 818), 1);
  step(kClose, "", 0);

  ASSERT_EQ(step(kCreate, "A.TIL", 0), 1);  // an existing file is emptied
  EXPECT_EQ(pc::dos::_fmode, pc::dos::kBinary);
  // Text mode would put a CR before each LF and turn these 3 bytes into 5.
  EXPECT_EQ(step(kWrite, "", 0, const_cast<char*>("\n\r\n"), 3), 1);
  EXPECT_EQ(step(kClose, "", 0), 1);
  EXPECT_EQ(folder.read("A.TIL"), "\n\r\n");
}

}  // namespace
}  // namespace fw
