// SPDX-License-Identifier: GPL-2.0-or-later
#include "frontend/common/game_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string_view>

#include "frontend/common/unique_fd.h"

namespace fw::folder {

const char* const kDataFromExe = FALLWERK_DATA_FROM_EXE;
const char* const kHelpersFromExe = FALLWERK_HELPERS_FROM_EXE;

namespace {

std::string upper(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

// The names in dir; 0 or why it cannot be read.
int names_in(const std::string& dir, std::vector<std::string>* names) {
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return errno;
  while (const dirent* entry = ::readdir(d)) {
    if (entry->d_name[0] != '.') names->emplace_back(entry->d_name);
  }
  ::closedir(d);
  return 0;
}

bool is_dir(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// 0, or the errno of the first step that failed.
int copy_all(int in, int out) {
  std::array<char, 4096> buf;
  for (;;) {
    const ssize_t n = ::read(in, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return ::fsync(out) == 0 ? 0 : errno;
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(out, buf.data() + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return w < 0 ? errno : ENOSPC;
      done += w;
    }
  }
}

// Copies in into dir/name, which must not exist: a nameless file, given its
// name only when all of it is written, so that a copy cut short leaves
// nothing behind.  EOPNOTSUPP where the file system or /proc lacks the means.
int copy_unnamed(int in, int dir, const std::string& name) {
  const UniqueFd out(::openat(dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
  if (out.get() < 0) return EOPNOTSUPP;
  if (const int err = copy_all(in, out.get()); err != 0) return err;
  const std::string self = "/proc/self/fd/" + std::to_string(out.get());
  if (::linkat(AT_FDCWD, self.c_str(), dir, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
  return errno == EEXIST ? EEXIST : EOPNOTSUPP;
}

// The same, written under its name, which is taken away again if the copy fails.
int copy_named(int in, int dir, const std::string& name) {
  const UniqueFd out(::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (out.get() < 0) return errno;
  const int err = copy_all(in, out.get());
  if (err != 0) ::unlinkat(dir, name.c_str(), 0);
  return err;
}

// 0 when dir/name holds a copy of from, or something put there meanwhile.
int copy_new(const std::string& from, int dir, const std::string& name) {
  const UniqueFd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.get() < 0) return errno;
  int err = copy_unnamed(in.get(), dir, name);
  if (err == EOPNOTSUPP) {
    if (::lseek(in.get(), 0, SEEK_SET) != 0) return errno;
    err = copy_named(in.get(), dir, name);
  }
  return err == EEXIST ? 0 : err;
}

std::string without_trailing_slashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// mkdir -p, new folders private to the player as XDG asks; "" or why not.
std::string make_folders(const std::string& path) {
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string part = path.substr(0, slash);
    if (::mkdir(part.c_str(), 0700) != 0) {
      const int err = errno;
      if (err != EEXIST || !is_dir(part)) {
        return "cannot make the game folder " + path + ": " + std::strerror(err == EEXIST ? ENOTDIR : err);
      }
    }
    if (slash == std::string::npos) return "";
  }
}

}  // namespace

std::string executable_dir() {
  std::array<char, PATH_MAX> self;
  const ssize_t n = ::readlink("/proc/self/exe", self.data(), self.size() - 1);
  if (n <= 0) return {};
  std::string path(self.data(), static_cast<size_t>(n));
  return path.substr(0, path.rfind('/'));
}

std::string installed_data_dir(const std::string& exe_dir) {
  if (exe_dir.empty()) return {};
  const std::string_view places = kDataFromExe;
  for (size_t begin = 0; begin < places.size();) {
    const size_t end = std::min(places.find(':', begin), places.size());
    const std::string_view place = places.substr(begin, end - begin);
    begin = end + 1;
    if (place.empty()) continue;
    const std::string data = exe_dir + "/" + std::string(place);
    std::array<char, PATH_MAX> resolved;
    if (is_dir(data) && ::realpath(data.c_str(), resolved.data()) != nullptr) return resolved.data();
  }
  return {};
}

std::string helper_path(const std::string& exe_dir, const std::string& name) {
  const std::string beside = exe_dir + "/" + name;
  const std::string installed = exe_dir + "/" + kHelpersFromExe + "/" + name;
  return ::access(beside.c_str(), X_OK) != 0 && ::access(installed.c_str(), X_OK) == 0 ? installed : beside;
}

std::string passwd_home(const std::string& passwd_file, uid_t uid) {
  // Read with the system's calls: a C++ stream would bring the stream
  // library's start-up into the static game, for one small file.
  std::string text;
  if (const UniqueFd in(::open(passwd_file.c_str(), O_RDONLY | O_CLOEXEC)); in.get() >= 0) {
    std::array<char, 4096> chunk;
    for (ssize_t n; (n = ::read(in.get(), chunk.data(), chunk.size())) != 0;) {
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return {};
      text.append(chunk.data(), static_cast<size_t>(n));
    }
  }
  for (size_t begin = 0; begin < text.size();) {
    const size_t end = std::min(text.find('\n', begin), text.size());
    const std::string line = text.substr(begin, end - begin);
    begin = end + 1;
    // name:password:uid:gid:gecos:home:shell
    std::array<std::string, 7> field;
    size_t start = 0;
    size_t i = 0;
    for (; i < field.size(); ++i) {
      const size_t colon = line.find(':', start);
      field[i] = line.substr(start, colon - start);
      if (colon == std::string::npos) break;
      start = colon + 1;
    }
    if (i < 5 || field[2].empty() || field[2].find_first_not_of("0123456789") != std::string::npos) continue;
    if (std::strtoul(field[2].c_str(), nullptr, 10) == uid) return field[5];
  }
  return {};
}

std::string game_folder_path(const EnvLookup& env, const std::string& passwd_file, uid_t uid,
                             std::string* error) {
  const char* xdg = env("XDG_DATA_HOME");
  // XDG's rule: a relative path there is no path.
  if (xdg != nullptr && xdg[0] == '/') return without_trailing_slashes(xdg) + "/fallwerk";
  const char* home_value = env("HOME");
  std::string home = home_value != nullptr ? home_value : "";
  // Without HOME (a service, env -i), the account's home.  The password file
  // itself: the terminal game is static, and the system's other account
  // databases would need its shared C library at run time.
  if (home.empty()) home = passwd_home(passwd_file, uid);
  if (home.empty()) {
    *error =
        "neither XDG_DATA_HOME nor HOME is set, and your account names no home: "
        "set one of them to say where your game folder should be";
    return {};
  }
  return without_trailing_slashes(home) + "/.local/share/fallwerk";
}

std::vector<std::string> seed(const std::string& data_dir, const std::string& game_dir) {
  std::vector<std::string> shipped;
  if (const int err = names_in(data_dir, &shipped); err != 0) {
    return {"cannot read the data files in " + data_dir + ": " + std::strerror(err)};
  }
  std::sort(shipped.begin(), shipped.end());
  // The program finds its files whatever the case of their names: a file of
  // the player's under another case is the shipped file's.
  std::vector<std::string> there;
  names_in(game_dir, &there);
  std::set<std::string> present;
  for (const std::string& name : there) present.insert(upper(name));
  const UniqueFd dir(::open(game_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  const int dir_err = dir.get() < 0 ? errno : 0;
  std::vector<std::string> failures;
  for (const std::string& name : shipped) {
    if (present.count(upper(name)) != 0) continue;
    const std::string from = data_dir + "/" + name;
    struct stat st {};
    if (::stat(from.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    const int err = dir_err != 0 ? dir_err : copy_new(from, dir.get(), name);
    if (err != 0) failures.push_back("cannot copy " + name + " into " + game_dir + ": " + std::strerror(err));
  }
  return failures;
}

std::string enter_game_folder(const std::string& data_dir, const EnvLookup& env,
                              const std::string& passwd_file, std::vector<std::string>* warnings) {
  if (!is_dir(data_dir)) return "no data files to start from: " + data_dir + " is no folder";
  std::string error;
  const std::string path = game_folder_path(env, passwd_file, ::getuid(), &error);
  if (path.empty()) return error;
  if (error = make_folders(path); !error.empty()) return error;
  const std::vector<std::string> failures = seed(data_dir, path);
  warnings->insert(warnings->end(), failures.begin(), failures.end());
  if (::chdir(path.c_str()) != 0) return "cannot enter the game folder " + path + ": " + std::strerror(errno);
  return "";
}

}  // namespace fw::folder
