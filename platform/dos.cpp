// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/dos.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/fs.h>
#endif

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <map>
#include <string_view>
#include <tuple>

#include "platform/cp437.h"
#include "platform/machine.h"

namespace fw::pc::dos {

int _fmode = 0x4000;  // text, until the program asks for binary

namespace {
KillPoint g_kill_point = KillPoint::none;

void maybe_killed(KillPoint here) {
  if (g_kill_point == here) ::kill(::getpid(), SIGKILL);
}
}  // namespace

struct Files::Impl {
  struct Handle {
    int fd = -1;
    bool writing = false;
    std::string target;  // the file that is written (a link's target)
    std::string temp;    // the shadow, while writing through one
    bool in_place = false;
    bool emptying = false;  // a create written in place: cut to what was written
    off_t written_end = 0;
    bool write_failed = false;
    bool close_failed = false;  // kept for a repeated close
    bool unstored = false;      // in its place, not yet in the host's storage
  };
  struct Injection {
    Op op;
    int errno_value;
    int times;
    int skip;
  };

  std::map<int, Handle> handles;
  HardErrorHandler handler = nullptr;
  std::vector<Injection> injections;
  std::vector<std::pair<std::string, int32_t>> found;  // the last search
  std::map<std::string, int> locks;                    // a name's lock: the opening that holds it

  ~Impl() {
    for (auto& [h, file] : handles) discard(file);
    for (auto& [name, fd] : locks) ::close(fd);
  }

  static void discard(Handle& file) {
    if (file.fd >= 0) ::close(file.fd);
    file.fd = -1;
    if (!file.temp.empty()) ::unlink(file.temp.c_str());
    file.temp.clear();
  }

  // The program keeps one file open at a time: a write whose close failed
  // and was given up is thrown away by the next call on a file or the folder.
  void drop_abandoned() {
    for (auto it = handles.begin(); it != handles.end();) {
      if (it->second.close_failed) {
        discard(it->second);
        it = handles.erase(it);
      } else {
        ++it;
      }
    }
  }

  int new_handle(Handle file) {
    int h = 5;  // 0-4 are the standard devices
    while (handles.count(h) != 0) ++h;
    handles.emplace(h, std::move(file));
    return h;
  }

  Handle* find(int h) {
    auto it = handles.find(h);
    return it == handles.end() ? nullptr : &it->second;
  }

  // The operation's injected failure, if one is due.
  bool injected(Op op, int& errno_value) {
    for (auto it = injections.begin(); it != injections.end(); ++it) {
      if (it->op != op) continue;
      if (it->skip > 0) {
        --it->skip;
        return false;
      }
      errno_value = it->errno_value;
      if (it->times > 0 && --it->times == 0) injections.erase(it);
      return true;
    }
    return false;
  }

  // A failed call: device-level errors go through the critical-error hook
  // first, as DOS does it; otherwise_code, when given, is the code of any
  // other error.
  int fail(int errno_value, int otherwise_code = -1) {
    int code = otherwise_code;
    switch (errno_value) {
      case EROFS:
        code = kErrWriteProtect;
        break;
      case ENOMEDIUM:
      case ENXIO:
      case ENODEV:
        code = kErrNotReady;
        break;
      case EIO:
        code = kErrGeneralFailure;
        break;
      default:
        break;
    }
    if (code >= 0 && handler != nullptr) handler(code, 0, 0, 0);
    errno = errno_value;
    return -1;
  }
};

namespace {

Files::Impl& state() { return machine().files().impl(); }

// A change to the folder that is made reaches the host's storage too.
int stored(Files::Impl& s) {
  const int e = machine().host().store_files();
  return e == 0 ? 0 : s.fail(e);
}

// Where a folder has no hard links (FAT, a browser's file system) the
// renaming is done by rename(), the new name having been found free.
bool no_hard_links(int e) { return e == EPERM || e == EMLINK || e == ENOSYS || e == EOPNOTSUPP; }

// A plain name in the current directory; anything that could lead elsewhere
// is not found.
bool plain_name(const char* name) { return name != nullptr && name[0] != '\0' && std::strchr(name, '/') == nullptr; }

// ---- names on disk ---------------------------------------------------------

std::string upper(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// A program name as it is stored: UTF-8, the blank 255 as a no-break space.
std::string disk_form(std::string_view name) {
  std::string out;
  for (const char c : name) {
    const auto b = static_cast<uint8_t>(c);
    if (b < 0x80) {
      out += c;
    } else if (b == 255) {
      out += "\u00A0";
    } else {
      out += cp437_to_utf8(b);
    }
  }
  return out;
}

// A name on disk as the program knows it.  A name that is no UTF-8 of code
// page 437 characters (an earlier version's raw 255, a foreign name) is
// taken byte for byte.
std::string program_form(std::string_view disk) {
  std::string out;
  size_t i = 0;
  while (i < disk.size()) {
    const int32_t cp = utf8_next_code_point(disk, i);
    const int code = cp < 0 ? -1 : cp < 0x80 ? cp : cp437_from_unicode(static_cast<char32_t>(cp));
    if (code < 0) return std::string(disk);
    out += static_cast<char>(static_cast<uint8_t>(code));
  }
  return out;
}

bool entry_exists(const std::string& disk) {
  struct stat st {};
  return ::lstat(disk.c_str(), &st) == 0;
}

// The name on disk that a program name stands for: spelt as asked, else one
// that differs only in case or was written raw; empty when there is none.
std::string existing_entry(const char* name) {
  const std::string exact = disk_form(name);
  if (entry_exists(exact)) return exact;
  const std::string key = upper(name);
  std::string best;
  DIR* dir = ::opendir(".");
  if (dir == nullptr) return {};
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view disk = entry->d_name;
    if (upper(program_form(disk)) != key) continue;
    if (best.empty() || disk < best) best = disk;
  }
  ::closedir(dir);
  return best;
}

// The name to act on: the one on disk, or the one to create.
std::string on_disk(const char* name) {
  std::string found = existing_entry(name);
  return found.empty() ? disk_form(name) : found;
}

bool glob(std::string_view pat, std::string_view s) {
  if (pat.empty()) return s.empty();
  if (pat[0] == '*') return glob(pat.substr(1), s) || (!s.empty() && glob(pat, s.substr(1)));
  if (s.empty()) return pat[0] == '?' && glob(pat.substr(1), s);
  if (pat[0] == '?' || pat[0] == s[0]) return glob(pat.substr(1), s.substr(1));
  return false;
}

// DOS matches the name and the extension separately.
bool matches(std::string_view pattern, std::string_view name) {
  auto split = [](std::string_view v) {
    size_t dot = v.find('.');
    if (dot == std::string_view::npos) return std::pair{v, std::string_view{}};
    return std::pair{v.substr(0, dot), v.substr(dot + 1)};
  };
  auto [pb, pe] = split(pattern);
  auto [nb, ne] = split(name);
  return glob(pb, nb) && glob(pe, ne);
}

// Why a call on these names must fail before it touches anything: the
// failure the test seam has due for op, or names that lead out of the
// folder; 0 when the call may go on.
int refusal(Files::Impl& s, Op op, std::initializer_list<const char*> names) {
  int e = 0;
  if (s.injected(op, e)) return e;
  for (const char* name : names)
    if (!plain_name(name)) return ENOENT;
  return 0;
}

// The same for a call on names or the folder, which may go on once the write
// given up at its close is thrown away.
int refusal_or_tidy(Files::Impl& s, Op op, std::initializer_list<const char*> names) {
  if (int e = refusal(s, op, names)) return e;
  s.drop_abandoned();
  return 0;
}

// Why name is no regular file to act on (a directory, a device, a missing
// file when one is needed); 0 when it is one, or is absent and need not be.
int not_regular(const std::string& name, bool must_exist, struct stat* st_out = nullptr) {
  struct stat st {};
  if (::stat(name.c_str(), &st) != 0) return must_exist || errno != ENOENT ? errno : 0;
  if (!S_ISREG(st.st_mode)) return EACCES;
  if (st_out != nullptr) *st_out = st;
  return 0;
}

// ---- writing ---------------------------------------------------------------

// The file that writing name changes: the end of its symbolic links (one
// step of a link whose target is missing, so a create makes the target).
std::string written_file(const std::string& name) {
  struct stat st {};
  if (::lstat(name.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return name;
  if (char* real = ::realpath(name.c_str(), nullptr)) {
    std::string path = real;
    std::free(real);
    return path;
  }
  std::array<char, PATH_MAX> link{};
  const ssize_t n = ::readlink(name.c_str(), link.data(), link.size() - 1);
  return n > 0 ? std::string(link.data(), static_cast<size_t>(n)) : name;
}

// A shadow beside the target, locked while this process lives so that the
// next start can tell it from one whose writer is gone.
int make_shadow(const std::string& target, std::string& shadow) {
  const size_t slash = target.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  std::string tmpl = dir + "." + base + ".fw-XXXXXX";
  const int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
  if (fd < 0) return -1;
  ::flock(fd, LOCK_EX | LOCK_NB);
  shadow = tmpl;
  return fd;
}

// Failures that a write in place, into blocks the file already has, avoids.
bool no_room_or_rights(int e) { return e == EACCES || e == EPERM || e == ENOSPC || e == EDQUOT; }

mode_t creation_mode(bool writable) {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return (writable ? 0666 : 0444) & ~mask;
}

bool copy_range(int from, int to, off_t begin, off_t end) {
  // On the stack, whose pages stay the game's once touched: a few pages.
  std::array<char, 8192> buf;
  while (begin < end) {
    const auto want = static_cast<size_t>(std::min<off_t>(end - begin, static_cast<off_t>(buf.size())));
    const ssize_t n = ::pread(from, buf.data(), want, begin);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;  // the file shrank under us
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::pwrite(to, buf.data() + done, static_cast<size_t>(n - done), begin + done);
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) return false;
      done += w;
    }
    begin += n;
  }
  return true;
}

// The old file's bytes into the shadow; holes stay holes, so a sparse file
// costs no more than its data.
bool copy_keeping_holes(int from, int to, off_t size) {
#ifndef SEEK_DATA
  // A system that cannot search for holes (a browser's) copies every byte.
  return copy_range(from, to, 0, size) && ::ftruncate(to, size) == 0;
#else
  off_t pos = 0;
  while (pos < size) {
    const off_t data = ::lseek(from, pos, SEEK_DATA);
    if (data < 0) {
      if (errno == ENXIO) break;  // only a hole is left
      if (errno != EINVAL && errno != EOPNOTSUPP) return false;
      if (!copy_range(from, to, pos, size)) return false;  // no hole search here
      break;
    }
    off_t hole = ::lseek(from, data, SEEK_HOLE);
    if (hole < 0) hole = size;
    if (!copy_range(from, to, data, std::min(hole, size))) return false;
    pos = hole;
  }
  return ::ftruncate(to, size) == 0;
#endif
}

// The most the shadow of a file opened for writing is filled with by
// copying.  The program writes a few hundred bytes at the start of a file;
// a larger file would cost seconds and as much free room for each write, all
// for bytes the write leaves alone, so it is written in place.
constexpr off_t kLargestCopy = off_t{1} << 20;

// The old bytes into the shadow: shared with the old file where the file
// system can (nothing is copied), else copied up to kLargestCopy; false
// with EFBIG beyond that.
bool fill_shadow(int from, int to, off_t size) {
#ifdef FICLONE
  if (::ioctl(to, FICLONE, from) == 0) return true;
#endif
  if (size > kLargestCopy) {
    errno = EFBIG;
    return false;
  }
  return copy_keeping_holes(from, to, size);
}

// Room on the disk for size bytes, the file's size kept.
int reserve_room(int fd, off_t size) {
#ifdef __EMSCRIPTEN__
  // A browser's file system has no blocks to reserve.
  (void)fd;
  (void)size;
  errno = EOPNOTSUPP;
  return -1;
#else
  return ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, size);
#endif
}

int start_in_place(Files::Impl& s, Files::Impl::Handle file) {
  file.fd = ::open(file.target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (file.fd < 0) return s.fail(errno);
  file.in_place = true;
  return s.new_handle(std::move(file));
}

// old: the file that is there (nullptr for none); emptying: a create.
int start_writing(Files::Impl& s, const std::string& name, const struct stat* old, bool emptying) {
  Files::Impl::Handle file;
  file.writing = true;
  file.target = written_file(name);
  file.emptying = emptying;
  // Replacing another user's file would make it ours, and replacing one
  // with more names would part it from them.
  if (old != nullptr && (old->st_uid != ::geteuid() || old->st_nlink > 1)) return start_in_place(s, file);

  int e = 0;
  file.fd = s.injected(Op::make_shadow, e) ? -1 : make_shadow(file.target, file.temp);
  if (file.fd < 0) {
    if (e == 0) e = errno;
    if (old != nullptr && no_room_or_rights(e)) return start_in_place(s, file);
    return s.fail(e);
  }
  if (old != nullptr && !emptying) {
    // In place: the shadow starts as a copy, so bytes beyond those written
    // keep their values.
    const int src = ::open(file.target.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    const bool copied = src >= 0 && !s.injected(Op::fill_shadow, e) &&
                        fill_shadow(src, file.fd, old->st_size) &&
                        ::fchmod(file.fd, old->st_mode & 07777) == 0;
    if (e == 0) e = errno;
    if (src >= 0) ::close(src);
    if (!copied) {
      Files::Impl::discard(file);
      if (no_room_or_rights(e) || e == EFBIG) return start_in_place(s, file);
      return s.fail(e);
    }
  } else if (old != nullptr) {
    // A create over a file: room for as much as the old one held, or the
    // write goes into the old file's own blocks.
    if (s.injected(Op::fill_shadow, e) ||
        (reserve_room(file.fd, old->st_size) != 0 && (e = errno) != EOPNOTSUPP)) {
      Files::Impl::discard(file);
      if (no_room_or_rights(e)) return start_in_place(s, file);
      return s.fail(e);
    }
  }
  maybe_killed(KillPoint::shadow_made);
  return s.new_handle(std::move(file));
}

// Removes the shadows in folder dir ("" for the current one) whose writer is
// gone (its lock with it): those of the file base, or all when base is empty.
void sweep_shadows_in(const std::string& dir, const std::string& base) {
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return;
  const std::string own = "." + base + ".fw-";
  while (const dirent* entry = ::readdir(d)) {
    const std::string_view name = entry->d_name;
    if (!is_shadow_name(name)) continue;
    if (!base.empty() && (!name.starts_with(own) || name.size() != own.size() + 6)) continue;
    const std::string path = dir + entry->d_name;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) continue;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      ::unlink(path.c_str());
    }
    ::close(fd);
  }
  ::closedir(d);
}

// The folder's own shadows, and those beside the targets of its symbolic
// links, which a write through a link leaves in the target's folder.
void sweep_shadows() {
  sweep_shadows_in("", "");
  DIR* dir = ::opendir(".");
  if (dir == nullptr) return;
  std::vector<std::string> targets;
  while (const dirent* entry = ::readdir(dir)) {
    struct stat st {};
    if (::lstat(entry->d_name, &st) != 0 || !S_ISLNK(st.st_mode)) continue;
    const std::string target = written_file(entry->d_name);
    const size_t slash = target.rfind('/');
    if (slash != std::string::npos) targets.push_back(target);
  }
  ::closedir(dir);
  for (const std::string& target : targets) {
    const size_t slash = target.rfind('/');
    sweep_shadows_in(target.substr(0, slash + 1), target.substr(slash + 1));
  }
}

bool dos_name_char(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c >= 128) return true;
  return std::strchr("!#$%&'()-@^_`{}~", c) != nullptr && c != '\0';
}

}  // namespace

bool is_8_3(std::string_view name) {
  size_t dot = name.find('.');
  std::string_view base = name.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
  if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
  if (dot != std::string_view::npos && ext.empty()) return false;
  for (char c : base)
    if (!dos_name_char(static_cast<unsigned char>(c))) return false;
  for (char c : ext)
    if (!dos_name_char(static_cast<unsigned char>(c))) return false;
  return true;
}

bool is_shadow_name(std::string_view name) {
  constexpr std::string_view kMark = ".fw-";
  constexpr size_t kRandom = 6;
  if (name.size() < 2 + kMark.size() + kRandom || name[0] != '.') return false;
  if (name.substr(name.size() - kRandom - kMark.size(), kMark.size()) != kMark) return false;
  const std::string_view random = name.substr(name.size() - kRandom);
  return std::all_of(random.begin(), random.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
  });
}

Files::Files() : impl_(std::make_unique<Impl>()) { sweep_shadows(); }
Files::~Files() = default;

int open(const char* name, int access) {
  auto& s = state();
  if (int e = refusal_or_tidy(s, Op::open, {name})) return s.fail(e);
  const std::string disk = on_disk(name);
  switch (access & 7) {
    case kReadOnly: {
      Files::Impl::Handle file;
      file.fd = ::open(disk.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
      if (file.fd < 0) return s.fail(errno);
      return s.new_handle(std::move(file));
    }
    case kWriteOnly: {
      // Opening for writing neither creates nor truncates.
      struct stat st {};
      if (int e = not_regular(disk, true, &st)) return s.fail(e);
      if (::access(disk.c_str(), W_OK) != 0) return s.fail(errno);
      return start_writing(s, disk, &st, false);
    }
    default:
      return s.fail(EINVAL);
  }
}

int creat(const char* name, int permission) {
  auto& s = state();
  if (int e = refusal_or_tidy(s, Op::creat, {name})) return s.fail(e);
  const std::string disk = on_disk(name);
  // A read-only file or a directory cannot be created over.
  struct stat st {};
  if (int e = not_regular(disk, false, &st)) return s.fail(e);
  const bool exists = st.st_mode != 0;  // filled in only for a file that is there
  if (exists && ::access(disk.c_str(), W_OK) != 0) return s.fail(errno);
  int h = start_writing(s, disk, exists ? &st : nullptr, true);
  if (h < 0) return h;
  Files::Impl::Handle* file = s.find(h);
  if (!file->in_place) ::fchmod(file->fd, creation_mode((permission & kPermWrite) != 0));
  return h;
}

int read(int handle, void* buf, unsigned len) {
  auto& s = state();
  auto* file = s.find(handle);
  if (file == nullptr || file->fd < 0 || file->writing) return s.fail(EBADF);
  auto* out = static_cast<char*>(buf);
  int e = 0;
  const unsigned limit = s.injected(Op::read, e) ? len / 2 : len;
  unsigned done = 0;
  while (done < limit) {
    ssize_t n = ::read(file->fd, out + done, limit - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      e = errno;
      break;
    }
    if (n == 0) break;
    done += static_cast<unsigned>(n);
  }
  if (e != 0) {
    // A read that is tried again reads the same bytes, not those after
    // what this one got before it failed.
    if (done > 0) ::lseek(file->fd, -static_cast<off_t>(done), SEEK_CUR);
    return s.fail(e);
  }
  return static_cast<int>(done);
}

int write(int handle, const void* buf, unsigned len) {
  auto& s = state();
  auto* file = s.find(handle);
  if (file == nullptr || file->fd < 0 || !file->writing) return s.fail(EBADF);
  off_t start = ::lseek(file->fd, 0, SEEK_CUR);
  const auto* in = static_cast<const char*>(buf);
  int e = 0;
  const bool killed = g_kill_point == KillPoint::mid_write;
  unsigned limit = s.injected(Op::write, e) || killed ? len / 2 : len;
  unsigned done = 0;
  while (done < limit) {
    ssize_t n = ::write(file->fd, in + done, limit - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      e = errno;
      break;
    }
    done += static_cast<unsigned>(n);
  }
  maybe_killed(KillPoint::mid_write);
  if (e != 0) {
    // What a failed write left is written again by the next try.
    ::lseek(file->fd, start, SEEK_SET);
    file->write_failed = true;
    return s.fail(e);
  }
  file->write_failed = false;
  file->written_end = std::max(file->written_end, start + static_cast<off_t>(done));
  return static_cast<int>(done);
}

int close(int handle) {
  auto& s = state();
  auto* file = s.find(handle);
  if (int e = refusal(s, Op::close, {})) {
    if (file != nullptr) file->close_failed = true;
    return s.fail(e);
  }
  if (file == nullptr) return s.fail(EBADF);
  if (file->unstored) {
    if (int e = stored(s)) return e;
    s.handles.erase(handle);
    return 0;
  }
  if (file->writing && !file->write_failed) {
    const auto failed = [&](int e) {
      file->close_failed = true;  // the handle stays, so that closing again tries again
      return s.fail(e);
    };
    // The new bytes count only once they are on the disk.
    if (file->fd >= 0) {
      if (file->in_place && file->emptying && ::ftruncate(file->fd, file->written_end) != 0) return failed(errno);
      if (::fsync(file->fd) != 0 && errno != EINVAL) return failed(errno);
      maybe_killed(KillPoint::before_commit);
      int fd = file->fd;
      file->fd = -1;
      if (::close(fd) != 0 && errno != EINTR) {
        int e = errno;
        Files::Impl::discard(*file);
        s.handles.erase(handle);
        return s.fail(e);
      }
    }
    if (!file->in_place) {
      if (::rename(file->temp.c_str(), file->target.c_str()) != 0) return failed(errno);
      file->temp.clear();
    }
    // Closing again only tries the storing again.
    if (int e = stored(s)) {
      file->unstored = file->close_failed = true;
      return e;
    }
  }
  Files::Impl::discard(*file);
  s.handles.erase(handle);
  return 0;
}

int remove(const char* name) {
  auto& s = state();
  if (int e = refusal_or_tidy(s, Op::remove, {name})) return s.fail(e);
  const std::string disk = on_disk(name);
  if (int e = not_regular(disk, true)) return s.fail(e);
  if (::unlink(disk.c_str()) != 0) return s.fail(errno);
  return stored(s);
}

int rename(const char* oldname, const char* newname) {
  auto& s = state();
  if (int e = refusal_or_tidy(s, Op::rename, {oldname, newname})) return s.fail(e);
  const std::string from = on_disk(oldname);
  if (int e = not_regular(from, true)) return s.fail(e);
  // DOS never renames over a file that is there, in whatever case.
  if (!existing_entry(newname).empty()) return s.fail(EACCES);
  const std::string to = disk_form(newname);
  // A hard link first: it fails where the name has been taken meanwhile.
  int e = 0;
  if (!s.injected(Op::link, e) && ::link(from.c_str(), to.c_str()) != 0) e = errno;
  if (e != 0) {
    if (!no_hard_links(e)) return s.fail(e == EEXIST ? EACCES : e);
    if (::rename(from.c_str(), to.c_str()) != 0) return s.fail(errno);
    return stored(s);
  }
  if (::unlink(from.c_str()) != 0) {
    e = errno;
    ::unlink(to.c_str());
    return s.fail(e);
  }
  return stored(s);
}

int replace(const char* oldname, const char* newname) {
  auto& s = state();
  if (int e = refusal_or_tidy(s, Op::rename, {oldname, newname})) return s.fail(e);
  const std::string from = on_disk(oldname);
  const std::string to = on_disk(newname);
  if (int e = not_regular(from, true)) return s.fail(e);
  if (int e = not_regular(to, false)) return s.fail(e);
  if (::rename(from.c_str(), to.c_str()) != 0) return s.fail(errno);
  return stored(s);
}

int writable(const char* name) {
  auto& s = state();
  int e = 0;
  if (s.injected(Op::writable, e)) return e;
  if (!plain_name(name)) return ENOENT;
  const std::string disk = existing_entry(name);
  if (disk.empty()) return ENOENT;
  if (int refused = not_regular(disk, true)) return refused;
  return ::access(disk.c_str(), W_OK) == 0 ? 0 : errno;
}

int lock(const char* name) {
  auto& s = state();
  // No dialog: a file that takes no lock is written without one.
  const auto failed = [](int e) {
    errno = e;
    return -1;
  };
  if (!plain_name(name)) return failed(ENOENT);
  const std::string key = upper(name);
  if (s.locks.count(key) != 0) return 0;
  const std::string file = written_file(on_disk(name));
  for (;;) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return failed(errno);
    int r = 0;
    while ((r = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
    }
    if (r != 0) {
      const int e = errno;
      ::close(fd);
      return failed(e);
    }
    // The holder before may have put a new file in the name's place: the
    // lock on the one it replaced guards nothing.
    struct stat held {};
    struct stat named {};
    if (::fstat(fd, &held) == 0 && ::stat(file.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino) {
      s.locks.emplace(key, fd);
      return 0;
    }
    ::close(fd);
  }
}

void unlock(const char* name) {
  auto& s = state();
  const auto it = s.locks.find(upper(name));
  if (it == s.locks.end()) return;
  ::close(it->second);
  s.locks.erase(it);
}

int findfirst(const char* pattern, ffblk* blk, int /*attrib*/) {
  auto& s = state();
  s.found.clear();
  blk->next_index = 0;
  // Only "no such file" means that nothing was found: a folder that cannot
  // be read is not an empty one, and the program hears of it as DOS told of
  // a bad disk.
  const auto failed = [&](int e) { return s.fail(e, e == ENOENT ? -1 : kErrGeneralFailure); };
  if (int e = refusal_or_tidy(s, Op::findfirst, {pattern})) return failed(e);
  DIR* dir = ::opendir(".");
  if (dir == nullptr) return failed(errno);
  const std::string wanted = upper(pattern);
  // Each name once: the entry spelt in capitals where there is one, else the
  // first in byte order, as the other calls choose.
  struct Entry {
    std::string name;  // as the program sees it, in capitals
    bool exact = false;
    std::string disk;
    int32_t size = 0;
  };
  std::vector<Entry> entries;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) break;
    const std::string name = upper(program_form(entry->d_name));
    if (!is_8_3(name) || !matches(wanted, name)) continue;
    struct stat st {};
    if (::stat(entry->d_name, &st) != 0 || !S_ISREG(st.st_mode)) continue;
    const int32_t size = st.st_size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(st.st_size);
    entries.push_back({name, disk_form(name) == entry->d_name, entry->d_name, size});
  }
  if (const int e = errno; e != 0) {
    ::closedir(dir);
    return failed(e);
  }
  ::closedir(dir);
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    return std::tie(a.name, b.exact, a.disk) < std::tie(b.name, a.exact, b.disk);
  });
  for (const Entry& e : entries) {
    if (s.found.empty() || s.found.back().first != e.name) s.found.emplace_back(e.name, e.size);
  }
  return findnext(blk);
}

int findnext(ffblk* blk) {
  auto& s = state();
  if (blk->next_index >= s.found.size()) {
    errno = ENOENT;
    return -1;
  }
  const auto& [name, size] = s.found[blk->next_index++];
  std::snprintf(blk->ff_name, sizeof blk->ff_name, "%s", name.c_str());
  blk->ff_fsize = size;
  return 0;
}

void harderr(HardErrorHandler handler) { state().handler = handler; }

// The failing call always ends as failed once the handler has run, so the
// handler's answer needs no keeping.
void hardretn(int /*retn*/) {}

void inject_failure(Op op, int errno_value, int times, int skip) {
  state().injections.push_back({op, errno_value, times, skip});
}

void clear_failures() { state().injections.clear(); }

void kill_at(KillPoint point) { g_kill_point = point; }

}  // namespace fw::pc::dos
