// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/game_folder.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace fw::test {

namespace {

// Low byte first: 0x0132 becomes 0x32, 0x01. The string must already reach at + 1, since nothing
// here grows it.
void put_word(std::string& s, size_t at, unsigned v) {
  s[at] = static_cast<char>(v & 0xFF);
  s[at + 1] = static_cast<char>(v >> 8);
}

}  // namespace

GameFolder::GameFolder() {
  char cwd[4096];
  if (::getcwd(cwd, sizeof cwd) == nullptr) throw std::runtime_error("getcwd");
  // Kept before the chdir below, because the destructor has to go back there.
  previous_cwd_ = cwd;
  const char* tmp = std::getenv("TMPDIR");
  // An unset and an empty TMPDIR both fall back to /tmp. mkdtemp overwrites the six X in place, so
  // path_ can be taken from tmpl only after that call.
  std::string tmpl = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/fallwerk-test-XXXXXX";
  if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp");
  path_ = tmpl;
  if (::chdir(path_.c_str()) != 0) throw std::runtime_error("chdir");
}

GameFolder::~GameFolder() {
  // The test must stand outside the folder before it is deleted; if it cannot go back, the folder
  // stays on disk.
  if (::chdir(previous_cwd_.c_str()) != 0) return;
  // Tests may make directories in the folder, too.
  std::error_code ignored;
  // The error_code overload reports a failed removal there instead of throwing a filesystem error
  // out of the destructor.
  std::filesystem::remove_all(path_, ignored);
}

namespace {
constexpr uid_t kNobody = 65534;
}  // namespace

AsAnotherUser::AsAnotherUser(const GameFolder* own) : root_(::geteuid() == 0) {
  if (!root_) return;
  if (own != nullptr) {
    // Changing owners needs root, so it comes before seteuid. The iterator yields the contents but
    // not the folder itself, which gets its own chown; lchown changes a link rather than its
    // target.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(own->path()))
      if (::lchown(entry.path().c_str(), kNobody, kNobody) != 0) throw std::runtime_error("lchown");
    if (::chown(own->path().c_str(), kNobody, kNobody) != 0) throw std::runtime_error("chown");
  }
  // Only the effective user changes. The process keeps its saved root identity, which lets the
  // destructor switch back.
  if (::seteuid(kNobody) != 0) throw std::runtime_error("seteuid");
}

AsAnotherUser::~AsAnotherUser() {
  // Going on as the wrong user would falsify every later test, so a failed return ends the
  // process.
  if (root_ && ::seteuid(0) != 0) std::abort();
}

GameFolder& GameFolder::install() {
  write("FALLWERK.API", picture_file());
  write("FALLWERK.ALL", belt_file());
  write("FALLWERK.STP", setup_file(10, 0, 1, "TEST.TIL"));
  write("TEST.TIL", tile_file(4));
  return *this;
}

GameFolder& GameFolder::install_shipped() {
#ifdef FALLWERK_DATA_DIR
  const std::string from = FALLWERK_DATA_DIR;
#else
  const std::string from = "(not configured)";
#endif
  DIR* dir = ::opendir(from.c_str());
  if (dir == nullptr) throw std::runtime_error("no data folder " + from);
  while (const dirent* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    // Both names are resolved in the temporary folder, which is already the current one, so the
    // source folder has to be an absolute path.
    write(name, read(from + "/" + name));
  }
  ::closedir(dir);
  return *this;
}

void GameFolder::write(const std::string& name, std::string_view bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A missing file reads as an empty string; exists() tells the two apart.
std::string GameFolder::read(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

bool GameFolder::exists(const std::string& name) const { return ::access(name.c_str(), F_OK) == 0; }

void GameFolder::remove(const std::string& name) { ::unlink(name.c_str()); }

std::string GameFolder::listing() const {
  std::vector<std::string> names;
  if (DIR* dir = ::opendir(".")) {
    while (const dirent* entry = ::readdir(dir)) {
      std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
  }
  // readdir promises no order, and tests compare the joined string.
  std::sort(names.begin(), names.end());
  std::string out;
  for (const auto& n : names) out += (out.empty() ? "" : " ") + n;
  return out;
}

std::string GameFolder::picture_file() {
  std::string s;
  // An image is 2000 cells of a character and its attribute, 4000 bytes, so the 'E' image starts
  // at byte 4000.
  for (char image : {'M', 'E'})
    for (int cell = 0; cell < 2000; ++cell) {
      s += image;
      s += static_cast<char>(image == 'M' ? 0x17 : 0x2E);
    }
  return s;
}

std::string GameFolder::belt_record(int p) {
  std::string r(18, '\0');
  static const int kColours[] = {1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14, 15};
  r[0] = 1;
  // Colours 0 and 8 are left out, and the list repeats after 14 tiles: p = 15 gets colour 1 again.
  r[1] = static_cast<char>(kColours[(p - 1) % 14]);
  // Orientation c: squares p, p + c (mod 9) and the centre; never empty.
  for (int c = 0; c < 4; ++c) {
    // For p = 1, c = 2 the bits are 1, 3 and 4, giving 0x1A. Squares may coincide, as they do for
    // c = 0, so a mask can hold fewer than three.
    unsigned mask = 1u << (p % 9) | 1u << ((p + c) % 9) | 1u << 4;
    put_word(r, 2 + 4 * c, mask);
  }
  // The second word of orientation c is the mask of the next one, with 3 wrapping to 0. This needs
  // a loop of its own because all masks must be in place first. The casts stop a byte of 0x80 or
  // more from being sign-extended.
  for (int c = 0; c < 4; ++c) put_word(r, 4 + 4 * c, static_cast<unsigned char>(r[2 + 4 * ((c + 1) % 4)]) |
                                                        static_cast<unsigned char>(r[3 + 4 * ((c + 1) % 4)]) << 8);
  return r;
}

std::string GameFolder::belt_file() {
  std::string s;
  for (int p = 1; p <= 116; ++p) s += belt_record(p);
  return s;
}

std::string GameFolder::setup_file(int width, int handicap, int sound, const std::string& name) {
  std::string s(16, '\0');
  s[0] = static_cast<char>(width);
  s[1] = static_cast<char>(handicap);
  s[2] = static_cast<char>(sound);
  // As many bytes go out as come in, so the size stays 16. "TEST.TIL" fills bytes 3 to 10 and
  // zeros follow; a longer name is cut to 13 and then has no terminator.
  s.replace(3, std::min<size_t>(name.size(), 13), name.substr(0, 13));
  return s;
}

std::string GameFolder::tile_file(int count, int score_base) {
  // 2 bytes of count, 12 records of 18 and 10 tables of 60 make 818.
  std::string s(818, '\0');
  put_word(s, 0, static_cast<unsigned>(count));
  // A count above 12 is still stored in the first word, but only 12 records are written, so the
  // tables are not overrun.
  for (int n = 0; n < count && n < 12; ++n) s.replace(2 + 18 * n, 18, belt_record(n + 1));
  for (int w = 5; w <= 14; ++w)
    for (int place = 0; place < 5; ++place) {
      // Width 10, place 0 lies at 218 + 5 * 60 = 518 and scores score_base + 100; the last entry,
      // width 14 place 4, starts at 806 and ends the file.
      size_t at = 218 + (w - 5) * 60 + place * 12;
      s.replace(at, 10, std::string(10, '.'));
      put_word(s, at + 10, static_cast<unsigned>(score_base + w * 10 + place));
    }
  return s;
}

}  // namespace fw::test
