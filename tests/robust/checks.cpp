// SPDX-License-Identifier: GPL-2.0-or-later
#include "robust/checks.h"

#include <dirent.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>

#include "support/game_folder.h"
#include "tiles/tiles.h"

namespace fw::robust {

namespace {

// The low byte comes first: bytes 0x2C 0x01 give 300. The casts keep bytes of 0x80 and up from
// turning negative, and the caller must make sure that at + 1 lies inside s.
unsigned word(std::string_view s, size_t at) {
  return static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1]) << 8;
}

// Byte 1, the colour, is left out of the comparison, so a belt tile matches in whatever colour it
// was given; all its other bytes must agree.
bool from_belt(std::string_view record, std::string_view belt) {
  for (size_t at = 0; at + kTileBytes <= belt.size(); at += kTileBytes) {
    std::string_view b = belt.substr(at, kTileBytes);
    if (record[0] == b[0] && record.substr(2) == b.substr(2)) return true;
  }
  return false;
}

bool tile_file_name(const std::string& name) {
  if (name.size() < 5) return false;
  std::string ext = name.substr(name.size() - 4);
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; });
  return ext == ".TIL";
}

}  // namespace

// Ten tables of 60 bytes follow the tile set, each with five entries of 12 bytes whose last two
// hold the score. Width 14, place 4 reads at 9 * 60 + 4 * 12 + 10 = 598 past the set. Nothing is
// bounds-checked here, so the file's size must be tested first.
unsigned table_score(std::string_view tile_file, int w, int p) {
  return word(tile_file, kTileSetBytes + (w - 5) * 60 + p * 12 + 10);
}

std::string tile_file_fault(std::string_view f, std::string_view belt) {
  // This goes first because every read below uses fixed offsets.
  if (f.size() != kTileFileBytes) return "is " + std::to_string(f.size()) + " bytes long";
  const unsigned count = word(f, 0);
  if (count > kSlots) return "counts " + std::to_string(count) + " tiles";
  for (int n = 0; n < kSlots; ++n) {
    std::string_view record = f.substr(2 + n * kTileBytes, kTileBytes);
    const std::string slot = "slot " + std::to_string(n);
    if (n >= static_cast<int>(count)) {
      if (record.find_first_not_of('\0') != std::string_view::npos)
        return slot + " lies past the count and is not empty";
      continue;
    }
    const int colour = static_cast<uint8_t>(record[1]);
    if (colour == 0 || colour == 8 || colour > 15) return slot + " has colour " + std::to_string(colour);
    if (!from_belt(record, belt)) return slot + " holds no tile of the belt";
  }
  // Equal neighbours pass: 300, 300, 120 is in order, while 120 followed by 300 is reported as
  // "has 300 below 120".
  for (int w = 5; w <= 14; ++w)
    for (int p = 1; p < 5; ++p)
      if (table_score(f, w, p) > table_score(f, w, p - 1))
        return "the table of width " + std::to_string(w) + " has " + std::to_string(table_score(f, w, p)) +
               " below " + std::to_string(table_score(f, w, p - 1));
  return "";
}

std::string setup_file_fault(std::string_view f) {
  // The 16-byte form adds a 13-byte name field: eight characters, the dot, three more and the
  // closing zero.
  if (f.size() != 3 && f.size() != 16) return "is " + std::to_string(f.size()) + " bytes long";
  const int width = static_cast<uint8_t>(f[0]), handicap = static_cast<uint8_t>(f[1]),
            sound = static_cast<uint8_t>(f[2]);
  if (width < 5 || width > 14) return "has width " + std::to_string(width);
  if (handicap != 0 && (handicap < 4 || handicap > 14)) return "has handicap " + std::to_string(handicap);
  if (sound > 1) return "has sound " + std::to_string(sound);
  if (f.size() == 3) return "";
  std::string_view field = f.substr(3);
  const size_t end = field.find('\0');
  if (end == std::string_view::npos) return "has a name without its end";
  const std::string name(field.substr(0, end));
  if (name.empty()) return "";
  const size_t dot = name.find('.');
  // This dot is the first one, so "A.B.TIL" fails on its ending ".B.TIL". A name without a dot
  // must make stem_ok false, since substr(dot) below would throw on npos.
  const bool stem_ok = dot != std::string::npos && dot >= 1 && dot <= 8 &&
                       std::all_of(name.begin(), name.begin() + static_cast<long>(dot), [](char c) {
                         return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '!' || c == '\xFF';
                       });
  if (!stem_ok || name.substr(dot) != ".TIL" || name == "UNTITLED.TIL") return "names \"" + name + "\"";
  return "";
}

std::vector<std::string> tile_files() {
  std::vector<std::string> names;
  if (DIR* dir = ::opendir(".")) {
    while (const dirent* entry = ::readdir(dir))
      if (tile_file_name(entry->d_name)) names.emplace_back(entry->d_name);
    ::closedir(dir);
  }
  // readdir promises no order; sorting gives the same list for the same names.
  std::sort(names.begin(), names.end());
  return names;
}

FolderCheck::FolderCheck(std::string belt) : belt_(std::move(belt)) {
  // Non-blocking, so that the read loops in check() end once the queue is empty instead of waiting
  // for the next change.
  watch_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  constexpr uint32_t kChanges =
      IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB;
  if (watch_ >= 0 && ::inotify_add_watch(watch_, ".", kChanges) < 0) {
    ::close(watch_);
    watch_ = -1;
  }
}

FolderCheck::~FolderCheck() {
  if (watch_ >= 0) ::close(watch_);
}

// Keeps faults_ in step with the folder: a name that is gone loses its entry, and one that is
// there gets a fresh verdict. A rename therefore needs both its old and its new name judged.
void FolderCheck::judge(const std::string& name) {
  const bool setup = name == kSetup;
  if (!setup && !tile_file_name(name)) return;
  struct stat st {};
  if (::stat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    faults_.erase(name);
    return;
  }
  ++reads_;
  const std::string bytes = test::GameFolder::read(name);
  faults_[name] = setup ? setup_file_fault(bytes) : tile_file_fault(bytes, belt_);
}

void FolderCheck::read_all() {
  faults_.clear();
  if (DIR* dir = ::opendir(".")) {
    while (const dirent* entry = ::readdir(dir)) judge(entry->d_name);
    ::closedir(dir);
  }
}

std::string FolderCheck::check() {
  if (watch_ < 0 || fresh_) {
    fresh_ = false;
    // Events of what was there before the first look need no reading again.
    if (watch_ >= 0) {
      // The queue is emptied before the files are read, so a change made during the reading stays
      // queued for the next look.
      alignas(inotify_event) char buf[4096];
      while (::read(watch_, buf, sizeof buf) > 0) {
      }
    }
    read_all();
  } else {
    alignas(inotify_event) char buf[16384];
    // A set, so a file written many times since the last look is read once.
    std::set<std::string> changed;
    bool overflow = false;
    for (ssize_t n; (n = ::read(watch_, buf, sizeof buf)) > 0;) {
      for (char* p = buf; p < buf + n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(p);
        // The kernel dropped events here, so the names collected are incomplete and only a full
        // reading will do.
        if ((e->mask & IN_Q_OVERFLOW) != 0) overflow = true;
        if (e->len > 0) changed.insert(e->name);
        // Events vary in length: len counts the name with its padding, and is 0 when there is no
        // name.
        p += sizeof(inotify_event) + e->len;
      }
    }
    if (overflow) {
      read_all();
    } else {
      for (const std::string& name : changed) judge(name);
    }
  }
  // A missing setup file has no entry in faults_, so the loop below could not report it.
  if (faults_.count(kSetup) == 0) return std::string(kSetup) + " is gone";
  for (const auto& [name, fault] : faults_)
    if (!fault.empty()) return name + " " + fault;
  return "";
}

}  // namespace fw::robust
