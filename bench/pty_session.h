// SPDX-License-Identifier: GPL-2.0-or-later
// The real fallwerk binary driven from a pseudo-terminal, for the benchmarks
// and the tests that need the real binary on a terminal of their making.
//
// The child runs in a throwaway game folder (game_folder.h) on an 80 x 25
// truecolor UTF-8 terminal, the way a player would start it, unless told
// otherwise.  The parent reads everything it writes (a full pty would stall
// it), keeps the visible text so that a benchmark can wait for a window to
// appear, can keep every byte and answer the terminal's questions the way a
// chosen terminal would, and reads the child's CPU time from /proc.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "game_folder.h"
#include "measure.h"

namespace bench {

// How long a start or an answer may take at most; on a machine busy with
// other work that can be seconds.
constexpr int64_t kStartTimeoutUs = 10'000'000;
constexpr int64_t kAnswerTimeoutUs = 10'000'000;

// The fallwerk that was built beside the bench/ directory, if there is one.
inline std::string default_binary() {
  const std::string path = built_beside_bench("fallwerk");
  if (!path.empty() && access(path.c_str(), X_OK) == 0) return path;
  return "build/fallwerk";
}

// The binary to run, given or built beside bench/, as an absolute path: the
// child starts in its game folder, where a relative one is not found.  One
// that does not exist stays as given, for the error message.
inline std::string resolve_binary(const char* given) {
  const std::string path = given ? given : default_binary();
  std::array<char, PATH_MAX> absolute{};
  return realpath(path.c_str(), absolute.data()) ? std::string(absolute.data()) : path;
}

// What a terminal makes of a program's output, as far as the benchmarks
// need it: the text it shows, escape sequences left out, so words split by
// colour changes are still found; whether anything has been shown yet; how
// often the primary device attributes were asked for; and which form of the
// cursor keys the program asked for.  Only the tail of the text is kept: a
// window is looked for soon after it was drawn.
class TerminalView {
 public:
  void append(const char* data, size_t n) {
    for (size_t i = 0; i < n; ++i) take(static_cast<unsigned char>(data[i]));
    constexpr size_t kKeep = 64 * 1024;
    if (text_.size() > 2 * kKeep) text_.erase(0, text_.size() - kKeep);
  }
  bool contains(const char* word) const { return text_.find(word) != std::string::npos; }
  void clear() { text_.clear(); }
  // A character other than a blank has come: something shows.
  bool shown_anything() const { return shown_anything_; }
  int device_attribute_questions() const { return device_attribute_questions_; }
  bool application_cursor_keys() const { return application_cursor_keys_; }

 private:
  // ESC [ is a control sequence, ESC ] P X ^ _ open a string up to BEL or
  // ESC \, ESC with intermediates (ESC ( B) ends at its final byte.  The
  // Linux console's palette sequences, ESC ] P nrrggbb and ESC ] R, have no
  // end mark; an OSC never starts with those letters.
  enum class State {
    kText,
    kEscape,
    kEscapeIntermediate,
    kCsi,
    kOscStart,
    kConsolePalette,
    kString,
    kStringEscape
  };

  void take(unsigned char c) {
    switch (state_) {
      case State::kText:
        if (c == 0x1B) {
          state_ = State::kEscape;
        } else if (c >= 0x20 && c != 0x7F) {
          text_ += static_cast<char>(c);
          if (c != ' ') shown_anything_ = true;
        }
        break;
      case State::kEscape:
        if (c == '[') {
          state_ = State::kCsi;
          csi_.clear();
        } else if (c == ']') {
          state_ = State::kOscStart;
        } else if (c == 'P' || c == 'X' || c == '^' || c == '_') {
          state_ = State::kString;
        } else {
          state_ = c >= 0x20 && c <= 0x2F ? State::kEscapeIntermediate : State::kText;
        }
        break;
      case State::kEscapeIntermediate:
        if (c < 0x20 || c > 0x2F) state_ = State::kText;
        break;
      case State::kCsi:
        if (c == 0x1B) {
          state_ = State::kEscape;
        } else if (c >= 0x40 && c <= 0x7E) {
          state_ = State::kText;
          finish_csi(static_cast<char>(c));
        } else {
          csi_ += static_cast<char>(c);
        }
        break;
      case State::kOscStart:
        if (c == 'P') {
          state_ = State::kConsolePalette;
          palette_digits_left_ = 7;
        } else if (c == 'R' || c == 0x07) {
          state_ = State::kText;
        } else {
          state_ = c == 0x1B ? State::kStringEscape : State::kString;
        }
        break;
      case State::kConsolePalette:
        if (--palette_digits_left_ == 0) state_ = State::kText;
        break;
      case State::kString:
        if (c == 0x07) {
          state_ = State::kText;
        } else if (c == 0x1B) {
          state_ = State::kStringEscape;
        }
        break;
      case State::kStringEscape: state_ = c == '\\' ? State::kText : State::kString; break;
    }
  }

  void finish_csi(char final) {
    if (final == 'c' && (csi_.empty() || csi_ == "0")) ++device_attribute_questions_;
    // DECCKM, mode 1, may come with other private modes: CSI ? 1 ; 1049 h.
    if ((final == 'h' || final == 'l') && csi_.starts_with('?')) {
      size_t at = 1;
      while (at <= csi_.size()) {
        const size_t end = std::min(csi_.find(';', at), csi_.size());
        if (csi_.compare(at, end - at, "1") == 0) application_cursor_keys_ = final == 'h';
        at = end + 1;
      }
    }
  }

  State state_ = State::kText;
  std::string csi_;  // parameters and intermediates of the control sequence under way
  int palette_digits_left_ = 0;
  std::string text_;
  bool shown_anything_ = false;
  int device_attribute_questions_ = 0;
  bool application_cursor_keys_ = false;
};

// The child on the other end of the pty.  Killed and reaped if it is still
// there when this goes.
class Child {
 public:
  Child(pid_t pid, int master, std::optional<int64_t> exec_us = std::nullopt)
      : pid_(pid), master_(master), exec_us_(exec_us) {}
  ~Child() {
    if (!reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(master_);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }
  // When the child was about to exec the program (monotonic_us()).
  std::optional<int64_t> exec_us() const { return exec_us_; }
  bool shows(const char* word) const { return text_.contains(word); }
  bool shows_anything() const { return text_.shown_anything(); }
  void forget_text() { text_.clear(); }

  // Keeps every byte from now on (raw()).
  void record() { record_ = true; }
  const std::string& raw() const { return raw_; }
  // Sends reply once question has come (recorded bytes only).
  void answer(std::string question, std::string reply) {
    answers_.emplace_back(std::move(question), std::move(reply));
  }
  // Sends reply each time the primary device attributes are asked for, as a
  // terminal does: a program may wait for it before it draws.
  void answer_device_attributes(std::string reply) { device_attributes_ = std::move(reply); }

  // Waits until until_us for output and takes what is there: the number of
  // bytes, 0 if none came in time, -1 once the child has closed the terminal.
  ssize_t read_some(int64_t until_us) {
    std::array<char, 4096> buf{};
    for (;;) {
      const int64_t left_us = until_us - monotonic_us();
      if (left_us <= 0) return 0;
      pollfd p{master_, POLLIN, 0};
      const int r = poll(&p, 1, static_cast<int>((left_us + 999) / 1000));
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) continue;
      const ssize_t n = read(master_, buf.data(), buf.size());
      if (n <= 0) return -1;
      text_.append(buf.data(), static_cast<size_t>(n));
      for (; answered_questions_ < text_.device_attribute_questions(); ++answered_questions_) {
        if (!device_attributes_.empty()) send(device_attributes_.c_str());
      }
      if (record_) {
        raw_.append(buf.data(), static_cast<size_t>(n));
        for (auto& [question, reply] : answers_) {
          // Only the new bytes, and the tail a question may have begun in.
          const size_t from = raw_.size() - static_cast<size_t>(n);
          const size_t at = from - std::min(from, question.size() - 1);
          if (!reply.empty() && raw_.find(question, at) != std::string::npos)
            send(std::exchange(reply, "").c_str());
        }
      }
      return n;
    }
  }

  // Reads (and drops) output until until_us; stops early once word shows.
  bool pump(int64_t until_us, const char* word = nullptr) {
    for (;;) {
      if (word && shows(word)) return true;
      if (monotonic_us() >= until_us) return false;
      if (read_some(until_us) < 0) {
        // The child has closed the terminal: it is gone.
        sleep_until(until_us);
        return false;
      }
    }
  }

  void send(const char* bytes) { (void)!write(master_, bytes, std::char_traits<char>::length(bytes)); }

  // A cursor key (final 'A' to 'D') as a terminal sends it in the mode the
  // program chose: ESC O D after it asked for application cursor keys.
  void send_cursor_key(char final) {
    const char key[] = {'\x1b', text_.application_cursor_keys() ? 'O' : '[', final, '\0'};
    send(key);
  }

  // The terminal's new size (the child gets SIGWINCH).
  void resize(int columns, int rows) {
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(columns);
    ws.ws_row = static_cast<unsigned short>(rows);
    ioctl(master_, TIOCSWINSZ, &ws);
  }

  // Waits up to timeout_us for the child to end without reading what it
  // writes, as a terminal that has stopped reading; its wait status.
  std::optional<int> reap(int64_t timeout_us) {
    const int64_t until = monotonic_us() + timeout_us;
    while (alive()) {
      if (monotonic_us() >= until) return std::nullopt;
      sleep_until(std::min(until, monotonic_us() + 10'000));
    }
    return status_;
  }

  bool alive() {
    if (reaped_) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      reaped_ = true;
      status_ = status;
      return false;
    }
    return true;
  }

  // Waits up to timeout_us for the child to end; its wait status.
  std::optional<int> wait_exit(int64_t timeout_us) {
    const int64_t until = monotonic_us() + timeout_us;
    while (alive()) {
      if (monotonic_us() >= until) return std::nullopt;
      pump(std::min(until, monotonic_us() + 20'000));
    }
    // What it wrote last may still wait in the pty.
    while (read_some(monotonic_us() + 20'000) > 0) {
    }
    return status_;
  }

 private:
  pid_t pid_;
  int master_;
  bool reaped_ = false;
  int status_ = 0;
  std::optional<int64_t> exec_us_;
  TerminalView text_;
  std::string device_attributes_;
  int answered_questions_ = 0;
  bool record_ = false;
  std::string raw_;
  std::vector<std::pair<std::string, std::string>> answers_;
};

// Writes into the terminal of pid, through the child's own side of it, until
// it takes no more: from then on the terminal reads nothing, as a stalled
// link.  False when that side cannot be opened.
inline bool fill_terminal(pid_t pid) {
  std::array<char, PATH_MAX> path{};
  const std::string link = "/proc/" + std::to_string(pid) + "/fd/1";
  if (readlink(link.c_str(), path.data(), path.size() - 1) <= 0) return false;
  const int fd = open(path.data(), O_WRONLY | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return false;
  const std::string chunk(4096, 'z');
  while (write(fd, chunk.data(), chunk.size()) > 0) {
  }
  while (write(fd, "z", 1) > 0) {
  }
  close(fd);
  return true;
}

// forkpty on a fresh terminal, 80 x 25 unless told: the child's pid, 0 in
// the child, -1 when no pty can be had.
inline pid_t fork_in_pty(int& master, int columns = 80, int rows = 25) {
  winsize ws{};
  ws.ws_col = static_cast<unsigned short>(columns);
  ws.ws_row = static_cast<unsigned short>(rows);
  return forkpty(&master, nullptr, nullptr, &ws);
}

// An environment variable for the child: a value, or nullptr to unset it.
using EnvSetting = std::pair<const char*, const char*>;

// A program to start on a pty: its arguments (the first names the program),
// the folder it starts in, its environment beyond the defaults and the
// terminal's size.
struct Launch {
  std::vector<std::string> argv;
  std::string folder;
  std::vector<EnvSetting> env;
  int columns = 80;
  int rows = 25;
  // Run as this user (root can): as after su, the terminal is not its own.
  std::optional<uid_t> user;
};

// The time a child sent just before its exec; nothing if it ended before.
inline std::optional<int64_t> read_exec_time(int pipe) {
  int64_t at_us = 0;
  ssize_t n = 0;
  while ((n = read(pipe, &at_us, sizeof at_us)) < 0 && errno == EINTR) {
  }
  if (n != sizeof at_us) return std::nullopt;
  return at_us;
}

// Starts the program on a fresh pty of the launch's size; nullptr (and errno) if the pty
// cannot be had.  A child that cannot enter the folder or run the program
// exits at once with 126 or 127.  The child reads the clock right before it
// execs and passes the time on a pipe that the exec closes: a start is timed
// from there, without the fork and the pty's set-up.
inline std::unique_ptr<Child> start_in_pty(const Launch& launch) {
  std::vector<char*> argv;
  for (const std::string& arg : launch.argv) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  std::array<int, 2> stamp{};
  if (launch.argv.empty() || pipe2(stamp.data(), O_CLOEXEC) != 0) return nullptr;
  int master = -1;
  const pid_t pid = fork_in_pty(master, launch.columns, launch.rows);
  if (pid == 0) {
    setenv("TERM", "xterm-256color", 1);
    setenv("COLORTERM", "truecolor", 1);
    setenv("LANG", "C.UTF-8", 1);
    unsetenv("LC_ALL");
    for (const auto& [name, value] : launch.env) {
      if (value) {
        setenv(name, value, 1);
      } else {
        unsetenv(name);
      }
    }
    if (launch.folder.empty() || chdir(launch.folder.c_str()) != 0) _exit(126);
    if (launch.user && (setgroups(0, nullptr) != 0 || setgid(*launch.user) != 0 || setuid(*launch.user) != 0))
      _exit(126);
    const int64_t exec_us = monotonic_us();
    (void)!write(stamp[1], &exec_us, sizeof exec_us);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(stamp[1]);
  const std::optional<int64_t> exec_us = pid > 0 ? read_exec_time(stamp[0]) : std::nullopt;
  close(stamp[0]);
  if (pid < 0) return nullptr;
  return std::make_unique<Child>(pid, master, exec_us);
}

// Starts binary in folder on a fresh 80 x 25 pty, as above; env changes the
// environment after the defaults are set.
inline std::unique_ptr<Child> start_in_pty(const std::string& binary, const BenchGameFolder& folder,
                                           const std::vector<EnvSetting>& env = {}) {
  return start_in_pty(Launch{{binary}, folder.path(), env});
}

// Runs body in a child on a fresh 80 x 25 pty: a stand-in that a benchmark
// measures for scale.  nullptr (and errno) if the pty cannot be had.
template <typename Body>
inline std::unique_ptr<Child> run_in_pty(const Body& body) {
  int master = -1;
  const pid_t pid = fork_in_pty(master);
  if (pid < 0) return nullptr;
  if (pid == 0) {
    body();
    _exit(0);
  }
  return std::make_unique<Child>(pid, master);
}

// Wakes every 9 ticks of the PC's clock (9 x 65536 / 1193182 s) and writes
// the bytes of one fall, nothing else.
inline void fall_forever() {
  static constexpr char kFall[] =
      "\x1b[5;30H    \x1b[6;28H  \xE2\x96\x88\xE2\x96\x88\xE2\x96\x88\xE2\x96\x88";
  for (;;) {
    const timespec period{0, 494'327'000};
    ppoll(nullptr, 0, &period, nullptr);
    if (write(STDOUT_FILENO, kFall, sizeof kFall - 1) < 0) return;
  }
}

// Wakes every period_ns and writes bytes, nothing else: the least any
// program that shows a fall at that pace must pay.
inline void wake_and_write_forever(int64_t period_ns, const std::string& bytes) {
  for (;;) {
    const timespec period{static_cast<time_t>(period_ns / 1'000'000'000),
                          static_cast<long>(period_ns % 1'000'000'000)};
    ppoll(nullptr, 0, &period, nullptr);
    if (write(STDOUT_FILENO, bytes.data(), bytes.size()) < 0) return;
  }
}

// How far the start went.
enum class Start { kMainMenu, kStartScreen, kNotStarted, kDiedBeforeMenu };

// Answers the intro, which comes after its animation and waits for its OK,
// and waits for the main menu.
inline Start enter_main_menu(Child& child) {
  if (!child.pump(monotonic_us() + kStartTimeoutUs, "to get help") && !child.alive())
    return Start::kNotStarted;
  child.send("\r");
  const bool in_menu = child.pump(monotonic_us() + kStartTimeoutUs, "Main menu");
  if (!child.alive()) return Start::kDiedBeforeMenu;
  return in_menu ? Start::kMainMenu : Start::kStartScreen;
}

// A C stream and how to close it (fclose, pclose).
using CFile = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// /proc/PID/name, for reading; null if pid is gone.
inline CFile open_proc(pid_t pid, const char* name) {
  const std::string path = "/proc/" + std::to_string(pid) + "/" + name;
  return CFile(std::fopen(path.c_str(), "r"), &std::fclose);
}

// CPU time of pid in nanoseconds: the first field of /proc/PID/schedstat, or
// utime + stime from /proc/PID/stat, which only counts in clock ticks.
inline std::optional<long long> cpu_ns(pid_t pid) {
  if (const CFile sched = open_proc(pid, "schedstat"); sched) {
    unsigned long long run_ns = 0;
    if (std::fscanf(sched.get(), "%llu", &run_ns) == 1) return static_cast<long long>(run_ns);
  }
  const CFile file = open_proc(pid, "stat");
  if (!file) return std::nullopt;
  std::array<char, 1024> line{};
  if (!std::fgets(line.data(), static_cast<int>(line.size()), file.get())) return std::nullopt;
  // The name in parentheses may hold anything: count fields after its end.
  const char* rest = std::strrchr(line.data(), ')');
  if (!rest) return std::nullopt;
  unsigned long long utime = 0;
  unsigned long long stime = 0;
  // Fields 3 (state) to 15; utime and stime are 14 and 15.
  if (std::sscanf(rest + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &utime, &stime) != 2) {
    return std::nullopt;
  }
  return static_cast<long long>((utime + stime) * 1'000'000'000ULL /
                                static_cast<unsigned long long>(sysconf(_SC_CLK_TCK)));
}

// The most memory pid has had resident so far (VmHWM), in KB.
inline std::optional<long> peak_memory_kb(pid_t pid) {
  const CFile file = open_proc(pid, "status");
  if (!file) return std::nullopt;
  std::array<char, 256> line{};
  long kb = 0;
  while (std::fgets(line.data(), static_cast<int>(line.size()), file.get())) {
    if (std::sscanf(line.data(), "VmHWM: %ld kB", &kb) == 1) return kb;
  }
  return std::nullopt;
}

// What pid holds in memory now, in KB: its peak resident set (VmHWM), which
// counts every page it maps whole, even one that hundreds of processes
// share; its proportional set (PSS), each page divided among the processes
// that map it; and its private pages (clean and dirty), which no other
// process maps, and which its end gives back; of those, the ones it has
// written (Private_Dirty), which only swap could take from it, where clean
// ones are read again from the file when needed.
struct Memory {
  long peak_kb = 0;
  long proportional_kb = 0;
  long private_kb = 0;
  long written_kb = 0;
};

inline std::optional<Memory> memory_kb(pid_t pid) {
  const auto peak = peak_memory_kb(pid);
  const CFile file = open_proc(pid, "smaps_rollup");
  if (!peak || !file) return std::nullopt;
  Memory memory{*peak};
  bool has_pss = false;
  std::array<char, 256> line{};
  long kb = 0;
  while (std::fgets(line.data(), static_cast<int>(line.size()), file.get())) {
    if (std::sscanf(line.data(), "Pss: %ld kB", &kb) == 1) {
      memory.proportional_kb = kb;
      has_pss = true;
    } else if (std::sscanf(line.data(), "Private_Clean: %ld kB", &kb) == 1) {
      memory.private_kb += kb;
    } else if (std::sscanf(line.data(), "Private_Dirty: %ld kB", &kb) == 1) {
      memory.private_kb += kb;
      memory.written_kb = kb;
    }
  }
  if (!has_pss) return std::nullopt;
  return memory;
}

// The child's CPU time over the next duration_us, its output drained;
// nothing if it died on the way.
inline std::optional<CpuSample> measure_cpu(Child& child, int64_t duration_us) {
  const auto before = cpu_ns(child.pid());
  const int64_t start_us = monotonic_us();
  child.pump(start_us + duration_us);
  const int64_t elapsed_us = monotonic_us() - start_us;
  const auto after = cpu_ns(child.pid());
  if (!before || !after || !child.alive()) return std::nullopt;
  return CpuSample{*after - *before, elapsed_us};
}

// From the main menu: Esc asks whether to quit, Enter says yes.
struct QuitResult {
  bool asked = false;         // the question came up
  std::optional<int> status;  // how the program ended; nothing if it did not
};

inline QuitResult quit_from_main_menu(Child& child) {
  QuitResult result;
  child.forget_text();
  child.send("\x1b");
  result.asked = child.pump(monotonic_us() + kAnswerTimeoutUs, "Sure to quit");
  child.send("\r");
  result.status = child.wait_exit(kAnswerTimeoutUs);
  return result;
}

// A wait status in words.
inline std::string describe_status(int status) {
  if (WIFSIGNALED(status)) return "died of signal " + std::to_string(WTERMSIG(status));
  return "exited with code " + std::to_string(WEXITSTATUS(status));
}

}  // namespace bench
