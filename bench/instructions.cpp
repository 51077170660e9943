// SPDX-License-Identifier: GPL-2.0-or-later
// instructions: what FALLWERK and the terminal peers execute, counted by
// callgrind rather than timed, so that a change can be judged in one run on a
// machine whose times move with its load and which has no hardware counters.
//
// Runs each program under valgrind's callgrind on a fresh 80 x 25 pty
// (TERM=xterm-256color, COLORTERM=truecolor, LANG=C.UTF-8), in a fresh HOME
// (FALLWERK in a fresh game folder), and drives it as peers does; a game
// installed set-group-ID runs as a plain copy, since valgrind runs no other.  Callgrind
// is told through vgdb to write out its count at two moments and start
// again from zero:
//   - the first screen: from the exec until the first window on the way to
//     a game shows and waits for a key (FALLWERK's opening, drawn in steps,
//     up to its first question; the peers' menus; tint begins its game at
//     once, so its count may hold the first fall);
//   - per fall: a game at its lowest level left alone, until three whole
//     pieces have fallen the whole well and landed (or some seconds have
//     passed, or the game has ended), counted after each fall (a burst of
//     output).  The same work is compared for every program
//     in two ways: a fall, the median of those counts, is one row down with
//     nothing else (a landing, with its new piece, scores and the games'
//     other bookkeeping, costs several falls' worth and is rare, so it is
//     never the median); and whole pieces, from just after one landing to
//     just after the last one in the stretch, the landings shared out over
//     the falls between (a landing is a fall that cost more than three
//     median falls; two in a row, as a game that shows its new piece a
//     moment after the landing sends them, are one; a game whose landings
//     do not stand out is counted over the whole stretch, "pieces" 0).  A stretch that is not
//     counted from and to the same point of a piece's life mixes the two in
//     proportions that differ from game to game with the pace of its pieces.
// Each count is taken while the program sleeps between falls, so the
// instructions are the program's own (and its C library's), the same from
// one run to the next up to the game's random pieces.
//
//   instructions [-s seconds of play] [-f] [-k folder] [path/to/fallwerk]
//   -f measures FALLWERK alone (to judge a change to it); -k keeps
//   callgrind's files in folder, for callgrind_annotate.
#include <getopt.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "game_folder.h"
#include "games.h"
#include "measure.h"
#include "pty_session.h"

namespace {

constexpr const char* kValgrind = "/usr/bin/valgrind";
constexpr const char* kVgdb = "/usr/bin/vgdb";
// Under valgrind a program starts and draws tens of times slower.
constexpr int64_t kStepTimeoutUs = 60'000'000;
constexpr int64_t kSettleUs = 2'000'000;
// Falls come at least this far apart at the lowest levels: a burst that has
// been quiet for kQuietUs is over, and a count asked for then is taken long
// before the next one begins.
constexpr int64_t kQuietUs = 50'000;
constexpr int64_t kFallTimeoutUs = 10'000'000;
// A fall that cost more than this many median falls is a landing.
constexpr long long kLandingFalls = 3;
// Whole pieces enough to count.
constexpr size_t kPieces = 3;

struct Options {
  // Pieces land every 7 to 20 s at the lowest levels: room for some.
  int64_t play_us = 60'000'000;
  bool fallwerk_only = false;
  std::string keep;
  const char* binary = nullptr;
};

struct Figures {
  long long first_screen = 0;
  long long per_fall = 0;  // the median fall: one row down
  int falls = 0;
  double bytes_per_fall = 0;
  // Over whole pieces, the landings shared out; none without two landings.
  std::optional<long long> per_fall_whole_pieces;
  int pieces = 0;
};

// Where in the counts of the falls, one after another, each landing ends.
std::vector<size_t> landings(const std::vector<long long>& falls) {
  if (falls.empty()) return {};
  const auto median = static_cast<long long>(bench::median(falls));
  std::vector<size_t> ends;
  for (size_t i = 0; i < falls.size(); ++i) {
    if (falls[i] <= kLandingFalls * median) continue;
    if (!ends.empty() && ends.back() == i) {
      ends.back() = i + 1;
    } else {
      ends.push_back(i + 1);
    }
  }
  return ends;
}

// The counts as whole pieces: from just after the first landing to just
// after the last.  Where no landing stands out (it costs about what a fall
// does), the stretch counts as whole pieces as it stands: cut anywhere, it
// is off by little.
void whole_pieces(const std::vector<long long>& falls, Figures& figures) {
  const std::vector<size_t> ends = landings(falls);
  if (ends.empty()) {
    long long total = 0;
    for (const long long fall : falls) total += fall;
    figures.per_fall_whole_pieces = total / static_cast<long long>(falls.size());
    return;
  }
  if (ends.size() < 2) return;
  long long total = 0;
  for (size_t i = ends.front(); i < ends.back(); ++i) total += falls[i];
  figures.pieces = static_cast<int>(ends.size() - 1);
  figures.per_fall_whole_pieces = total / static_cast<long long>(ends.back() - ends.front());
}

// Callgrind's counts for one program: where it writes them, and how to ask.
class Counter {
 public:
  // Removes the counts of an earlier run in a kept folder, which would be
  // taken for this one's.
  Counter(const std::string& folder, const std::string& name)
      : out_(folder + "/" + name + ".callgrind"), prefix_(folder + "/" + name + ".vgdb") {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
      if (entry.path().filename().string().starts_with(name + ".callgrind")) {
        std::filesystem::remove(entry.path(), error);
      }
    }
  }

  std::vector<std::string> command(const std::vector<std::string>& argv) const {
    std::vector<std::string> command = {kValgrind, "--tool=callgrind", "--callgrind-out-file=" + out_,
                                        "--vgdb=yes", "--vgdb-prefix=" + prefix_};
    command.insert(command.end(), argv.begin(), argv.end());
    return command;
  }

  // The instructions since the last count (or the start); nothing if
  // callgrind could not be reached.
  std::optional<long long> take(pid_t pid) {
    const std::string ask = std::string(kVgdb) + " --vgdb-prefix=" + prefix_ +
                            " --pid=" + std::to_string(pid) + " --max-invoke-ms=1 dump >/dev/null 2>&1";
    if (std::system(ask.c_str()) != 0) return std::nullopt;
    const std::string file = out_ + "." + std::to_string(++dumps_);
    for (int tries = 0; tries < 100 && !std::filesystem::exists(file); ++tries) {
      bench::sleep_until(bench::monotonic_us() + 20'000);
    }
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
      if (line.starts_with("totals: ")) return std::stoll(line.substr(8));
    }
    return std::nullopt;
  }

 private:
  std::string out_;
  std::string prefix_;
  int dumps_ = 0;
};

// Reads until a burst of output has come and gone quiet; false if none came.
bool after_burst(bench::Child& child, bench::Bursts& bursts) {
  ssize_t n = child.read_some(bench::monotonic_us() + kFallTimeoutUs);
  if (n <= 0) return false;
  bursts.add(bench::monotonic_us(), n);
  while ((n = child.read_some(bench::monotonic_us() + kQuietUs)) > 0) bursts.add(bench::monotonic_us(), n);
  return n == 0;
}

// The program to run under valgrind, which refuses a set-user or set-group
// ID program (the games' high-score files): such a one as a plain copy in
// folder.
std::string runnable(const std::string& program, const std::string& folder) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::perms perms = fs::status(program, error).permissions();
  if (error || (perms & (fs::perms::set_uid | fs::perms::set_gid)) == fs::perms::none) return program;
  const std::string copy = folder + "/" + fs::path(program).filename().string();
  fs::copy_file(program, copy, fs::copy_options::overwrite_existing, error);
  fs::permissions(copy, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec, error);
  if (error) throw std::runtime_error("cannot copy " + program + " without its set-ID bit");
  return copy;
}

Figures measure(bench::Game game, const std::string& folder, int64_t play_us) {
  game.argv[0] = runnable(game.argv[0], folder);
  const BenchTempFolder home;
  const auto game_folder = game.needs_game_folder ? std::make_unique<BenchGameFolder>(game.argv[0]) : nullptr;
  const std::string& start_in = game_folder ? game_folder->path() : home.path();
  if (home.path().empty() || start_in.empty()) throw std::runtime_error("no temporary folder");
  Counter counter(folder, game.name);
  const auto child =
      bench::start_in_pty({counter.command(game.argv), start_in, {{"HOME", home.path().c_str()}}});
  if (!child) throw std::runtime_error("no pty");
  child->answer_device_attributes(bench::kDeviceAttributes);

  Figures figures;
  const char* first_window = game.to_lowest_level.front().word;
  if (!child->pump(bench::monotonic_us() + kStepTimeoutUs, first_window)) {
    bench::give_up(*child, std::string("no \"") + first_window + "\" under valgrind");
  }
  child->pump(bench::monotonic_us() + kQuietUs);
  const auto first_screen = counter.take(child->pid());
  if (!first_screen) bench::give_up(*child, "no count from callgrind");
  figures.first_screen = *first_screen;

  bench::enter_lowest_level(*child, game, kStepTimeoutUs, kSettleUs);
  bench::Bursts before;
  if (!after_burst(*child, before)) bench::give_up(*child, "no fall");
  if (!counter.take(child->pid())) bench::give_up(*child, "no count from callgrind");
  std::vector<long long> counts;
  long bytes = 0;
  const int64_t end_us = bench::monotonic_us() + play_us;
  // Enough whole pieces, or the time is up; a game left alone ends when its
  // well is full, and its end is no fall.
  while ((bench::monotonic_us() < end_us && landings(counts).size() <= kPieces) || counts.empty()) {
    bench::Bursts fall;
    if (!after_burst(*child, fall)) {
      if (counts.size() > 1) {
        counts.pop_back();
        break;
      }
      bench::give_up(*child, "the falls stopped");
    }
    const auto count = counter.take(child->pid());
    if (!count) bench::give_up(*child, "no count from callgrind");
    counts.push_back(*count);
    bytes += fall.bytes();
  }
  figures.falls = static_cast<int>(counts.size());
  figures.per_fall = static_cast<long long>(bench::median(counts));
  figures.bytes_per_fall = static_cast<double>(bytes) / static_cast<double>(counts.size());
  whole_pieces(counts, figures);
  return figures;
}

std::optional<Options> parse_options(int argc, char** argv) {
  Options options;
  for (int opt; (opt = getopt(argc, argv, "s:fk:")) != -1;) {
    if (opt == 's') {
      options.play_us = static_cast<int64_t>(std::atof(optarg) * 1e6);
    } else if (opt == 'f') {
      options.fallwerk_only = true;
    } else if (opt == 'k') {
      options.keep = optarg;
    } else {
      return std::nullopt;
    }
  }
  if (optind < argc) options.binary = argv[optind++];
  if (optind < argc || options.play_us <= 0) return std::nullopt;
  return options;
}

// With thousands' separators, for counts of many digits.
std::string grouped(long long n) {
  std::string digits = std::to_string(n);
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3)
    digits.insert(static_cast<size_t>(at), ",");
  return digits;
}

}  // namespace

int main(int argc, char** argv) {
  const auto options = parse_options(argc, argv);
  if (!options) {
    std::fprintf(stderr, "usage: instructions [-s seconds of play] [-f] [-k folder] [path/to/fallwerk]\n");
    return 2;
  }
  if (access(kValgrind, X_OK) != 0 || access(kVgdb, X_OK) != 0) {
    std::fprintf(stderr, "instructions: needs valgrind: apt-get install valgrind\n");
    return 1;
  }
  const std::string binary = bench::resolve_binary(options->binary);
  if (access(binary.c_str(), X_OK) != 0) {
    std::fprintf(stderr, "instructions: no program at %s\n", binary.c_str());
    return 1;
  }
  std::vector<bench::Game> games = {bench::fallwerk(binary)};
  std::vector<std::string> missing;
  for (const bench::Game& peer : options->fallwerk_only ? std::vector<bench::Game>{} : bench::peers()) {
    if (access(peer.argv[0].c_str(), X_OK) == 0) {
      games.push_back(peer);
    } else {
      missing.push_back(peer.package);
    }
  }
  const BenchTempFolder scratch;
  const std::string folder = options->keep.empty() ? scratch.path() : options->keep;
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (folder.empty() || !std::filesystem::is_directory(folder)) {
    std::fprintf(stderr, "instructions: no folder for callgrind's files\n");
    return 1;
  }

  std::printf("instructions: callgrind, %.1f s of play each, %s\n\n",
              static_cast<double>(options->play_us) / 1e6, binary.c_str());
  std::printf(
      "| program | instructions to the first screen | instructions per fall (a row down) | "
      "instructions per fall over whole pieces | pieces | falls counted | bytes per fall |\n"
      "|---|---:|---:|---:|---:|---:|---:|\n");
  std::fflush(stdout);
  int failed = 0;
  for (const bench::Game& game : games) {
    try {
      const Figures f = measure(game, folder, options->play_us);
      std::printf("| %s | %s | %s | %s | %d | %d | %.0f |\n", game.name.c_str(),
                  grouped(f.first_screen).c_str(), grouped(f.per_fall).c_str(),
                  f.per_fall_whole_pieces ? grouped(*f.per_fall_whole_pieces).c_str() : "–", f.pieces,
                  f.falls, f.bytes_per_fall);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "instructions: %s: %s\n", game.name.c_str(), e.what());
      std::printf("| %s | – | – | – | – | – | – |\n", game.name.c_str());
      ++failed;
    }
    std::fflush(stdout);
  }
  if (!missing.empty()) {
    std::printf("\nNot installed, so not measured: add with apt-get install");
    for (const std::string& package : missing) std::printf(" %s", package.c_str());
    std::printf("\n");
  }
  if (!options->keep.empty()) std::printf("\ncallgrind's files: %s\n", folder.c_str());
  return failed == 0 ? 0 : 1;
}
