// SPDX-License-Identifier: GPL-2.0-or-later
// The DOS file services over POSIX: handles, safe writes, the critical-error
// hook, the directory search and the failure seam.
#include "platform/dos.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/fs.h>
#endif

#include <cerrno>
#include <cstdlib>
#include <filesystem>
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

TEST_F(Dos, AReadTriedAgainAfterAFailureReadsTheSameBytes) {
  folder.write("A.TIL", "abcdefgh");
  int h = open("A.TIL", kReadOnly | kBinary);
  char buf[9] = {};
  inject_failure(Op::read, EIO);  // half of it comes in before it fails
  EXPECT_EQ(read(h, buf, 8), -1);
  EXPECT_EQ(read(h, buf, 8), 8);
  EXPECT_STREQ(buf, "abcdefgh");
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
  // A close given up: the old file stays, and the shadow goes with the next
  // call, when the program has moved on.
  h = open("A.TIL", kWriteOnly | kBinary);
  write(h, "NEW", 3);
  inject_failure(Op::close, ENOSPC);
  EXPECT_EQ(close(h), -1);
  EXPECT_EQ(folder.read("A.TIL"), "new");
  h = open("A.TIL", kReadOnly | kBinary);
  EXPECT_GE(h, 0);
  close(h);
  EXPECT_EQ(folder.listing(), "A.TIL");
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

// A host that keeps the folder elsewhere stores each change once it is made;
// reads and changes that fail store nothing.
TEST_F(Dos, EveryChangeMadeIsStoredAndAFailureToStoreFailsTheCall) {
  auto& host = e.host;
  EXPECT_EQ(write_all("A.TIL", "a", true), 1);
  EXPECT_EQ(host.stores, 1);
  int h = open("A.TIL", kReadOnly | kBinary);
  close(h);
  h = open("A.TIL", kWriteOnly | kBinary);
  inject_failure(Op::write, ENOSPC);
  write(h, "xyz", 3);
  close(h);  // thrown away: nothing changed
  EXPECT_EQ(rename("X.TIL", "Y.TIL"), -1);
  EXPECT_EQ(host.stores, 1);

  // The written file is in its place; closing again stores it again.
  h = open("A.TIL", kWriteOnly | kBinary);
  write(h, "b", 1);
  host.failing_stores = 1;
  EXPECT_EQ(close(h), -1);
  EXPECT_EQ(errno, EIO);
  EXPECT_EQ(g_handled, std::vector<int>{kErrGeneralFailure});
  EXPECT_EQ(folder.read("A.TIL"), "b");
  EXPECT_EQ(folder.listing(), "A.TIL");
  EXPECT_EQ(close(h), 0);
  EXPECT_EQ(host.stores, 3);
  EXPECT_EQ(close(h), -1);  // and it is closed

  struct Change {
    const char* what;
    int (*make)();
    const char* listing;
  };
  const Change changes[] = {
      {"rename", [] { return rename("A.TIL", "B.TIL"); }, "B.TIL"},
      {"replace", [] { return replace("B.TIL", "C.TIL"); }, "C.TIL"},
      {"remove", [] { return remove("C.TIL"); }, ""},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    host.failing_stores = 1;
    const int stores = host.stores;
    EXPECT_EQ(c.make(), -1);
    EXPECT_EQ(host.stores, stores + 1);
    EXPECT_EQ(folder.listing(), c.listing);
  }
}

// Where the folder has no hard links, the new name is made by renaming.
TEST_F(Dos, RenameWorksWithoutHardLinks) {
  folder.write("A.TIL", "a");
  for (int no_links : {EPERM, EMLINK, ENOSYS, EOPNOTSUPP}) {
    inject_failure(Op::link, no_links);
    EXPECT_EQ(rename("A.TIL", "B.TIL"), 0) << no_links;
    EXPECT_EQ(folder.listing(), "B.TIL");
    EXPECT_EQ(folder.read("B.TIL"), "a");
    ASSERT_EQ(rename("B.TIL", "A.TIL"), 0);
  }
  // Any other failure of the link fails the renaming, which changes nothing.
  inject_failure(Op::link, EIO);
  EXPECT_EQ(rename("A.TIL", "B.TIL"), -1);
  EXPECT_EQ(g_handled, std::vector<int>{kErrGeneralFailure});
  EXPECT_EQ(folder.listing(), "A.TIL");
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
  EXPECT_EQ(found, (std::vector<std::string>{"12345678.TIL", "A.TIL", "B!.TIL", "LINK.TIL", "LOWER.TIL", "ZZ.TIL"}));
  EXPECT_EQ(findnext(&blk), -1);
  EXPECT_EQ(findfirst("*.XYZ", &blk, 0), -1);
  ::rmdir("DIR.TIL");
}

}  // namespace
}  // namespace fw::pc::dos

namespace fw::pc::dos {
namespace {

std::string read_via(const char* name) {
  const int h = open(name, kReadOnly | kBinary);
  if (h < 0) return "(not found)";
  std::string buf(64, '\0');
  buf.resize(static_cast<size_t>(read(h, buf.data(), static_cast<unsigned>(buf.size()))));
  close(h);
  return buf;
}

std::vector<std::string> search(const char* pattern = "*.TIL") {
  ffblk blk;
  std::vector<std::string> found;
  for (int r = findfirst(pattern, &blk, 0); r == 0; r = findnext(&blk)) found.emplace_back(blk.ff_name);
  return found;
}

// Names as a case-preserving DOS disk knows them: any case, each name once
// in capitals, UTF-8 on disk, raw code page 437 from earlier versions.
TEST_F(Dos, NamesAreFoundWhateverTheirCaseAndStoredAsUtf8) {
  folder.write("classic.til", "classic");
  folder.write("Mixed.Til", "mixed up");
  folder.write("PL3\xFF" "BPG.TIL", "raw 255");
  folder.write("MY\u00A0FILE.TIL", "utf-8 blank");
  folder.write("DUP.TIL", "capitals");
  folder.write("dup.til", "small");
  EXPECT_EQ(search(), (std::vector<std::string>{"CLASSIC.TIL", "DUP.TIL", "MIXED.TIL", "MY\xFF" "FILE.TIL",
                                                "PL3\xFF" "BPG.TIL"}));
  EXPECT_EQ(search("C*.til"), std::vector<std::string>{"CLASSIC.TIL"});

  const struct {
    const char* asked;
    const char* reads;
  } reads[] = {
      {"CLASSIC.TIL", "classic"},
      {"MIXED.TIL", "mixed up"},
      {"PL3\xFF" "BPG.TIL", "raw 255"},
      {"MY\xFF" "FILE.TIL", "utf-8 blank"},
      {"DUP.TIL", "capitals"},  // two names for one: the one spelt as asked
      {"Dup.TIL", "capitals"},  // else the first in byte order
      {"dup.til", "small"},
      {"NONE.TIL", "(not found)"},
  };
  for (const auto& r : reads) EXPECT_EQ(read_via(r.asked), r.reads) << r.asked;

  // Writing, creating, renaming and removing keep the name that is on disk.
  EXPECT_EQ(write_all("MIXED.TIL", "MIXED", false), 5);
  EXPECT_EQ(write_all("CLASSIC.TIL", "CLASSIC", true), 7);
  EXPECT_EQ(write_all("MY\xFF" "FILE.TIL", "UTF-8", false), 5);
  EXPECT_EQ(write_all("PL3\xFF" "BPG.TIL", "RAW", false), 3);
  EXPECT_EQ(folder.read("Mixed.Til"), "MIXED up");  // in place: the old length stays
  EXPECT_EQ(folder.read("classic.til"), "CLASSIC");
  EXPECT_EQ(folder.read("MY\u00A0FILE.TIL"), "UTF-8 blank");
  EXPECT_EQ(folder.read("PL3\xFF" "BPG.TIL"), "RAW 255");
  EXPECT_EQ(write_all("NEW FILE.TIL", "new", true), 3);  // what the program stores as 255 ...
  EXPECT_EQ(write_all("B\xFF" "C.TIL", "new", true), 3);
  EXPECT_TRUE(folder.exists("B\u00A0C.TIL"));  // ... is valid UTF-8 on disk
  EXPECT_EQ(rename("CLASSIC.TIL", "dup.TIL"), -1) << "the name is taken, in another case";
  EXPECT_EQ(rename("PL3\xFF" "BPG.TIL", "FIXED\xFF.TIL"), 0);
  EXPECT_EQ(remove("mixed.til"), 0);
  EXPECT_EQ(folder.listing(),
            "B\u00A0C.TIL DUP.TIL FIXED\u00A0.TIL MY\u00A0FILE.TIL NEW FILE.TIL classic.til dup.til");
}

TEST_F(Dos, AFileBehindASymbolicLinkIsWrittenAndTheLinkKept) {
  ::mkdir("sets", 0700);
  folder.write("sets/REAL.TIL", "old contents");
  ASSERT_EQ(::symlink("sets/REAL.TIL", "LINK.TIL"), 0);
  EXPECT_EQ(write_all("LINK.TIL", "new", false), 3);
  EXPECT_EQ(folder.read("sets/REAL.TIL"), "new contents");
  EXPECT_EQ(write_all("LINK.TIL", "created", true), 7);
  EXPECT_EQ(folder.read("sets/REAL.TIL"), "created");
  struct stat st {};
  ASSERT_EQ(::lstat("LINK.TIL", &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(folder.listing(), "LINK.TIL sets");
  EXPECT_EQ(::system("test -z \"$(ls -A sets | grep -v '^REAL.TIL$')\""), 0) << "a shadow was left beside the target";
}

// Where no shadow can be made or filled, the file is written in place, as
// DOS did: an open keeps the old length, a create ends at what was written.
TEST_F(Dos, WithoutRoomOrRightsForAShadowTheFileIsWrittenInPlace) {
  const struct {
    const char* name;
    Op op;
    int errno_value;
    bool create;
    const char* result;  // nullptr: the call fails, the file as it was
  } cases[] = {
      {"no right to create in the folder", Op::make_shadow, EACCES, false, "NEW old tail"},
      {"not permitted", Op::make_shadow, EPERM, false, "NEW old tail"},
      {"disk full at the create", Op::make_shadow, ENOSPC, false, "NEW old tail"},
      {"quota", Op::make_shadow, EDQUOT, false, "NEW old tail"},
      {"disk full while copying", Op::fill_shadow, ENOSPC, false, "NEW old tail"},
      {"create, no right to create", Op::make_shadow, EACCES, true, "NEW"},
      {"create, disk full", Op::make_shadow, ENOSPC, true, "NEW"},
      {"create, no room for the new contents", Op::fill_shadow, ENOSPC, true, "NEW"},
      {"a device fault is no reason", Op::make_shadow, EIO, false, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    folder.write("A.TIL", "old old tail");
    inject_failure(c.op, c.errno_value);
    EXPECT_EQ(write_all("A.TIL", "NEW", c.create), c.result ? 3 : -1);
    EXPECT_EQ(folder.read("A.TIL"), c.result ? c.result : "old old tail");
    EXPECT_EQ(folder.listing(), "A.TIL");
    clear_failures();
  }
  // A new file needs its create: that failure is the create's.
  inject_failure(Op::make_shadow, EACCES);
  EXPECT_EQ(creat("B.TIL", kPermRead | kPermWrite), -1);
  EXPECT_EQ(errno, EACCES);
  EXPECT_EQ(folder.listing(), "A.TIL");
}

TEST_F(Dos, AnotherUsersFileOrOneWithMoreNamesIsWrittenInPlace) {
  folder.write("A.TIL", "old old");
  ASSERT_EQ(::link("A.TIL", "SAME.TIL"), 0);
  EXPECT_EQ(write_all("A.TIL", "new", false), 3);
  EXPECT_EQ(folder.read("SAME.TIL"), "new old") << "the other name sees the new bytes";
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file away needs root";
  folder.write("B.TIL", "old old");
  ASSERT_EQ(::chown("B.TIL", 65534, 65534), 0);
  EXPECT_EQ(write_all("B.TIL", "new", false), 3);
  struct stat st {};
  ASSERT_EQ(::stat("B.TIL", &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(folder.read("B.TIL"), "new old");
}

TEST_F(Dos, TheCopyOfASparseFileKeepsItsHoles) {
  constexpr off_t kSize = off_t{1} << 20;  // the largest file copied
  {
    const int fd = ::open("BIG.TIL", O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, "data", 4, 0), 4);
    ASSERT_EQ(::pwrite(fd, "tail", 4, kSize - 4), 4);
    ::close(fd);
  }
  struct stat before {};
  ASSERT_EQ(::stat("BIG.TIL", &before), 0);
  if (before.st_blocks * 512 > kSize / 4) GTEST_SKIP() << "this file system keeps no holes";
  EXPECT_EQ(write_all("BIG.TIL", "DA", false), 2);
  struct stat after {};
  ASSERT_EQ(::stat("BIG.TIL", &after), 0);
  EXPECT_EQ(after.st_size, kSize);
  EXPECT_LT(after.st_blocks * 512, kSize / 4) << "the holes were written out";
  const int fd = ::open("BIG.TIL", O_RDONLY);
  std::string head(4, '\0');
  std::string tail(4, '\0');
  ASSERT_EQ(::pread(fd, head.data(), 4, 0), 4);
  ASSERT_EQ(::pread(fd, tail.data(), 4, kSize - 4), 4);
  ::close(fd);
  EXPECT_EQ(head, "DAta");
  EXPECT_EQ(tail, "tail");
}

// Whether the folder's file system can make a file share another's blocks.
bool can_clone() {
#ifdef FICLONE
  const int from = ::open("CLONE.A", O_CREAT | O_RDWR, 0644);
  const int to = ::open("CLONE.B", O_CREAT | O_RDWR, 0644);
  const bool yes = from >= 0 && to >= 0 && ::write(from, "x", 1) == 1 && ::ioctl(to, FICLONE, from) == 0;
  ::close(from);
  ::close(to);
  ::unlink("CLONE.A");
  ::unlink("CLONE.B");
  return yes;
#else
  return false;
#endif
}

TEST_F(Dos, AFileFarLargerThanAnyWriteIsNotCopiedForIt) {
  // 4 MiB of data, no holes: a copy would cost as much room and time.
  std::string big(std::size_t{4} << 20, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + i % 26);
  folder.write("BIG.TIL", big);
  struct stat before {};
  ASSERT_EQ(::stat("BIG.TIL", &before), 0);
  EXPECT_EQ(write_all("BIG.TIL", "NEW", false), 3);
  struct stat after {};
  ASSERT_EQ(::stat("BIG.TIL", &after), 0);
  EXPECT_EQ(folder.read("BIG.TIL"), "NEW" + big.substr(3));
  EXPECT_EQ(folder.listing(), "BIG.TIL");
  // Where the file system shares blocks, the shadow shares the old file's;
  // elsewhere the file itself is written.
  if (!can_clone()) {
    EXPECT_EQ(after.st_ino, before.st_ino) << "the file was copied into a shadow";
  }
  // A small file still gets its shadow, so that a write that fails leaves it
  // as it was.
  folder.write("SMALL.TIL", big.substr(0, 1000));
  ASSERT_EQ(::stat("SMALL.TIL", &before), 0);
  EXPECT_EQ(write_all("SMALL.TIL", "NEW", false), 3);
  ASSERT_EQ(::stat("SMALL.TIL", &after), 0);
  EXPECT_NE(after.st_ino, before.st_ino) << "a small file lost its shadow";
}

// A writer killed at any moment leaves the old file or the new one, and the
// next start removes its shadow; a live writer's shadow is left alone.
TEST(DosKilled, TheFileIsOldOrNewAndTheNextStartCleansUp) {
  const struct {
    KillPoint point;
    const char* file;
  } cases[] = {
      {KillPoint::shadow_made, "old contents"},
      {KillPoint::mid_write, "old contents"},
      {KillPoint::before_commit, "old contents"},
      {KillPoint::none, "NEW contents"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.point));
    GameFolder folder;
    folder.write("A.TIL", "old contents");
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      Emulator e;
      kill_at(c.point);
      const int h = open("A.TIL", kWriteOnly | kBinary);
      write(h, "NEW", 3);
      ::_exit(close(h) == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_EQ(c.point == KillPoint::none ? WIFEXITED(status) : WIFSIGNALED(status), true) << status;
    EXPECT_EQ(folder.read("A.TIL"), c.file);
    Emulator next;  // the next start
    EXPECT_EQ(folder.listing(), "A.TIL");
  }
  // Written through a symbolic link to a file outside the folder: the shadow
  // beside the target goes too, and only the target's own.
  {
    GameFolder outside;
    outside.write("REAL.TIL", "old contents");
    outside.write(".OTHER.TIL.fw-abc123", "another file's");
    const std::string target = outside.path() + "/REAL.TIL";
    GameFolder folder;
    ASSERT_EQ(::symlink(target.c_str(), "A.TIL"), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      Emulator e;
      kill_at(KillPoint::mid_write);
      const int h = open("A.TIL", kWriteOnly | kBinary);
      write(h, "NEW", 3);
      ::_exit(1);
    }
    ASSERT_EQ(::waitpid(pid, nullptr, 0), pid);
    const auto beside_target = [&] {
      std::string names;
      for (const auto& entry : std::filesystem::directory_iterator(outside.path()))
        names += entry.path().filename().string() + " ";
      return names;
    };
    ASSERT_NE(beside_target().find(".REAL.TIL.fw-"), std::string::npos) << "the writer left no shadow";
    { Emulator next; }
    EXPECT_EQ(beside_target().find(".REAL.TIL.fw-"), std::string::npos) << beside_target();
    EXPECT_NE(beside_target().find(".OTHER.TIL.fw-abc123"), std::string::npos);
    EXPECT_EQ(folder.read("A.TIL"), "old contents");
  }
  // A shadow whose writer lives (its lock held) stays; a look-alike that is
  // no shadow is never touched.
  GameFolder folder;
  folder.write(".A.TIL.fw-abc123", "in use");
  folder.write(".A.TIL.fw-abc12", "not a shadow");
  folder.write("notes.fw-abc123", "not a shadow");
  const int fd = ::open(".A.TIL.fw-abc123", O_RDONLY);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    Emulator other;  // another process starting in the same folder
    ::_exit(0);
  }
  ASSERT_EQ(::waitpid(pid, nullptr, 0), pid);
  EXPECT_EQ(folder.listing(), ".A.TIL.fw-abc12 .A.TIL.fw-abc123 notes.fw-abc123");
  ::close(fd);
  { Emulator after; }
  EXPECT_EQ(folder.listing(), ".A.TIL.fw-abc12 notes.fw-abc123");
}

TEST(DosShadowNames, OnlyTheShadowPattern) {
  EXPECT_TRUE(is_shadow_name(".CLASSIC.TIL.fw-Ab12Cd"));
  EXPECT_TRUE(is_shadow_name(".x.fw-000000"));
  for (const char* name : {"CLASSIC.TIL.fw-Ab12Cd", ".CLASSIC.TIL.fw-Ab12C", ".CLASSIC.TIL.fw-Ab12C!", ".fw-Ab12Cd",
                           ".CLASSIC.TIL.XXXXXX", ".bashrc"}) {
    EXPECT_FALSE(is_shadow_name(name)) << name;
  }
}

}  // namespace
}  // namespace fw::pc::dos
