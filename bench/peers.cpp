// peers: FALLWERK beside the terminal falling-block games a Linux player
// would pick instead, measured the same way.
//
// Runs FALLWERK and each of Debian's vitetris, bastet, tint and petris that
// is installed (it installs none; it names the packages to add) over several
// rounds, in an order rotated each round so that no program always runs
// after the same one.  Every run gets a fresh 80 x 25 pty (TERM=xterm-256color,
// COLORTERM=truecolor, LANG=C.UTF-8) that answers the primary device
// attributes as a terminal does and no other question, a fresh HOME and,
// for FALLWERK, a fresh game folder.  One run:
//   - start to first screen: from the child's exec (its own clock read, see
//     start_in_pty) to the first character other than a blank outside
//     escape sequences;
//   - through the program's menus to a game at its lowest level;
//   - 10 s of play without a key: its CPU time, and its output cut into
//     bursts (pieces less than 20 ms apart), one burst per fall of a game
//     left alone;
//   - 21 moves, Left and Right in turn, 150 ms apart: the time from the key's
//     write to the first byte of the answer, and the bytes of that burst;
//   - its peak memory (VmHWM), before it is ended.
// A raw echo on the same kind of pty, timed the same way, is the floor of the
// key latency; a bare process that only wakes and writes a fall's bytes at
// FALLWERK's pace is the floor of the CPU figures.  The table holds the
// medians over the rounds, and FALLWERK against the best peer for each
// figure, where lower is better.
//
//   peers [-r rounds] [-s seconds of play] [-v] [path/to/fallwerk]
//   -v also prints every round's figures.
#include <getopt.h>
#include <sys/utsname.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "game_folder.h"
#include "pty_session.h"

namespace {

constexpr int64_t kStepTimeoutUs = 3'000'000;
// In a game, its first pictures go out before anything is counted.
constexpr int64_t kSettleUs = 500'000;
// A player does not type in the moment a window shows; some programs drop
// what was typed ahead while they set up (bastet's menu).
constexpr int64_t kReadUs = 100'000;
constexpr int64_t kBurstGapUs = 20'000;
// What a VT220-class terminal with colour says it is.
constexpr const char* kDeviceAttributes = "\x1b[?62;22c";

enum Figure {
  kPeakMemory,
  kFirstScreen,
  kPlayCpu,
  kFallsPerSecond,
  kCpuPerFall,
  kBytesPerFall,
  kKeyLatency,
  kBytesPerMove,
  kFigureCount
};

struct FigureInfo {
  const char* label;
  int decimals;
  bool cost = true;  // lower is better; else a fact (a game's pace) with no ratio
};

constexpr std::array<FigureInfo, kFigureCount> kFigures = {{
    {"peak memory (VmHWM), KB", 0},
    {"start to first screen, ms", 2},
    {"CPU playing at the lowest level, no key, % of one core", 3},
    {"falls per second", 2, false},
    {"CPU per fall, µs", 0},
    {"bytes per fall", 0},
    {"key latency (median), ms", 3},
    {"bytes per move (median)", 0},
}};

// One program's figures in one round; nothing where it has none.
using Round = std::array<std::optional<double>, kFigureCount>;

// On the way to a game: wait until word shows, then type keys.
struct Step {
  const char* word;
  const char* keys;
};

struct Game {
  std::string name;
  std::string package;  // the Debian package that brings it; none for FALLWERK
  std::vector<std::string> argv;
  std::vector<Step> to_lowest_level;
  bool needs_game_folder = false;  // starts in a copy of the data files built beside it
};

Game fallwerk(const std::string& binary) {
  return {"FALLWERK",
          "",
          {binary},
          {{"to get help", "\r"}, {"Main menu", "S"}, {"Level", "1"}, {bench::kWellFrame, ""}},
          true};
}

// How each peer gets from its start to a game at its lowest level, found by
// hand in tmux.  A fresh HOME holds no settings, so each menu's first choice
// is its default.
std::vector<Game> peers() {
  return {
      // Main menu: 1-Player Game; its options: Level (0 .. 9, 0 chosen) starts
      // the game, which waits for a key.
      {"vitetris",
       "vitetris",
       {"/usr/games/vitetris"},
       {{"Highscores", "\r"}, {"Softdrop Speed", "\r"}, {"PRESS KEY", "\r"}}},
      // The menu's first entry plays at level 0, the only start it has.
      {"bastet", "bastet", {"/usr/games/bastet"}, {{"Play! (normal version)", "\r"}, {"Level:", ""}}},
      // Levels 1 .. 9; the game begins at once.
      {"tint", "tint", {"/usr/games/tint", "-l", "1"}, {{"Your level: 1", ""}}},
      // Asks for the level first (0 .. 9, 0 chosen).
      {"petris", "petris", {"/usr/games/petris"}, {{"Space for OK", " "}, {"Level:", ""}}},
  };
}

double ms(int64_t us) { return static_cast<double>(us) / 1000.0; }

// Ends a run that went wrong: what did not come about, and what became of
// the program.
[[noreturn]] void give_up(bench::Child& child, const std::string& what) {
  const auto status = child.wait_exit(0);
  throw std::runtime_error(status ? what + "; the program " + bench::describe_status(*status) : what);
}

// Output cut into bursts: pieces that come less than kBurstGapUs apart.
class Bursts {
 public:
  void add(int64_t at_us, ssize_t bytes) {
    if (count_ == 0 || at_us - last_us_ >= kBurstGapUs) ++count_;
    last_us_ = at_us;
    bytes_ += bytes;
  }
  int count() const { return count_; }
  long bytes() const { return bytes_; }
  int64_t last_us() const { return last_us_; }

 private:
  int count_ = 0;
  long bytes_ = 0;
  int64_t last_us_ = 0;
};

// From the exec to the first character shown, in ms.
double time_first_screen(bench::Child& child) {
  if (!child.exec_us()) give_up(child, "it did not start");
  const int64_t until_us = bench::monotonic_us() + kStepTimeoutUs;
  while (!child.shows_anything()) {
    if (child.read_some(until_us) <= 0) give_up(child, "it showed nothing");
  }
  return ms(bench::monotonic_us() - *child.exec_us());
}

void enter_lowest_level(bench::Child& child, const Game& game) {
  for (const Step& step : game.to_lowest_level) {
    if (!child.pump(bench::monotonic_us() + kStepTimeoutUs, step.word)) {
      give_up(child, std::string("no \"") + step.word + "\" on the way to a game");
    }
    child.pump(bench::monotonic_us() + kReadUs);
    child.forget_text();
    if (*step.keys) child.send(step.keys);
  }
  child.pump(bench::monotonic_us() + kSettleUs);
  if (!child.alive()) give_up(child, "the game ended as it began");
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
    while ((n = child.read_some(answer.last_us() + kBurstGapUs)) > 0) answer.add(bench::monotonic_us(), n);
    sizes.push_back(answer.bytes());
  }
  if (latencies_us.empty()) give_up(child, "no move was answered");
  round[kKeyLatency] = bench::median(latencies_us) / 1000.0;
  round[kBytesPerMove] = bench::median(sizes);
}

// The wake-ups alone: what any program that shows FALLWERK's falls pays for
// them on this machine.
Round bare_fall_round(int64_t play_us) {
  const auto child = bench::run_in_pty(bench::fall_forever);
  if (!child) throw std::runtime_error("no pty");
  child->pump(bench::monotonic_us() + kSettleUs);
  Round round;
  play_alone(*child, play_us, round);
  round[kBytesPerFall].reset();  // its own choice, no cost
  return round;
}

// One run of a game, in its own HOME (and FALLWERK in its own game folder).
Round play_round(const Game& game, int64_t play_us) {
  const BenchTempFolder home;
  const auto game_folder = game.needs_game_folder ? std::make_unique<BenchGameFolder>(game.argv[0]) : nullptr;
  const std::string& folder = game_folder ? game_folder->path() : home.path();
  if (home.path().empty() || folder.empty()) throw std::runtime_error("no temporary folder");

  const auto child = bench::start_in_pty({game.argv, folder, {{"HOME", home.path().c_str()}}});
  if (!child) throw std::runtime_error("no pty");
  child->answer_device_attributes(kDeviceAttributes);
  Round round;
  round[kFirstScreen] = time_first_screen(*child);
  enter_lowest_level(*child, game);
  play_alone(*child, play_us, round);
  time_moves(*child, round);
  const auto peak_kb = bench::peak_memory_kb(child->pid());
  if (!peak_kb) give_up(*child, "no VmHWM in /proc");
  round[kPeakMemory] = static_cast<double>(*peak_kb);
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

// What a command prints on its first line; empty if it fails.
std::string first_line_of(const std::string& command) {
  const bench::CFile pipe(popen((command + " 2>/dev/null").c_str(), "r"), &pclose);
  std::array<char, 256> line{};
  if (!pipe || !std::fgets(line.data(), static_cast<int>(line.size()), pipe.get())) return "";
  std::string text = line.data();
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

std::string shell_quoted(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// FALLWERK's commit, if the binary was built inside its git work tree.
std::string fallwerk_version(const std::string& binary) {
  const std::string folder = binary.substr(0, binary.rfind('/'));
  const std::string commit = first_line_of("git -C " + shell_quoted(folder) + " describe --always --dirty");
  return commit.empty() ? "?" : "git " + commit;
}

std::string package_version(const std::string& package) {
  const std::string version = first_line_of("dpkg-query -W -f='${Version}' " + package);
  return version.empty() ? "?" : version;
}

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

// Other work on the machine skews every figure: the load averages over the
// last 1 and 5 minutes.
std::string load() {
  std::ifstream loadavg("/proc/loadavg");
  std::string one_minute;
  std::string five_minutes;
  if (!(loadavg >> one_minute >> five_minutes)) return "unknown";
  return one_minute + " (1 min), " + five_minutes + " (5 min)";
}

// A column of the table: a program, or a floor.
struct Column {
  std::string name;
  std::string version;
  bool is_peer = false;
  std::function<Round()> run;
  std::vector<Round> rounds;
};

std::string format(const std::optional<double>& value, int decimals) {
  if (!value) return "–";
  std::array<char, 32> text{};
  std::snprintf(text.data(), text.size(), "%.*f", decimals, *value);
  return text.data();
}

// FALLWERK's figure over the lowest of the peers', and whose that is.
std::string against_best_peer(const std::vector<Column>& columns, const std::vector<Round>& values,
                              int figure) {
  const std::optional<double>& ours = values[0][figure];
  std::optional<double> best;
  std::string best_name;
  for (size_t i = 0; i < columns.size(); ++i) {
    const std::optional<double>& theirs = values[i][figure];
    if (columns[i].is_peer && theirs && (!best || *theirs < *best)) {
      best = theirs;
      best_name = columns[i].name;
    }
  }
  if (!ours || !best || *best <= 0) return "–";
  return format(*ours / *best, 2) + " (" + best_name + ")";
}

// Figures as rows, programs as columns (FALLWERK first), then the ratio.
void print_table(const std::vector<Column>& columns, const std::vector<Round>& values, bool with_versions) {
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
  for (int figure = 0; figure < kFigureCount; ++figure) {
    std::printf("| %s |", kFigures[figure].label);
    for (const Round& round : values) {
      std::printf(" %s |", format(round[figure], kFigures[figure].decimals).c_str());
    }
    std::printf(" %s |\n", kFigures[figure].cost ? against_best_peer(columns, values, figure).c_str() : "");
  }
}

// Each figure's median over the rounds that have it.
Round medians(const std::vector<Round>& rounds) {
  Round result;
  for (int figure = 0; figure < kFigureCount; ++figure) {
    std::vector<double> values;
    for (const Round& round : rounds) {
      if (round[figure]) values.push_back(*round[figure]);
    }
    if (!values.empty()) result[figure] = bench::median(values);
  }
  return result;
}

struct Options {
  int rounds = 5;
  int64_t play_us = 10'000'000;
  bool verbose = false;
  const char* binary = nullptr;
};

std::optional<Options> parse_options(int argc, char** argv) {
  Options options;
  for (int opt; (opt = getopt(argc, argv, "r:s:v")) != -1;) {
    if (opt == 'r') {
      options.rounds = std::atoi(optarg);
    } else if (opt == 's') {
      options.play_us = static_cast<int64_t>(std::atof(optarg) * 1e6);
    } else if (opt == 'v') {
      options.verbose = true;
    } else {
      return std::nullopt;
    }
  }
  if (optind < argc) options.binary = argv[optind++];
  if (optind < argc || options.rounds < 1 || options.play_us <= 0) return std::nullopt;
  return options;
}

// FALLWERK, the peers that are installed and the floors; missing gets the
// packages of the others.
std::vector<Column> contenders(const std::string& binary, int64_t play_us,
                               std::vector<std::string>& missing) {
  std::vector<Column> columns;
  columns.push_back({"FALLWERK", fallwerk_version(binary), false,
                     [game = fallwerk(binary), play_us] { return play_round(game, play_us); }});
  for (const Game& peer : peers()) {
    if (access(peer.argv[0].c_str(), X_OK) != 0) {
      missing.push_back(peer.package);
      continue;
    }
    columns.push_back({peer.name, package_version(peer.package), true,
                       [peer, play_us] { return play_round(peer, play_us); }});
  }
  columns.push_back({"raw echo", "", false, echo_round});
  columns.push_back({"bare wake + write", "", false, [play_us] { return bare_fall_round(play_us); }});
  return columns;
}

// Every column once a round, starting one further each round; a run that
// fails is reported and leaves its round empty.
void run_rounds(std::vector<Column>& columns, int rounds) {
  for (int round = 0; round < rounds; ++round) {
    std::fprintf(stderr, "peers: round %d of %d\n", round + 1, rounds);
    for (size_t i = 0; i < columns.size(); ++i) {
      Column& column = columns[(i + static_cast<size_t>(round)) % columns.size()];
      try {
        column.rounds.push_back(column.run());
      } catch (const std::exception& error) {
        std::fprintf(stderr, "peers: round %d, %s: %s\n", round + 1, column.name.c_str(), error.what());
        column.rounds.emplace_back();
      }
    }
  }
}

void print_report(const std::vector<Column>& columns, const Options& options,
                  const std::vector<std::string>& missing) {
  std::printf("peers: %d rounds, %.1f s of play each, on %s; load at the end %s\n\n", options.rounds,
              static_cast<double>(options.play_us) / 1e6, machine().c_str(), load().c_str());
  std::vector<Round> summary;
  for (const Column& column : columns) summary.push_back(medians(column.rounds));
  print_table(columns, summary, true);
  std::printf(
      "\nFalls per second is each game's pace at its lowest level, a rule of the game and no cost:\n"
      "the rows per fall and per move compare the work on one footing.  The raw echo is the pty's\n"
      "own floor for the key latency; the bare wake + write, a process that only wakes as often\n"
      "as FALLWERK's tile falls and writes a fall's bytes, is this machine's floor for its CPU.\n");
  if (!missing.empty()) {
    std::printf("\nNot installed, so not measured: add with apt-get install");
    for (const std::string& package : missing) std::printf(" %s", package.c_str());
    std::printf("\n");
  }
  if (!options.verbose) return;
  for (int round = 0; round < options.rounds; ++round) {
    std::printf("\nround %d\n\n", round + 1);
    std::vector<Round> values;
    for (const Column& column : columns) values.push_back(column.rounds[static_cast<size_t>(round)]);
    print_table(columns, values, false);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const auto options = parse_options(argc, argv);
  if (!options) {
    std::fprintf(stderr, "usage: peers [-r rounds] [-s seconds of play] [-v] [path/to/fallwerk]\n");
    return 2;
  }
  const std::string binary = bench::resolve_binary(options->binary);
  if (access(binary.c_str(), X_OK) != 0) {
    std::fprintf(stderr, "peers: no program at %s\n", binary.c_str());
    return 1;
  }
  std::vector<std::string> missing;
  std::vector<Column> columns = contenders(binary, options->play_us, missing);
  run_rounds(columns, options->rounds);
  print_report(columns, *options, missing);
  return 0;
}
