// The DOS file services over POSIX: handles, safe writes, the critical-error
// hook, the directory search and the failure seam.
#include "platform/dos.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <vector>

#include "support/emulator.h"
#include "support/game_folder.h"

namespace fw::pc::dos {
namespace {

using test::Emulator;
using test::GameFolder;

std::vector<int> g_handled;  // critical-error codes the hook saw
int record(int errval, int, int, int) {
  g_handled.push_back(errval & 0xFF);
  return 0;
}

class Dos : public ::testing::Test {
 protected:
  Dos() {
    g_handled.clear();
    harderr(record);
  }
  int write_all(const char* name, const std::string& bytes, bool create) {
    int h = create ? creat(name, kPermRead | kPermWrite) : open(name, kWriteOnly | kBinary);
    if (h < 0) return -1;
    int n = write(h, bytes.data(), static_cast<unsigned>(bytes.size()));
    close(h);
    return n;
  }
  GameFolder folder;
  Emulator e;
};

TEST_F(Dos, ReadingGivesWhatIsThereAndAShortFileIsNoError) {
  folder.write("A.TIL", std::string(500, 'x'));
  int h = open("A.TIL", kReadOnly | kBinary);
  ASSERT_GE(h, 5);
  std::string buf(818, '-');
  EXPECT_EQ(read(h, buf.data(), 818), 500);
  EXPECT_EQ(buf, std::string(500, 'x') + std::string(318, '-'));
  EXPECT_EQ(read(h, buf.data(), 10), 0);
  EXPECT_EQ(close(h), 0);
  EXPECT_EQ(close(h), -1);  // closed once only
}

TEST_F(Dos, NamesThatLeadOutOfTheFolderAreNotFound) {
  folder.write("A.TIL", "abc");
  ::mkdir("SUB", 0700);
  for (const char* name : {"./A.TIL", "SUB/A.TIL", "../A.TIL", "/etc/passwd", ""}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(open(name, kReadOnly | kBinary), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(creat(name, kPermRead | kPermWrite), -1);
    EXPECT_EQ(remove(name), -1);
    EXPECT_EQ(rename("A.TIL", name), -1);
  }
  EXPECT_EQ(folder.read("A.TIL"), "abc");
  ::rmdir("SUB");
}

TEST_F(Dos, WritingInPlaceNeedsTheFileAndKeepsWhatLiesBeyond) {
  EXPECT_EQ(open("NEW.TIL", kWriteOnly | kBinary), -1);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_FALSE(folder.exists("NEW.TIL"));

  folder.write("OLD.TIL", "0123456789");
  ::chmod("OLD.TIL", 0640);
  EXPECT_EQ(write_all("OLD.TIL", "ab\n\r", false), 4);
  EXPECT_EQ(folder.read("OLD.TIL"), "ab\n\r456789");
  struct stat st {};
  ::stat("OLD.TIL", &st);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(folder.listing(), "OLD.TIL");  // no new file left beside it
}

TEST_F(Dos, CreatingEmptiesAFileAndMakesAWritableOne) {
  folder.write("OLD.TIL", "0123456789");
  EXPECT_EQ(write_all("OLD.TIL", "ab", true), 2);
  EXPECT_EQ(folder.read("OLD.TIL"), "ab");
  EXPECT_EQ(write_all("NEW.TIL", std::string("\n\r\0", 3), true), 3);
  EXPECT_EQ(folder.read("NEW.TIL"), std::string("\n\r\0", 3));
  EXPECT_EQ(::access("NEW.TIL", W_OK), 0);

  ::chmod("OLD.TIL", 0444);
  if (::access("OLD.TIL", W_OK) != 0) {  // not when the tests run as root
    EXPECT_EQ(creat("OLD.TIL", kPermRead | kPermWrite), -1);
    EXPECT_EQ(open("OLD.TIL", kWriteOnly | kBinary), -1);
    EXPECT_EQ(folder.read("OLD.TIL"), "ab");
  }
}

TEST_F(Dos, AFailedWriteLeavesTheOldFileByteForByte) {
  const std::string old(818, 'o');
  for (bool create : {false, true}) {
    SCOPED_TRACE(create ? "created" : "in place");
    folder.write("T.TIL", old);
    int h = create ? creat("T.TIL", kPermRead | kPermWrite) : open("T.TIL", kWriteOnly | kBinary);
    ASSERT_GE(h, 0);
    ASSERT_EQ(write(h, std::string(218, 'n').data(), 218), 218);
    inject_failure(Op::write, ENOSPC);
    EXPECT_EQ(write(h, std::string(600, 'n').data(), 600), -1);  // half of it went to the disk
    EXPECT_EQ(close(h), 0);
    EXPECT_EQ(folder.read("T.TIL"), old);
    EXPECT_EQ(folder.listing(), "T.TIL");
  }
}

TEST_F(Dos, AWriteRepeatedAfterAFailureCompletesTheFile) {
  folder.write("T.TIL", std::string(10, 'o'));
  int h = open("T.TIL", kWriteOnly | kBinary);
  inject_failure(Op::write, ENOSPC);
  EXPECT_EQ(write(h, "abcdef", 6), -1);
  EXPECT_EQ(write(h, "abcdef", 6), 6);
  EXPECT_EQ(write(h, "gh", 2), 2);
  EXPECT_EQ(folder.read("T.TIL"), std::string(10, 'o'));  // nothing shows before the close
  EXPECT_EQ(close(h), 0);
  EXPECT_EQ(folder.read("T.TIL"), "abcdefghoo");
}

TEST_F(Dos, DeviceFailuresGoThroughTheCriticalErrorHook) {
  struct Case {
    int errno_value;
    int code;  // -1: an ordinary failure, the hook is not called
  };
  const Case cases[] = {{EROFS, kErrWriteProtect}, {ENOMEDIUM, kErrNotReady}, {ENXIO, kErrNotReady},
                        {ENODEV, kErrNotReady},    {EIO, kErrGeneralFailure},  {ENOSPC, -1},
                        {EACCES, -1},              {ENOENT, -1}};
  folder.write("A.TIL", "abc");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.errno_value);
    g_handled.clear();
    inject_failure(Op::open, c.errno_value);
    EXPECT_EQ(open("A.TIL", kReadOnly | kBinary), -1);
    EXPECT_EQ(errno, c.errno_value);
    EXPECT_EQ(g_handled, c.code < 0 ? std::vector<int>{} : std::vector<int>{c.code});
  }
  int h = open("A.TIL", kReadOnly | kBinary);  // the failures were used up
  EXPECT_GE(h, 0);
  close(h);
}

TEST_F(Dos, InjectedFailuresCanWaitAndLast) {
  folder.write("A.TIL", "abc");
  inject_failure(Op::read, EIO, kUntilCleared, 1);
  int h = open("A.TIL", kReadOnly | kBinary);
  char buf[4];
  EXPECT_EQ(read(h, buf, 1), 1);  // skipped
  EXPECT_EQ(read(h, buf, 1), -1);
  EXPECT_EQ(read(h, buf, 1), -1);
  clear_failures();
  EXPECT_EQ(read(h, buf, 1), 1);
  EXPECT_EQ(buf[0], 'b');
  close(h);
}

TEST_F(Dos, ACloseThatFailsCanBeRepeated) {
  folder.write("A.TIL", "old");
  int h = open("A.TIL", kWriteOnly | kBinary);
  write(h, "new", 3);
  inject_failure(Op::close, EIO);
  EXPECT_EQ(close(h), -1);
  EXPECT_EQ(g_handled, std::vector<int>{kErrGeneralFailure});
  EXPECT_EQ(folder.read("A.TIL"), "old");
  EXPECT_EQ(close(h), 0);
  EXPECT_EQ(folder.read("A.TIL"), "new");
}

TEST_F(Dos, AnAbandonedWriteLeavesNothingBehind) {
  folder.write("A.TIL", "old");
  {
    Emulator other;  // a run that ends with a file still open
    int h = open("A.TIL", kWriteOnly | kBinary);
    write(h, "new", 3);
    EXPECT_NE(folder.listing(), "A.TIL");
  }
  EXPECT_EQ(folder.listing(), "A.TIL");
  EXPECT_EQ(folder.read("A.TIL"), "old");
}

TEST_F(Dos, RenameAndRemoveActOnPlainFilesOnly) {
  folder.write("A.TIL", "a");
  folder.write("B.TIL", "b");
  EXPECT_EQ(rename("A.TIL", "B.TIL"), -1);  // never over a file that is there
  EXPECT_EQ(errno, EACCES);
  EXPECT_EQ(rename("A.TIL", "C.TIL"), 0);
  EXPECT_EQ(folder.listing(), "B.TIL C.TIL");
  EXPECT_EQ(folder.read("C.TIL"), "a");
  EXPECT_EQ(rename("X.TIL", "Y.TIL"), -1);
  EXPECT_EQ(remove("B.TIL"), 0);
  EXPECT_EQ(remove("B.TIL"), -1);
  ::mkdir("D.TIL", 0700);
  EXPECT_EQ(remove("D.TIL"), -1);
  EXPECT_EQ(rename("D.TIL", "E.TIL"), -1);
  ::rmdir("D.TIL");
}

TEST_F(Dos, ReplaceRenamesOverAFileOnlyWhenItSucceeds) {
  folder.write("A.TIL", "a");
  folder.write("B.TIL", "b");
  inject_failure(Op::rename, EIO);
  EXPECT_EQ(replace("A.TIL", "B.TIL"), -1);
  EXPECT_EQ(folder.listing(), "A.TIL B.TIL");
  EXPECT_EQ(folder.read("B.TIL"), "b");
  EXPECT_EQ(replace("A.TIL", "B.TIL"), 0);
  EXPECT_EQ(folder.listing(), "B.TIL");
  EXPECT_EQ(folder.read("B.TIL"), "a");
  EXPECT_EQ(replace("B.TIL", "C.TIL"), 0);  // or to a new name
  EXPECT_EQ(folder.listing(), "C.TIL");
  // Never over a directory, never out of the folder.
  ::mkdir("D.TIL", 0700);
  EXPECT_EQ(replace("C.TIL", "D.TIL"), -1);
  EXPECT_EQ(replace("C.TIL", "../C.TIL"), -1);
  EXPECT_EQ(replace("X.TIL", "Y.TIL"), -1);
  EXPECT_EQ(folder.listing(), "C.TIL D.TIL");
  ::rmdir("D.TIL");
}

TEST_F(Dos, TheSearchFindsEightDotThreeFilesInNameOrder) {
  for (const char* name : {"ZZ.TIL", "A.TIL", "12345678.TIL", "B!.TIL", "lower.til", "LONGNAME9.TIL", "X.TILE",
                           "NOEXT", "A B.TIL", "FALLWERK.ALL"})
    folder.write(name, "12345");
  ::mkdir("DIR.TIL", 0700);
  ::symlink("A.TIL", "LINK.TIL");
  ::symlink("MISSING", "DEAD.TIL");
  ffblk blk;
  std::vector<std::string> found;
  for (int r = findfirst("*.TIL", &blk, 0); r == 0; r = findnext(&blk)) {
    found.push_back(blk.ff_name);
    EXPECT_EQ(blk.ff_fsize, 5);
  }
  EXPECT_EQ(found, (std::vector<std::string>{"12345678.TIL", "A.TIL", "B!.TIL", "LINK.TIL", "ZZ.TIL"}));
  EXPECT_EQ(findnext(&blk), -1);
  EXPECT_EQ(findfirst("*.XYZ", &blk, 0), -1);
  ::rmdir("DIR.TIL");
}

}  // namespace
}  // namespace fw::pc::dos
