// SPDX-License-Identifier: GPL-2.0-or-later
// peers_window: fallwerk-window beside the window falling-block games a Linux
// player would pick instead, measured where they draw.
//
// Starts an Xvfb display of its own (no GPU, as in a VM or on a remote
// desktop) and runs fallwerk-window and each of Debian's LTris (SDL) and
// Quadrapassel (GTK) that is installed (it installs none; it names the
// packages to add) over several rounds, in an order shuffled each round from
// a seed it prints.  Each run is alone on the display, with a fresh HOME and,
// for FALLWERK, a fresh game folder.  The display has no window manager, so
// keys go to the window under the pointer; keys and clicks are a player's,
// through the X server's XTEST (xdotool).  One run:
//   - its main menu, 1 s after its window shows: the CPU time of the program
//     (all its threads) and of the X server over the stretch measured, and
//     how often the program's threads woke (their voluntary context
//     switches: each sleep that ended);
//   - through its menus to a game at its lowest level, then the same while
//     the game runs without a key;
//   - its peak memory (VmHWM), its proportional share of memory (PSS) and
//     its threads, while it plays; then it is ended.
// The table holds the medians over the rounds, and FALLWERK against the best
// peer for each figure, where lower is better.
//
//   peers_window [-r rounds] [-s seconds measured] [-S seed] [-v] [path/to/fallwerk-window]
//   -v also prints every round's figures.
#include <getopt.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "game_folder.h"
#include "measure.h"
#include "report.h"
#include "x_display.h"

namespace {

constexpr int64_t kWindowTimeoutUs = 15'000'000;
// A player looks at what a key brought before the next key; a program also
// needs the moment to set up what it shows.
constexpr int64_t kStepGapUs = 1'000'000;
constexpr int64_t kSettleUs = 1'000'000;

enum Figure {
  kMenuCpu,
  kMenuXCpu,
  kMenuWakes,
  kPlayCpu,
  kPlayXCpu,
  kPeakMemory,
  kProportionalMemory,
  kThreads,
  kFigureCount
};

constexpr std::array<const char*, kFigureCount> kLabels = {
    "CPU in the main menu, % of one core",
    "the X server meanwhile, %",
    "wakes in the main menu, per second",
    "CPU playing at the lowest level, no key, %",
    "the X server meanwhile, %",
    "peak memory (VmHWM), MB",
    "proportional memory (PSS) while playing, MB",
    "threads while playing",
};
constexpr std::array<int, kFigureCount> kDecimals = {3, 3, 2, 3, 3, 1, 1, 0};

using Round = std::array<std::optional<double>, kFigureCount>;

// What a player does in a window: a key (xdotool's name), a click, or
// nothing but moving the pointer, with the pointer at x, y of the window.
struct Action {
  int x, y;
  const char* key;  // nullptr: a click; "": the pointer alone
};

struct Game {
  std::string name;
  std::string package;  // the Debian package that brings it; none for FALLWERK
  std::string binary;
  std::string title;  // of its window
  std::vector<Action> to_menu;
  std::vector<Action> to_lowest_level;
  Action rest;  // where the pointer stays while it plays
};

Game fallwerk(const std::string& binary) {
  return {"FALLWERK",    "", binary, "FALLWERK", {{480, 360, "Return"}}, {{480, 360, "s"}, {480, 360, "1"}},
          {480, 360, ""}};
}

// How each peer gets from its start to a game at its lowest level, found by
// hand on Xvfb.  A fresh HOME holds no settings, so each starts as new.
std::vector<Game> peers() {
  return {
      // The menu follows the pointer, and takes a click surely where a key
      // now and then goes unseen.  New Game's own menu starts at level 0 but
      // plays a demo: one click on "Game:" makes it Classic.
      {"LTris",
       "ltris",
       "/usr/games/ltris",
       "LTris",
       {},
       {{160, 268, nullptr}, {160, 327, nullptr}, {160, 225, nullptr}},
       {320, 240, ""}},
      // Opens on the last game's field; its play button starts level 1.  The
      // pointer goes to the field, where no tooltip shows.
      {"Quadrapassel",
       "quadrapassel",
       "/usr/games/quadrapassel",
       "Quadrapassel",
       {},
       {{492, 536, nullptr}},
       {200, 300, ""}},
  };
}

// A program on the display, in its own process group, ended with this.
class Running {
 public:
  Running(const Game& game, const std::string& display, const std::string& home, const std::string& folder) {
    pid_ = fork();
    if (pid_ == 0) {
      setpgid(0, 0);
      clearenv();
      setenv("PATH", "/usr/local/bin:/usr/bin:/bin:/usr/games", 1);
      setenv("HOME", home.c_str(), 1);
      setenv("XDG_RUNTIME_DIR", home.c_str(), 1);
      setenv("DISPLAY", display.c_str(), 1);
      setenv("LANG", "C.UTF-8", 1);
      if (chdir(folder.c_str()) != 0) _exit(126);
      const int null = open("/dev/null", O_RDWR);
      dup2(null, STDIN_FILENO);
      dup2(null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
      execl(game.binary.c_str(), game.binary.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    if (pid_ < 0) throw std::runtime_error("no process");
    setpgid(pid_, pid_);
  }
  ~Running() {
    kill(-pid_, SIGTERM);
    const int64_t until = bench::monotonic_us() + 3'000'000;
    while (waitpid(pid_, nullptr, WNOHANG) == 0) {
      if (bench::monotonic_us() > until) {
        kill(-pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        break;
      }
      bench::sleep_until(bench::monotonic_us() + 20'000);
    }
    kill(-pid_, SIGKILL);  // whatever it started
  }
  Running(const Running&) = delete;
  Running& operator=(const Running&) = delete;

  pid_t pid() const { return pid_; }
  bool alive() const { return waitpid(pid_, nullptr, WNOHANG) == 0; }

 private:
  pid_t pid_ = -1;
};

// The id of the shown window with this title, once there is one.
std::string wait_for_window(const Running& program, const std::string& title) {
  const int64_t until = bench::monotonic_us() + kWindowTimeoutUs;
  while (bench::monotonic_us() < until && program.alive()) {
    const std::string id =
        bench::first_line_of("xdotool search --onlyvisible --name " + bench::shell_quoted("^" + title + "$"));
    if (!id.empty()) return id;
    bench::sleep_until(bench::monotonic_us() + 100'000);
  }
  throw std::runtime_error(program.alive() ? "no window \"" + title + "\""
                                           : "it ended before its window showed");
}

// The pointer goes first, and the key or click a moment later, as a hand
// does: LTris's menu takes the entry under the pointer only once it has
// seen it there.
void act(const std::string& window, const Action& action) {
  std::string command = "xdotool mousemove --window " + window + " " + std::to_string(action.x) + " " +
                        std::to_string(action.y);
  if (action.key == nullptr) {
    command += " sleep 0.3 click 1";
  } else if (*action.key != '\0') {
    command += std::string(" sleep 0.3 key ") + action.key;
  }
  if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) throw std::runtime_error("xdotool failed");
}

void play(const Running& program, const std::string& window, const std::vector<Action>& actions) {
  for (const Action& action : actions) {
    act(window, action);
    bench::sleep_until(bench::monotonic_us() + kStepGapUs);
  }
  if (!program.alive()) throw std::runtime_error("it ended on its way");
}

// The program's and the X server's CPU over the next duration_us.
bench::CpuBeside measure(const Running& program, pid_t x_server, int64_t duration_us) {
  const auto samples = bench::measure_processes({program.pid(), x_server}, duration_us);
  if (!program.alive()) throw std::runtime_error("it ended while it was measured");
  return {samples[0], samples[1]};
}

// The times the process's threads went to sleep and woke, so far.
std::optional<long> wakes(pid_t pid) {
  std::error_code error;
  long total = 0;
  bool any = false;
  for (const auto& task :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    std::ifstream in(task.path() / "status");
    for (std::string line; std::getline(in, line);) {
      if (!line.starts_with("voluntary_ctxt_switches:")) continue;
      total += std::stol(line.substr(line.find(':') + 1));
      any = true;
    }
  }
  return any ? std::optional<long>(total) : std::nullopt;
}

Round play_round(const Game& game, const bench::XvfbDisplay& display, int64_t duration_us) {
  const BenchTempFolder home;
  const auto game_folder = game.package.empty() ? std::make_unique<BenchGameFolder>(game.binary) : nullptr;
  const std::string& folder = game_folder ? game_folder->path() : home.path();
  if (home.path().empty() || folder.empty()) throw std::runtime_error("no temporary folder");
  const Running program(game, display.name(), home.path(), folder);
  const std::string window = wait_for_window(program, game.title);
  act(window, game.rest);
  bench::sleep_until(bench::monotonic_us() + kSettleUs);
  play(program, window, game.to_menu);
  Round round;
  const auto wakes_before = wakes(program.pid());
  const bench::CpuBeside menu = measure(program, display.pid(), duration_us);
  const auto wakes_after = wakes(program.pid());
  round[kMenuCpu] = menu.program.percent_of_core();
  round[kMenuXCpu] = menu.x_server.percent_of_core();
  if (wakes_before && wakes_after)
    round[kMenuWakes] = static_cast<double>(*wakes_after - *wakes_before) / menu.program.seconds();
  play(program, window, game.to_lowest_level);
  act(window, game.rest);
  bench::sleep_until(bench::monotonic_us() + kSettleUs);
  const bench::CpuBeside playing = measure(program, display.pid(), duration_us);
  round[kPlayCpu] = playing.program.percent_of_core();
  round[kPlayXCpu] = playing.x_server.percent_of_core();
  const auto mb = [&](const char* file, const char* name) -> std::optional<double> {
    const auto kb = bench::proc_figure(program.pid(), file, name);
    return kb ? std::optional<double>(static_cast<double>(*kb) / 1024.0) : std::nullopt;
  };
  round[kPeakMemory] = mb("status", "VmHWM");
  round[kProportionalMemory] = mb("smaps_rollup", "Pss");
  if (const auto threads = bench::proc_figure(program.pid(), "status", "Threads"))
    round[kThreads] = static_cast<double>(*threads);
  if (!program.alive()) throw std::runtime_error("it ended while it played");
  return round;
}

struct Column {
  Game game;
  std::string version;
  std::vector<Round> rounds;
};

// FALLWERK's figure over the lowest of the peers', and whose that is.
std::string against_best_peer(const std::vector<Column>& columns, const std::vector<Round>& values,
                              int figure) {
  const std::optional<double>& ours = values[0][figure];
  std::optional<double> best;
  std::string best_name;
  for (size_t i = 1; i < columns.size(); ++i) {
    const std::optional<double>& theirs = values[i][figure];
    if (theirs && (!best || *theirs < *best)) {
      best = theirs;
      best_name = columns[i].game.name;
    }
  }
  if (!ours || !best) return "–";
  if (*best <= 0) return *ours <= 0 ? "both 0 (" + best_name + ")" : "–";
  return bench::format(*ours / *best, 2) + " (" + best_name + ")";
}

void print_table(const std::vector<Column>& columns, const std::vector<Round>& values, bool with_versions) {
  std::printf("| figure |");
  for (const Column& column : columns) std::printf(" %s |", column.game.name.c_str());
  std::printf(" FALLWERK / best peer |\n|---|");
  for (size_t i = 0; i <= columns.size(); ++i) std::printf("---:|");
  std::printf("\n");
  if (with_versions) {
    std::printf("| version |");
    for (const Column& column : columns) std::printf(" %s |", column.version.c_str());
    std::printf(" |\n");
  }
  for (int figure = 0; figure < kFigureCount; ++figure) {
    std::printf("| %s |", kLabels[figure]);
    for (const Round& round : values)
      std::printf(" %s |", bench::format(round[figure], kDecimals[figure]).c_str());
    std::printf(" %s |\n", against_best_peer(columns, values, figure).c_str());
  }
}

struct Options {
  int rounds = 3;
  int64_t duration_us = 10'000'000;
  unsigned seed = std::random_device{}();
  bool verbose = false;
  const char* binary = nullptr;
};

std::optional<Options> parse_options(int argc, char** argv) {
  Options options;
  for (int opt; (opt = getopt(argc, argv, "r:s:S:v")) != -1;) {
    if (opt == 'r') {
      options.rounds = std::atoi(optarg);
    } else if (opt == 's') {
      options.duration_us = static_cast<int64_t>(std::atof(optarg) * 1e6);
    } else if (opt == 'S') {
      options.seed = static_cast<unsigned>(std::strtoul(optarg, nullptr, 10));
    } else if (opt == 'v') {
      options.verbose = true;
    } else {
      return std::nullopt;
    }
  }
  if (optind < argc) options.binary = argv[optind++];
  if (optind < argc || options.rounds < 1 || options.duration_us <= 0) return std::nullopt;
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  const auto options = parse_options(argc, argv);
  if (!options) {
    std::fprintf(
        stderr,
        "usage: peers_window [-r rounds] [-s seconds measured] [-S seed] [-v] [path/to/fallwerk-window]\n");
    return 2;
  }
  std::string binary = options->binary ? options->binary : bench::built_beside_bench("fallwerk-window");
  if (std::array<char, PATH_MAX> absolute{}; realpath(binary.c_str(), absolute.data()))
    binary = absolute.data();
  if (access(binary.c_str(), X_OK) != 0) {
    std::fprintf(stderr, "peers_window: no program at %s\n", binary.c_str());
    return 1;
  }
  if (bench::first_line_of("command -v xdotool").empty()) {
    std::fprintf(stderr, "peers_window: it needs xdotool (apt-get install xdotool)\n");
    return 1;
  }
  std::vector<Column> columns;
  columns.push_back({fallwerk(binary), bench::fallwerk_version(binary), {}});
  std::vector<std::string> missing;
  for (const Game& peer : peers()) {
    if (access(peer.binary.c_str(), X_OK) != 0) {
      missing.push_back(peer.package);
      continue;
    }
    columns.push_back({peer, bench::package_version(peer.package), {}});
  }

  std::optional<bench::XvfbDisplay> display;
  try {
    display.emplace();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "peers_window: %s\n", e.what());
    return 1;
  }
  setenv("DISPLAY", display->name().c_str(), 1);
  std::mt19937 shuffle(options->seed);
  std::vector<std::string> orders;
  for (int round = 0; round < options->rounds; ++round) {
    std::vector<size_t> order(columns.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::shuffle(order.begin(), order.end(), shuffle);
    std::string names;
    for (const size_t i : order) names += (names.empty() ? "" : ", ") + columns[i].game.name;
    orders.push_back(names);
    std::fprintf(stderr, "peers_window: round %d of %d: %s\n", round + 1, options->rounds, names.c_str());
    for (auto& column : columns) column.rounds.emplace_back();
    for (const size_t i : order) {
      try {
        columns[i].rounds.back() = play_round(columns[i].game, *display, options->duration_us);
      } catch (const std::exception& error) {
        std::fprintf(stderr, "peers_window: round %d, %s: %s\n", round + 1, columns[i].game.name.c_str(),
                     error.what());
      }
    }
  }

  std::printf(
      "peers_window: %d rounds, %.1f s measured in each place, on Xvfb (%ld CPUs), seed %u; load at the end "
      "%s\n\n",
      options->rounds, static_cast<double>(options->duration_us) / 1e6, sysconf(_SC_NPROCESSORS_ONLN),
      options->seed, bench::load().c_str());
  std::vector<Round> summary;
  for (const Column& column : columns) summary.push_back(bench::medians(column.rounds));
  print_table(columns, summary, true);
  std::printf("\nThe X server's rows are its CPU while that program alone was on the display.\n");
  if (!missing.empty()) {
    std::printf("\nNot installed, so not measured: add with apt-get install");
    for (const std::string& package : missing) std::printf(" %s", package.c_str());
    std::printf("\n");
  }
  if (!options->verbose) return 0;
  for (int round = 0; round < options->rounds; ++round) {
    std::printf("\nround %d (%s)\n\n", round + 1, orders[static_cast<size_t>(round)].c_str());
    std::vector<Round> values;
    for (const Column& column : columns) values.push_back(column.rounds[static_cast<size_t>(round)]);
    print_table(columns, values, false);
  }
  return 0;
}
