#include "platform/dos.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <map>
#include <string_view>

#include "platform/machine.h"

namespace fw::pc::dos {

int _fmode = 0x4000;  // text, until the program asks for binary

struct Files::Impl {
  struct Handle {
    int fd = -1;
    bool writing = false;
    std::string target;  // the file that the new one replaces at close
    std::string temp;    // the new file, while writing
    bool write_failed = false;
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

  ~Impl() {
    for (auto& [h, file] : handles) discard(file);
  }

  static void discard(Handle& file) {
    if (file.fd >= 0) ::close(file.fd);
    file.fd = -1;
    if (!file.temp.empty()) ::unlink(file.temp.c_str());
    file.temp.clear();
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
  // first, as DOS does it.
  int fail(int errno_value) {
    int code = -1;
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

// A plain name in the current directory; anything that could lead elsewhere
// is not found.
bool plain_name(const char* name) { return name != nullptr && name[0] != '\0' && std::strchr(name, '/') == nullptr; }

bool dos_name_char(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c >= 128) return true;
  return std::strchr("!#$%&'()-@^_`{}~", c) != nullptr && c != '\0';
}

// NAME.EXT with 1-8 and 0-3 characters that DOS allows in a name.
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

// Why name is no regular file to act on (a directory, a device, a missing
// file when one is needed); 0 when it is one, or is absent and need not be.
int not_regular(const char* name, bool must_exist, struct stat* st_out = nullptr) {
  struct stat st {};
  if (::stat(name, &st) != 0) return must_exist || errno != ENOENT ? errno : 0;
  if (!S_ISREG(st.st_mode)) return EACCES;
  if (st_out != nullptr) *st_out = st;
  return 0;
}

// A new file beside the target, to be put in its place at close.
int make_temp(const char* target, std::string& temp_name) {
  std::string tmpl = std::string(".") + target + ".XXXXXX";
  int fd = ::mkstemp(tmpl.data());
  if (fd < 0) return -1;
  ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  temp_name = tmpl;
  return fd;
}

mode_t creation_mode(bool writable) {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return (writable ? 0666 : 0444) & ~mask;
}

bool copy_all(int from, int to) {
  char buf[8192];
  for (;;) {
    ssize_t n = ::read(from, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    for (ssize_t done = 0; done < n;) {
      ssize_t w = ::write(to, buf + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) return false;
      done += w;
    }
  }
}

int start_writing(Files::Impl& s, const char* name, const struct stat* old) {
  Files::Impl::Handle file;
  file.writing = true;
  file.target = name;
  file.fd = make_temp(name, file.temp);
  if (file.fd < 0) return s.fail(errno);
  if (old != nullptr) {
    // In place: the new file starts as a copy, so bytes beyond those
    // written keep their values.
    int src = ::open(name, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (src < 0 || !copy_all(src, file.fd) || ::fchmod(file.fd, old->st_mode & 07777) != 0 ||
        ::lseek(file.fd, 0, SEEK_SET) != 0) {
      int e = errno;
      if (src >= 0) ::close(src);
      Files::Impl::discard(file);
      return s.fail(e);
    }
    ::close(src);
  }
  return s.new_handle(std::move(file));
}

}  // namespace

Files::Files() : impl_(std::make_unique<Impl>()) {}
Files::~Files() = default;

int open(const char* name, int access) {
  auto& s = state();
  if (int e = refusal(s, Op::open, {name})) return s.fail(e);
  switch (access & 7) {
    case kReadOnly: {
      Files::Impl::Handle file;
      file.fd = ::open(name, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
      if (file.fd < 0) return s.fail(errno);
      return s.new_handle(std::move(file));
    }
    case kWriteOnly: {
      // Opening for writing neither creates nor truncates.
      struct stat st {};
      if (int e = not_regular(name, true, &st)) return s.fail(e);
      if (::access(name, W_OK) != 0) return s.fail(errno);
      return start_writing(s, name, &st);
    }
    default:
      return s.fail(EINVAL);
  }
}

int creat(const char* name, int permission) {
  auto& s = state();
  if (int e = refusal(s, Op::creat, {name})) return s.fail(e);
  // A read-only file or a directory cannot be created over.
  if (int e = not_regular(name, false)) return s.fail(e);
  if (::access(name, F_OK) == 0 && ::access(name, W_OK) != 0) return s.fail(errno);
  int h = start_writing(s, name, nullptr);
  if (h < 0) return h;
  ::fchmod(s.find(h)->fd, creation_mode((permission & kPermWrite) != 0));
  return h;
}

int read(int handle, void* buf, unsigned len) {
  auto& s = state();
  if (int e = refusal(s, Op::read, {})) return s.fail(e);
  auto* file = s.find(handle);
  if (file == nullptr || file->fd < 0 || file->writing) return s.fail(EBADF);
  auto* out = static_cast<char*>(buf);
  unsigned done = 0;
  while (done < len) {
    ssize_t n = ::read(file->fd, out + done, len - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return s.fail(errno);
    if (n == 0) break;
    done += static_cast<unsigned>(n);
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
  unsigned limit = s.injected(Op::write, e) ? len / 2 : len;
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
  if (e != 0) {
    // What a failed write left is written again by the next try.
    ::lseek(file->fd, start, SEEK_SET);
    file->write_failed = true;
    return s.fail(e);
  }
  file->write_failed = false;
  return static_cast<int>(done);
}

int close(int handle) {
  auto& s = state();
  if (int e = refusal(s, Op::close, {})) return s.fail(e);
  auto* file = s.find(handle);
  if (file == nullptr) return s.fail(EBADF);
  if (file->writing && !file->write_failed) {
    // The new file takes the old one's place only once it is on the disk.
    if (file->fd >= 0) {
      if (::fsync(file->fd) != 0 && errno != EINVAL) return s.fail(errno);
      int fd = file->fd;
      file->fd = -1;
      if (::close(fd) != 0 && errno != EINTR) {
        int e = errno;
        Files::Impl::discard(*file);
        s.handles.erase(handle);
        return s.fail(e);
      }
    }
    // On failure the handle stays, so that closing again tries again.
    if (::rename(file->temp.c_str(), file->target.c_str()) != 0) return s.fail(errno);
    file->temp.clear();
  }
  Files::Impl::discard(*file);
  s.handles.erase(handle);
  return 0;
}

int remove(const char* name) {
  auto& s = state();
  if (int e = refusal(s, Op::remove, {name})) return s.fail(e);
  if (int e = not_regular(name, true)) return s.fail(e);
  if (::unlink(name) != 0) return s.fail(errno);
  return 0;
}

int rename(const char* oldname, const char* newname) {
  auto& s = state();
  if (int e = refusal(s, Op::rename, {oldname, newname})) return s.fail(e);
  if (int e = not_regular(oldname, true)) return s.fail(e);
  // DOS never renames over a file that is there.
  if (::link(oldname, newname) != 0) return s.fail(errno == EEXIST ? EACCES : errno);
  if (::unlink(oldname) != 0) {
    int e = errno;
    ::unlink(newname);
    return s.fail(e);
  }
  return 0;
}

int replace(const char* oldname, const char* newname) {
  auto& s = state();
  if (int e = refusal(s, Op::rename, {oldname, newname})) return s.fail(e);
  if (int e = not_regular(oldname, true)) return s.fail(e);
  if (int e = not_regular(newname, false)) return s.fail(e);
  if (::rename(oldname, newname) != 0) return s.fail(errno);
  return 0;
}

int findfirst(const char* pattern, ffblk* blk, int /*attrib*/) {
  auto& s = state();
  s.found.clear();
  blk->next_index = 0;
  if (int e = refusal(s, Op::findfirst, {pattern})) return s.fail(e);
  DIR* dir = ::opendir(".");
  if (dir == nullptr) return s.fail(errno);
  while (const dirent* entry = ::readdir(dir)) {
    std::string_view name = entry->d_name;
    if (!is_8_3(name) || !matches(pattern, name)) continue;
    struct stat st {};
    if (::stat(entry->d_name, &st) != 0 || !S_ISREG(st.st_mode)) continue;
    int32_t size = st.st_size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(st.st_size);
    s.found.emplace_back(std::string(name), size);
  }
  ::closedir(dir);
  std::sort(s.found.begin(), s.found.end());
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

}  // namespace fw::pc::dos
