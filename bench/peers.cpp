// SPDX-License-Identifier: GPL-2.0-or-later
// peers: FALLWERK beside the terminal falling-block games a Linux player
// would pick instead, measured the same way.
//
// Runs FALLWERK and each of Debian's vitetris, bastet, tint and petris that
// is installed (it installs none; it names the packages to add) over several
// rounds.  Each round runs every program under each of the two settings a
// terminal usually gives (TERM=xterm-256color, with and without
// COLORTERM=truecolor), starts it a few more times only to time its start,
// and runs the floors, all in an order shuffled anew each round from a
// printed seed, so that no program always follows the same one.  Every run
// gets a fresh 80 x 25 pty (LANG=C.UTF-8) that answers the primary device
// attributes as a terminal does and no other question, a fresh HOME and,
// for FALLWERK, a fresh game folder.  One run:
//   - start to first screen: from the child's exec (its own clock read, see
//     start_in_pty) to the first character other than a blank outside
//     escape sequences;
//   - through the program's menus to a game at its lowest level;
//   - 21 moves, Left and Right in turn, 150 ms apart: the time from the key's
//     write to the first byte of the answer, and the bytes of that burst;
//   - some seconds of play without a key, long enough for a piece to fall
//     the whole well and land (the work a landing brings, a new piece or a
//     game's search for the worst one, is part of a fall's cost): its CPU
//     time, and its output cut into bursts (pieces less than 20 ms apart),
//     one burst per fall of a game left alone;
//   - its memory at that moment: peak resident (VmHWM), proportional (PSS)
//     and private (and the part of that it has written), before it is ended.
// A raw echo on the same kind of pty, timed the same way, is the floor of the
// key latency.  The floor of the CPU figures is a bare process that only
// wakes and writes a fall's bytes, at each game's own pace: a wake costs
// more the rarer the wakes.  The table holds the medians over the rounds,
// and FALLWERK against the best peer for each figure, where lower is better.
//
//   peers [-r rounds] [-n starts] [-s seconds of play] [-S seed] [-v] [path/to/fallwerk ...]
//   -n more starts per program, setting and round, timed to the first screen
//   only; -v also prints every round's figures.  Several builds of FALLWERK
//   (before and after a change) each get their column, named by the path
//   given, in the same rounds.
#include <getopt.h>
#include <sys/utsname.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "game_folder.h"
#include "games.h"
#include "pty_session.h"
#include "report.h"

namespace {

constexpr int64_t kStepTimeoutUs = 3'000'000;
// In a game, its first pictures go out before anything is counted.
constexpr int64_t kSettleUs = 500'000;

using bench::Bursts;
using bench::Game;
using bench::give_up;

// What terminals usually say of themselves (TERM is xterm-256color for
// both): a program that reads COLORTERM may send other colours.
struct Setting {
  const char* name;
  const char* colorterm;  // nullptr: unset
};
constexpr std::array<Setting, 2> kSettings = {{{"256 colours", nullptr}, {"truecolor", "truecolor"}}};
constexpr int kSettingCount = static_cast<int>(kSettings.size());

enum Figure {
  kPeakMemory,
  kProportionalMemory,
  kPrivateMemory,
  kWrittenMemory,
  kFirstScreen,
  kPlayCpu,
  kFallsPerSecond,
  kCpuPerFall,
  kBytesPerFall,
  kKeyLatency,
  kBytesPerMove,
  kFigureCount
};

// One program's figures in one round; nothing where it has none.
using Round = std::array<std::optional<double>, kFigureCount>;

double ms(int64_t us) { return static_cast<double>(us) / 1000.0; }

// From the exec to the first character shown, in ms.
double time_first_screen(bench::Child& child) {
  if (!child.exec_us()) give_up(child, "it did not start");
  const int64_t until_us = bench::monotonic_us() + kStepTimeoutUs;
  while (!child.shows_anything()) {
    if (child.read_some(until_us) <= 0) give_up(child, "it showed nothing");
  }
  return ms(bench::monotonic_us() - *child.exec_us());
}

// The game left alone for play_us: CPU, falls and bytes.
void play_alone(bench::Child& child, int64_t play_us, Round& round) {
  const auto cpu_before = bench::cpu_ns(child.pid());
  const int64_t start_us = bench::monotonic_us();
  Bursts output;
  while (bench::monotonic_us() < start_us + play_us) {
    const ssize_t n = child.read_some(start_us + play_us);
    if (n < 0) give_up(child, "the game ended while it played alone");
    if (n > 0) output.add(bench::monotonic_us(), n);
  }
  const auto cpu_after = bench::cpu_ns(child.pid());
  if (!cpu_before || !cpu_after) give_up(child, "no CPU time in /proc");
  const bench::CpuSample cpu{*cpu_after - *cpu_before, bench::monotonic_us() - start_us};
  round[kPlayCpu] = cpu.percent_of_core();
  round[kFallsPerSecond] = output.count() / cpu.seconds();
  if (output.count() == 0) return;
  round[kCpuPerFall] = cpu.used_ms() * 1000.0 / output.count();
  round[kBytesPerFall] = static_cast<double>(output.bytes()) / output.count();
}

// Left and Right in turn: the median time from a key's write to the first
// byte of the answer, and the median bytes of that answer's burst.
void time_moves(bench::Child& child, Round& round) {
  std::vector<int64_t> latencies_us;
  std::vector<long> sizes;
  int64_t next_us = bench::monotonic_us();
  for (int i = 0; i < bench::kMoves; ++i) {
    child.pump(next_us);
    next_us += bench::kMoveGapUs;
    const int64_t sent_us = bench::monotonic_us();
    child.send_cursor_key(i % 2 == 0 ? 'D' : 'C');
    ssize_t n = child.read_some(sent_us + bench::kMoveTimeoutUs);
    if (n < 0) give_up(child, "it ended during the moves");
    if (n == 0) continue;
    const int64_t first_us = bench::monotonic_us();
    latencies_us.push_back(first_us - sent_us);
    Bursts answer;
    answer.add(first_us, n);
    while ((n = child.read_some(answer.last_us() + bench::kBurstGapUs)) > 0)
      answer.add(bench::monotonic_us(), n);
    sizes.push_back(answer.bytes());
  }
  if (latencies_us.empty()) give_up(child, "no move was answered");
  round[kKeyLatency] = bench::median(latencies_us) / 1000.0;
  round[kBytesPerMove] = bench::median(sizes);
}

// A fall's worth of output: moves and blocks, as many bytes as asked.
std::string fall_bytes(size_t size) {
  static constexpr std::string_view kFall =
      "\x1b[5;30H    \x1b[6;28H  \xE2\x96\x88\xE2\x96\x88\xE2\x96\x88\xE2\x96\x88";
  std::string bytes;
  while (bytes.size() < size) bytes += kFall;
  bytes.resize(std::max<size_t>(size, 1));
  return bytes;
}

// The wake-ups alone at a game's pace, with its bytes: what any program that
// shows those falls pays for them on this machine.
Round bare_fall_round(double falls_per_second, double bytes_per_fall, int64_t play_us) {
  const auto period_ns = static_cast<int64_t>(1e9 / falls_per_second);
  const std::string bytes = fall_bytes(static_cast<size_t>(bytes_per_fall + 0.5));
  const auto child = bench::run_in_pty([&] { bench::wake_and_write_forever(period_ns, bytes); });
  if (!child) throw std::runtime_error("no pty");
  child->pump(bench::monotonic_us() + kSettleUs);
  Round round;
  play_alone(*child, play_us, round);
  round[kBytesPerFall].reset();  // its own choice, no cost
  return round;
}

// A game started in its own HOME (and FALLWERK in its own game folder,
// which home then holds), on a terminal of the given setting.
class Run {
 public:
  Run(const Game& game, const Setting& setting)
      : game_folder_(game.needs_game_folder ? std::make_unique<BenchGameFolder>(game.argv[0]) : nullptr) {
    const std::string& folder = game_folder_ ? game_folder_->path() : home_.path();
    if (home_.path().empty() || folder.empty()) throw std::runtime_error("no temporary folder");
    child_ = bench::start_in_pty(
        {game.argv, folder, {{"HOME", home_.path().c_str()}, {"COLORTERM", setting.colorterm}}});
    if (!child_) throw std::runtime_error("no pty");
    child_->answer_device_attributes(bench::kDeviceAttributes);
  }
  bench::Child& child() { return *child_; }

 private:
  const BenchTempFolder home_;
  const std::unique_ptr<BenchGameFolder> game_folder_;
  std::unique_ptr<bench::Child> child_;
};

double start_round(const Game& game, const Setting& setting) {
  Run run(game, setting);
  return time_first_screen(run.child());
}

Round play_round(const Game& game, const Setting& setting, int64_t play_us) {
  Run run(game, setting);
  bench::Child& child = run.child();
  Round round;
  round[kFirstScreen] = time_first_screen(child);
  bench::enter_lowest_level(child, game, kStepTimeoutUs, kSettleUs);
  // The moves first: a game left alone fills its well, and the fastest ends
  // soon after a long stretch of play.
  time_moves(child, round);
  play_alone(child, play_us, round);
  const auto memory = bench::memory_kb(child.pid());
  if (!memory) give_up(child, "no VmHWM or smaps_rollup in /proc");
  round[kPeakMemory] = static_cast<double>(memory->peak_kb);
  round[kProportionalMemory] = static_cast<double>(memory->proportional_kb);
  round[kPrivateMemory] = static_cast<double>(memory->private_kb);
  round[kWrittenMemory] = static_cast<double>(memory->written_kb);
  return round;
}

// Writes back each byte it reads, in raw mode: what the pty itself costs a
// key.
void echo() {
  termios mode{};
  tcgetattr(STDIN_FILENO, &mode);
  cfmakeraw(&mode);
  tcsetattr(STDIN_FILENO, TCSANOW, &mode);
  char c = 'R';  // ready: the line discipline no longer echoes on its own
  while (write(STDOUT_FILENO, &c, 1) == 1 && read(STDIN_FILENO, &c, 1) == 1) {
  }
}

Round echo_round() {
  const auto child = bench::run_in_pty(echo);
  if (!child) throw std::runtime_error("no pty");
  if (!child->pump(bench::monotonic_us() + kStepTimeoutUs, "R")) give_up(*child, "the echo did not start");
  Round moves;
  time_moves(*child, moves);
  Round round;
  round[kKeyLatency] = moves[kKeyLatency];
  return round;
}

// FALLWERK's commit, if the binary was built inside its git work tree.
std::string machine() {
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string model = "unknown CPU";
  for (std::string line; std::getline(cpuinfo, line);) {
    if (line.starts_with("model name")) {
      model = line.substr(line.find(':') + 2);
      break;
    }
  }
  utsname system{};
  uname(&system);
  return std::to_string(sysconf(_SC_NPROCESSORS_ONLN)) + " x " + model + ", " + system.sysname + " " +
         system.release;
}

std::optional<double> median_of(const std::vector<double>& values) {
  if (values.empty()) return std::nullopt;
  return bench::median(values);
}

// A column of the table: a program, or the raw echo.  Each round adds one
// entry to every vector.
struct Column {
  std::string name;
  std::string version;
  bool is_peer = false;
  std::optional<Game> game;  // none for the echo
  std::array<std::vector<Round>, kSettingCount> rounds;
  std::array<std::vector<std::vector<double>>, kSettingCount> starts_ms;
  std::vector<Round> floor_rounds;

  // Its figures in one setting, over the given rounds: the medians, the
  // start over every start timed.
  Round figures(int setting, size_t first_round, size_t end_round) const {
    const auto& all = rounds[static_cast<size_t>(setting)];
    Round result = bench::medians(std::vector<Round>{all.begin() + static_cast<std::ptrdiff_t>(first_round),
                                                     all.begin() + static_cast<std::ptrdiff_t>(end_round)});
    std::vector<double> starts;
    for (size_t r = first_round; r < end_round; ++r) {
      const auto& these = starts_ms[static_cast<size_t>(setting)][r];
      starts.insert(starts.end(), these.begin(), these.end());
    }
    result[kFirstScreen] = median_of(starts);
    return result;
  }

  // Its pace and bytes per fall so far, both settings together, for its floor.
  std::optional<std::pair<double, double>> pace() const {
    std::vector<Round> all;
    for (const auto& setting : rounds) all.insert(all.end(), setting.begin(), setting.end());
    const Round m = bench::medians(all);
    if (!m[kFallsPerSecond] || *m[kFallsPerSecond] <= 0 || !m[kBytesPerFall]) return std::nullopt;
    return std::pair{*m[kFallsPerSecond], *m[kBytesPerFall]};
  }
};

// A row of the table: a value for each column.
struct Row {
  std::string label;
  int decimals;
  bool cost;  // lower is better; else a fact (a game's pace) with no ratio
  std::vector<std::optional<double>> values;
};

// One build's figure over the lowest of the peers', whose that is, and, where
// it is higher, that it is behind.
std::string against_best_peer(const std::vector<Column>& columns, const Row& row,
                              const std::optional<double>& ours) {
  std::optional<double> best;
  std::string best_name;
  for (size_t i = 0; i < columns.size(); ++i) {
    const std::optional<double>& theirs = row.values[i];
    if (columns[i].is_peer && theirs && (!best || *theirs < *best)) {
      best = theirs;
      best_name = columns[i].name;
    }
  }
  if (!ours || !best || *best <= 0) return "–";
  const double ratio = *ours / *best;
  return bench::format(ratio, 2) + " (" + best_name + ")" + (ratio >= 1.005 ? ", behind" : "");
}

// FALLWERK's figure over the lowest of the peers', whose that is, and, where
// it is higher, that FALLWERK is behind; for each build of it measured.
std::string against_best_peer(const std::vector<Column>& columns, const Row& row) {
  std::string ratios;
  for (size_t i = 0; i < columns.size(); ++i) {
    if (columns[i].is_peer || !columns[i].game) continue;
    ratios += (ratios.empty() ? "" : "; ") + against_best_peer(columns, row, row.values[i]);
  }
  return ratios;
}

// The rows: each figure under both settings, beside the floor at each game's
// pace.  Where the echo has no setting, its one figure stands in both rows.
std::vector<Row> table_rows(const std::vector<Column>& columns, size_t first_round, size_t end_round) {
  std::array<std::vector<Round>, kSettingCount> by_setting;
  std::vector<Round> floors;
  std::vector<Round> paces;
  for (const Column& column : columns) {
    for (int s = 0; s < kSettingCount; ++s)
      by_setting[s].push_back(column.figures(s, first_round, end_round));
    floors.push_back(bench::medians(
        std::vector<Round>{column.floor_rounds.begin() + static_cast<std::ptrdiff_t>(first_round),
                           column.floor_rounds.begin() + static_cast<std::ptrdiff_t>(end_round)}));
    std::vector<Round> both;
    for (const auto& setting : column.rounds) {
      both.insert(both.end(), setting.begin() + static_cast<std::ptrdiff_t>(first_round),
                  setting.begin() + static_cast<std::ptrdiff_t>(end_round));
    }
    paces.push_back(bench::medians(both));
  }
  std::vector<Row> rows;
  const auto per_setting = [&](const std::string& label, int decimals, const auto& value) {
    for (int s = 0; s < kSettingCount; ++s) {
      Row row{label + ", " + kSettings[s].name, decimals, true, {}};
      for (size_t c = 0; c < columns.size(); ++c) row.values.push_back(value(by_setting[s][c], floors[c]));
      rows.push_back(std::move(row));
    }
  };
  const auto once = [&](const std::string& label, int decimals, bool cost, const auto& value) {
    Row row{label, decimals, cost, {}};
    for (size_t c = 0; c < columns.size(); ++c) row.values.push_back(value(paces[c], floors[c]));
    rows.push_back(std::move(row));
  };
  const auto figure = [](Figure f) { return [f](const Round& round, const Round&) { return round[f]; }; };
  per_setting("peak memory (VmHWM), KB", 0, figure(kPeakMemory));
  per_setting("proportional memory (PSS), KB", 0, figure(kProportionalMemory));
  per_setting("private memory, KB", 0, figure(kPrivateMemory));
  per_setting("of that written (Private_Dirty), KB", 0, figure(kWrittenMemory));
  per_setting("start to first screen, ms", 2, figure(kFirstScreen));
  per_setting("CPU playing at the lowest level, no key, % of one core", 3, figure(kPlayCpu));
  once("falls per second", 2, false, figure(kFallsPerSecond));
  per_setting("CPU per fall, µs", 0, figure(kCpuPerFall));
  once("floor at the game's pace: bare wake + write, CPU per fall, µs", 0, false,
       [](const Round&, const Round& floor) { return floor[kCpuPerFall]; });
  per_setting("CPU per fall above the floor, µs", 0,
              [](const Round& round, const Round& floor) -> std::optional<double> {
                if (!round[kCpuPerFall] || !floor[kCpuPerFall]) return std::nullopt;
                return *round[kCpuPerFall] - *floor[kCpuPerFall];
              });
  per_setting("bytes per fall", 0, figure(kBytesPerFall));
  per_setting("key latency (median), ms", 3, figure(kKeyLatency));
  per_setting("bytes per move (median)", 0, figure(kBytesPerMove));
  return rows;
}

// Figures as rows, programs as columns (FALLWERK first), then the ratio.
void print_table(const std::vector<Column>& columns, size_t first_round, size_t end_round,
                 bool with_versions) {
  std::printf("| figure |");
  for (const Column& column : columns) std::printf(" %s |", column.name.c_str());
  std::printf(" FALLWERK / best peer |\n|---|");
  for (size_t i = 0; i <= columns.size(); ++i) std::printf("---:|");
  std::printf("\n");
  if (with_versions) {
    std::printf("| version |");
    for (const Column& column : columns) std::printf(" %s |", column.version.c_str());
    std::printf(" |\n");
  }
  for (const Row& row : table_rows(columns, first_round, end_round)) {
    std::printf("| %s |", row.label.c_str());
    for (const auto& value : row.values) std::printf(" %s |", bench::format(value, row.decimals).c_str());
    std::printf(" %s |\n", row.cost ? against_best_peer(columns, row).c_str() : "");
  }
}

struct Options {
  int rounds = 5;
  int starts = 4;
  int64_t play_us = 25'000'000;
  uint64_t seed = 0;
  bool seeded = false;
  bool verbose = false;
  std::vector<const char*> binaries;  // none: the one built beside
};

std::optional<Options> parse_options(int argc, char** argv) {
  Options options;
  for (int opt; (opt = getopt(argc, argv, "r:n:s:S:v")) != -1;) {
    if (opt == 'r') {
      options.rounds = std::atoi(optarg);
    } else if (opt == 'n') {
      options.starts = std::atoi(optarg);
    } else if (opt == 's') {
      options.play_us = static_cast<int64_t>(std::atof(optarg) * 1e6);
    } else if (opt == 'S') {
      options.seed = std::strtoull(optarg, nullptr, 10);
      options.seeded = true;
    } else if (opt == 'v') {
      options.verbose = true;
    } else {
      return std::nullopt;
    }
  }
  while (optind < argc) options.binaries.push_back(argv[optind++]);
  if (options.rounds < 1 || options.starts < 0 || options.play_us <= 0) return std::nullopt;
  if (!options.seeded) options.seed = static_cast<uint64_t>(bench::monotonic_us());
  return options;
}

// FALLWERK (each build given, by the path given), the peers that are
// installed and the echo; missing gets the packages of the others.
std::vector<Column> contenders(const std::vector<std::pair<std::string, std::string>>& builds,
                               std::vector<std::string>& missing) {
  std::vector<Column> columns;
  for (const auto& [given, binary] : builds) {
    const std::string name = builds.size() == 1 ? "FALLWERK" : "FALLWERK " + given;
    columns.push_back({name, bench::fallwerk_version(binary), false, bench::fallwerk(binary)});
  }
  for (const Game& peer : bench::peers()) {
    if (access(peer.argv[0].c_str(), X_OK) != 0) {
      missing.push_back(peer.package);
      continue;
    }
    columns.push_back({peer.name, bench::package_version(peer.package), true, peer});
  }
  columns.push_back({"raw echo", "", false, std::nullopt});
  return columns;
}

// One thing to run in a round.
struct Unit {
  enum Kind { kPlay, kStart, kFloor, kEcho } kind;
  size_t column;
  int setting = 0;
};

// Runs unit and files its figures under the round that was begun last; a
// run that fails is reported and leaves its place empty.
void run_unit(Column& column, const Unit& unit, int64_t play_us, int round) {
  const auto s = static_cast<size_t>(unit.setting);
  try {
    switch (unit.kind) {
      case Unit::kPlay: column.rounds[s].back() = play_round(*column.game, kSettings[s], play_us); break;
      case Unit::kStart: column.starts_ms[s].back().push_back(start_round(*column.game, kSettings[s])); break;
      case Unit::kFloor: {
        const auto [per_second, bytes] = *column.pace();
        column.floor_rounds.back() = bare_fall_round(per_second, bytes, play_us);
        break;
      }
      case Unit::kEcho: {
        const Round latency = echo_round();
        for (auto& rounds : column.rounds) rounds.back() = latency;
        break;
      }
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "peers: round %d, %s: %s\n", round + 1, column.name.c_str(), error.what());
  }
  if (unit.kind == Unit::kPlay) {
    if (const auto& first = column.rounds[s].back()[kFirstScreen])
      column.starts_ms[s].back().push_back(*first);
  }
}

// Every program once in each setting and starts more times, its floor, the
// echo: in an order shuffled anew each round.  A floor needs its game's
// pace; in the first round it waits until the game has run.
void run_rounds(std::vector<Column>& columns, const Options& options) {
  std::mt19937_64 random(options.seed);
  for (int round = 0; round < options.rounds; ++round) {
    std::fprintf(stderr, "peers: round %d of %d\n", round + 1, options.rounds);
    std::vector<Unit> units;
    for (size_t c = 0; c < columns.size(); ++c) {
      Column& column = columns[c];
      for (int s = 0; s < kSettingCount; ++s) {
        column.rounds[s].emplace_back();
        column.starts_ms[s].emplace_back();
      }
      column.floor_rounds.emplace_back();
      if (!column.game) {
        units.push_back({Unit::kEcho, c});
        continue;
      }
      units.push_back({Unit::kFloor, c});
      for (int s = 0; s < kSettingCount; ++s) {
        units.push_back({Unit::kPlay, c, s});
        for (int k = 0; k < options.starts; ++k) units.push_back({Unit::kStart, c, s});
      }
    }
    std::shuffle(units.begin(), units.end(), random);
    std::vector<Unit> waiting;
    for (const Unit& unit : units) {
      if (unit.kind == Unit::kFloor && !columns[unit.column].pace()) {
        waiting.push_back(unit);
        continue;
      }
      run_unit(columns[unit.column], unit, options.play_us, round);
      if (unit.kind != Unit::kPlay) continue;
      std::erase_if(waiting, [&](const Unit& floor) {
        if (floor.column != unit.column || !columns[floor.column].pace()) return false;
        run_unit(columns[floor.column], floor, options.play_us, round);
        return true;
      });
    }
    for (const Unit& floor : waiting) {
      std::fprintf(stderr, "peers: round %d, %s: no pace for its floor\n", round + 1,
                   columns[floor.column].name.c_str());
    }
  }
}

void print_report(const std::vector<Column>& columns, const Options& options, const std::string& load_before,
                  const std::vector<std::string>& missing) {
  std::printf(
      "peers: %d rounds, %d more starts each, %.1f s of play each, order seed %llu, on %s; load at the start "
      "%s, "
      "at the end %s\n\n",
      options.rounds, options.starts, static_cast<double>(options.play_us) / 1e6,
      static_cast<unsigned long long>(options.seed), machine().c_str(), load_before.c_str(),
      bench::load().c_str());
  print_table(columns, 0, static_cast<size_t>(options.rounds), true);
  std::printf(
      "\nEach figure under TERM=xterm-256color alone (256 colours) and with COLORTERM=truecolor.  Falls\n"
      "per second is each game's pace at its lowest level, a rule of the game and no cost: the rows per\n"
      "fall and per move compare the work on one footing.  The raw echo is the pty's own floor for the\n"
      "key latency; the floor at the game's pace, a process that only wakes as often as that game's\n"
      "piece falls and writes as many bytes, is this machine's floor for its CPU.  Memory is taken at\n"
      "the end of the play: VmHWM counts shared libraries whole, PSS shares each page among the\n"
      "processes that map it, private memory is what no other process maps, and of that the part\n"
      "written is what only swap could take (the rest is read again from the program's file).\n");
  if (!missing.empty()) {
    std::printf("\nNot installed, so not measured: add with apt-get install");
    for (const std::string& package : missing) std::printf(" %s", package.c_str());
    std::printf("\n");
  }
  if (!options.verbose) return;
  for (int round = 0; round < options.rounds; ++round) {
    std::printf("\nround %d\n\n", round + 1);
    print_table(columns, static_cast<size_t>(round), static_cast<size_t>(round) + 1, false);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const auto options = parse_options(argc, argv);
  if (!options) {
    std::fprintf(
        stderr,
        "usage: peers [-r rounds] [-n starts] [-s seconds of play] [-S seed] [-v] [path/to/fallwerk ...]\n");
    return 2;
  }
  std::vector<std::pair<std::string, std::string>> builds;
  for (const char* given : options->binaries) builds.emplace_back(given, bench::resolve_binary(given));
  if (builds.empty()) builds.emplace_back("", bench::resolve_binary(nullptr));
  for (const auto& [given, binary] : builds) {
    if (access(binary.c_str(), X_OK) == 0) continue;
    std::fprintf(stderr, "peers: no program at %s\n", binary.c_str());
    return 1;
  }
  std::fprintf(stderr, "peers: order seed %llu\n", static_cast<unsigned long long>(options->seed));
  const std::string load_before = bench::load();
  std::vector<std::string> missing;
  std::vector<Column> columns = contenders(builds, missing);
  run_rounds(columns, *options);
  print_report(columns, *options, load_before, missing);
  return 0;
}
