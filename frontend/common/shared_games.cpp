// SPDX-License-Identifier: GPL-2.0-or-later
#include "frontend/common/shared_games.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <vector>

#include "platform/dos.h"
#include "shell/fallwerk.h"

namespace fw::cli {

namespace {

// Carries out the command line's wishes for recorded and shared games. The SharedGames constructor
// reads the replay file while its path still resolves from the starting directory;
// in_game_folder() must run later, inside the game folder, since the names it opens are relative.
// It answers with an exit code when the work is done or refused, or with a Start that the caller
// hands to run_start(). Each refusal goes through refuse(), so the message shown and the one kept
// for refusal() agree.
std::optional<std::string> read_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string out;
  char buf[8192];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
    // Tested after the append, so the result can pass 16,777,216 bytes by at most one buffer; this
    // also ends the loop on a source that never runs dry.
    if (out.size() > (size_t{1} << 24)) break;  // no recording is that large
  }
  ::close(fd);
  return out;
}

// A recording's file, or a shared line given in its place.
std::optional<Recording> recording_of(const std::string& bytes, std::string* why) {
  // The first four bytes decide: "FWRG" marks a recording's file, and everything else is parsed as
  // a shared line.
  if (bytes.starts_with("FWRG")) return decode_recording(bytes, why);
  return recording_from_line(bytes, why);
}

// Changes name in place even when it returns false, so callers pass a copy and keep the user's
// spelling for messages.
bool upper_name(std::string& name) {
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::toupper(c); });
  return pc::dos::is_8_3(name);
}

}  // namespace

SharedGames::SharedGames(const FrontEnd& front_end, const CommandLine& command_line)
    : front_end_(front_end), command_line_(command_line) {
  // A failed read is no error yet: replay_bytes_ stays empty and in_game_folder() tries the name
  // in the game folder, then as a shared line.
  if (!command_line.replay.empty()) replay_bytes_ = read_file(command_line.replay);
}

bool SharedGames::needs_screen() const {
  return command_line_.tile_set.empty() && command_line_.share_tiles.empty() && !command_line_.list_replays;
}

// Never empty: it holds exit code 2, so callers can dereference it at once in their return.
std::optional<int> SharedGames::refuse(const std::string& what) {
  refusal_ = what;
  complain(front_end_, what);
  return 2;
}

// The options are tried in a fixed order and the first one given wins: list, share a set, add a
// set, replay, challenge. With none of them the default Start, an ordinary game, comes back.
std::variant<int, Start> SharedGames::in_game_folder() {
  Start start;
  std::string why;
  if (command_line_.list_replays) {
    std::string out;
    for (const ListedGame& game : list_games()) out += game.line + "\n";
    if (out.empty()) out = "No recorded games in the game folder yet.\n";
    write_all(STDOUT_FILENO, out);
    return 0;
  }
  if (!command_line_.share_tiles.empty()) {
    std::string name = command_line_.share_tiles;
    if (!upper_name(name)) return *refuse("'" + command_line_.share_tiles + "' is no tile set's name");
    auto bytes = read_file(name);
    if (!bytes) {
      // As the game names it, whatever its case on disk.
      std::string lower = name;
      std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
      bytes = read_file(lower);
    }
    // The size must match exactly, tiles plus top five, before the bytes go to tile_set_line().
    if (!bytes || bytes->size() != kTileSetBytes + kTopFiveBytes)
      return *refuse("no tile set " + name + " in the game folder");
    write_all(STDOUT_FILENO, tile_set_line(name, reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()) + "\n");
    return 0;
  }
  if (!command_line_.tile_set.empty()) {
    const auto set = tile_set_from_line(command_line_.tile_set, &why);
    if (!set) return *refuse(why);
    const std::string& name = set->first;
    if (::access(name.c_str(), F_OK) == 0) {
      // Never over a set of the player's without asking.
      write_all(STDOUT_FILENO, "The game folder has a tile set " + name + " already. Replace it? [y/N] ");
      char answer[16] = {};
      const ssize_t n = ::read(STDIN_FILENO, answer, sizeof answer - 1);
      // End of input or a read error counts as no, and only the first character is looked at, so
      // "yes" replaces and an empty line keeps.
      if (n <= 0 || (answer[0] != 'y' && answer[0] != 'Y')) {
        write_all(STDOUT_FILENO, "Kept as it was.\n");
        return 1;
      }
    }
    // The set is written beside its final name and renamed over it, so a write that fails halfway
    // leaves an existing set as it was.
    const std::string shadow = "." + name + ".new";
    const int fd = ::open(shadow.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const bool written = fd >= 0 && ::write(fd, set->second.data(), set->second.size()) ==
                                        static_cast<ssize_t>(set->second.size());
    // The order matters: close runs first whenever the file was opened, and rename is reached only
    // after a full write and a clean close.
    if (fd >= 0 && (::close(fd) != 0 || !written || ::rename(shadow.c_str(), name.c_str()) != 0)) {
      ::unlink(shadow.c_str());
      return *refuse("could not write " + name + ": " + std::strerror(errno));
    }
    if (fd < 0) return *refuse("could not write " + name + ": " + std::strerror(errno));
    write_all(STDOUT_FILENO, "Added " + name + " to the game folder: Load tiles plays it.\n");
    return 0;
  }
  if (!command_line_.replay.empty()) {
    if (!replay_bytes_) {
      // A recording of the game folder by its name.
      std::string name = command_line_.replay;
      // Only a bare name is looked up here; one with a slash was a path, already tried by the
      // constructor.
      if (name.find('/') == std::string::npos && upper_name(name)) replay_bytes_ = read_file(name);
      // Or a shared line.
      if (!replay_bytes_ && command_line_.replay.starts_with("FW")) replay_bytes_ = command_line_.replay;
    }
    if (!replay_bytes_) return *refuse("cannot read " + command_line_.replay + ": " + std::strerror(ENOENT));
    const auto rec = recording_of(*replay_bytes_, &why);
    if (!rec) return *refuse(command_line_.replay + ": " + why);
    if (rec->challenge) return *refuse(command_line_.replay + ": a challenge holds no game to watch (play it with --challenge)");
    start.kind = Start::Kind::watch;
    start.rec = *rec;
    return start;
  }
  if (!command_line_.challenge.empty()) {
    auto rec = recording_from_line(command_line_.challenge, &why);
    if (!rec) return *refuse("the challenge: " + why);
    // A recording challenges too: its start, without its keys.
    rec->challenge = true;
    // Dropping keys and outcome leaves the start alone, so nothing of the recorded play reaches
    // the challenge.
    rec->keys.clear();
    rec->outcome = {};
    start.kind = Start::Kind::challenge;
    start.rec = *rec;
    return start;
  }
  return start;
}

std::vector<ListedGame> list_games() {
  // The folder is read as the program reads it: GAMEnnnn.FWR, oldest first.
  std::vector<std::pair<int, std::string>> files;
  if (DIR* dir = ::opendir(".")) {
    while (const dirent* e = ::readdir(dir)) {
      std::string name = e->d_name;
      unsigned number = 0;
      char tail[8] = {};
      // The suppressed %*1[...] fields match GAME in either case without counting, so 2 means
      // number and tail were both read. GAME0012.FWR has 12 characters and gives 12 and "FWR".
      if (name.size() == 12 && std::sscanf(name.c_str(), "%*1[Gg]%*1[Aa]%*1[Mm]%*1[Ee]%4u.%3s", &number, tail) == 2 &&
          strcasecmp(tail, "FWR") == 0)
        files.emplace_back(static_cast<int>(number), name);
    }
    ::closedir(dir);
  }
  // Pairs sort by number first, then by name, so names that differ only in case still get a fixed
  // order.
  std::sort(files.begin(), files.end());
  std::vector<ListedGame> out;
  for (const auto& [number, name] : files) {
    std::string why;
    const auto bytes = read_file(name);
    const auto rec = bytes ? decode_recording(*bytes, &why) : std::nullopt;
    if (rec)
      out.push_back({name, describe({name, *rec}), true});
    else
      out.push_back({name, name + "  (not playable: " + why + ")", false});
  }
  return out;
}

void run_start(const Start& start, int argc, char** argv) {
  const char* path = argc > 0 && argv[0] != nullptr ? argv[0] : "";
  switch (start.kind) {
    case Start::Kind::watch: fallwerk_watch(start.rec, path);
    case Start::Kind::challenge: fallwerk_challenge(start.rec, path);
    case Start::Kind::game: break;
  }
  fallwerk_main(argc, argv);
}

}  // namespace fw::cli
