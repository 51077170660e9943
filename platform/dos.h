// SPDX-License-Identifier: GPL-2.0-or-later
// The DOS file services the program uses, over POSIX.
//
// Handles, return values and the critical-error hook behave as the program
// expects of DOS: a call returns -1 on failure, and a failure at the device
// level (a read-only medium, a missing medium or device, an I/O error) first
// calls the installed critical-error handler, which notes it, and then fails.
//
// Writes never damage a file that is there: a file opened for writing (in
// place) or created is written into a shadow file beside it, which takes the
// old one's place only when the handle is closed after every write went
// through; so the close is where a write succeeds or fails.  A write that
// failed and was not repeated successfully makes the close throw the shadow
// away; the old file stays as it was.  The shadow keeps the old file's holes,
// and the target of a symbolic link is written, the link kept.  Where no
// shadow can be made (no right to create files in the folder, no room), or
// where replacing the file would change what it is (another user's file, a
// file with other hard links), the file is written in place as DOS did; so
// is a file far larger than anything the program writes (over 1 MiB), unless
// the file system lets its shadow share the old blocks instead of copying.
// Shadows left by a writer that was killed are removed when the next machine
// starts, in the folder and beside the targets of its symbolic links.
//
// Each change made to the folder (a close that puts a written file in its
// place, a rename, a remove) is then stored by the host (Host::store_files,
// for a folder kept elsewhere, as a browser keeps it); a failure to store
// fails the call, the change made all the same.  Closing again after such a
// failure tries only the storing again.
//
// Names are plain names in the current directory: a name with a '/' in it
// is refused as "not found".  The program's names are code page 437; on disk
// they are UTF-8 (a blank, 255, is U+00A0).  As on a case-preserving DOS
// disk, a name finds a file whatever the case of its name on disk, and that
// name is kept; names an earlier version wrote in raw code page 437 are found
// too.  Where two names on disk differ only in case, the one spelt as asked
// is taken, else the first in byte order.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace fw::pc::dos {

// Access modes of open(); the program always adds the binary flag.
constexpr int kReadOnly = 1;
constexpr int kWriteOnly = 2;
constexpr int kBinary = 0x8000;
// Permission bits of creat().
constexpr int kPermRead = 0x100;
constexpr int kPermWrite = 0x80;

// Critical-error codes handed to the handler (low byte of its first argument).
constexpr int kErrWriteProtect = 0x00;
constexpr int kErrNotReady = 0x02;
constexpr int kErrGeneralFailure = 0x0C;

// The library's default translation mode, set to kBinary by the program
// before it creates a file.  Files are never translated here: every file the
// program opens is opened in binary mode.
extern int _fmode;

int open(const char* name, int access);
int creat(const char* name, int permission);
// A read that fails leaves the handle where it was.
int read(int handle, void* buf, unsigned len);
int write(int handle, const void* buf, unsigned len);
int close(int handle);
int remove(const char* name);
int rename(const char* oldname, const char* newname);
// Not of DOS: renames oldname to newname in one step, putting it in the
// place of a file newname that is there, so that file goes only when the
// renaming succeeds.  -1 on failure, both files then as they were.
int replace(const char* oldname, const char* newname);
// Not of DOS: 0 when the file name is there and an open for writing would
// be allowed, else the errno it fails with (ENOENT for no such file).  It
// changes nothing and calls no handler.
int writable(const char* name);

// Not of DOS: holds a file for this program alone until unlock(), so that a
// look at it and a write depending on what was seen cannot interleave with
// another program's doing the same.  Another program asking for the lock
// waits until it is given back.  The lock goes with the name: a file that
// took the locked one's place meanwhile (a write put its shadow there) is
// locked in its turn.  -1 when there is no such file or it takes no locks.
int lock(const char* name);
void unlock(const char* name);

// Directory search in the current directory.  A pattern is an 8.3 pattern
// ("*.TIL"); it finds regular files whose names are in the 8.3 form in any
// case, and gives each name once, in capitals, sorted.  0 when a name was
// found, -1 when none (more) or the search failed.  A search that fails for
// another reason than a missing file (a folder that may not be listed)
// calls the critical-error handler first, as a general failure.
struct ffblk {
  char ff_name[13] = {};
  int32_t ff_fsize = 0;
  unsigned next_index = 0;  // where findnext goes on
};
int findfirst(const char* pattern, ffblk* blk, int attrib);
int findnext(ffblk* blk);

// The critical-error hook: handler(errval, ax, bp, si) runs on every
// device-level failure, before the failing call returns -1.
using HardErrorHandler = int (*)(int errval, int ax, int bp, int si);
void harderr(HardErrorHandler handler);
// Called by the handler: the failing call ends as failed (it always does).
void hardretn(int retn);

// ---- test seam -----------------------------------------------------------
// The next operations of a kind fail with errno_value as if the system had
// answered so (a device-level errno goes through the critical-error hook).
// skip: that many operations of the kind succeed first; times: how many fail
// (kUntilCleared: all until clear_failures()).  A failing write first writes
// half of its bytes, as a disk that fills up does; a failing read first
// reads half, as a disk with a bad block does.
// make_shadow and fill_shadow are the two steps of an open for writing or a
// create that prepare the shadow file (its creation, the copy of the old
// bytes into it); close is where the shadow takes the old file's place.
// link is the hard link by which rename makes the new name; writable is the
// look of writable().
enum class Op {
  open,
  creat,
  read,
  write,
  close,
  remove,
  rename,
  findfirst,
  make_shadow,
  fill_shadow,
  link,
  writable
};
constexpr int kUntilCleared = -1;
void inject_failure(Op op, int errno_value, int times = 1, int skip = 0);
void clear_failures();
// For a forked test child: the process is killed (SIGKILL) at this moment
// of its next write to a file.
enum class KillPoint {
  none,
  shadow_made,    // the shadow exists and holds the old bytes
  mid_write,      // half of a write's bytes are in
  before_commit,  // all is written and on the disk, the shadow not yet renamed
};
void kill_at(KillPoint point);

// NAME.EXT with 1-8 and 0-3 characters that DOS allows in a name, in
// capitals.
bool is_8_3(std::string_view name);

// The shadow files' names: "." + the name + ".fw-" + six letters or digits.
bool is_shadow_name(std::string_view name);

// The state of the file services for one machine.
class Files {
 public:
  Files();
  ~Files();
  Files(const Files&) = delete;
  Files& operator=(const Files&) = delete;

  struct Impl;
  Impl& impl() { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace fw::pc::dos
