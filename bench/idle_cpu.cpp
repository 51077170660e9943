// idle_cpu: how much CPU fallwerk burns while it waits in its main menu.
//
// Runs the real binary in a throwaway game folder and a pseudo-terminal
// (80 x 25, a truecolor UTF-8 terminal), answers the intro, then samples the
// child's CPU time over 10 s while draining its output: /proc/PID/schedstat
// in nanoseconds (utime + stime in clock ticks, 10 ms apart, where the
// kernel lacks it).  A program that sleeps in poll() shows next to nothing.
//
//   idle_cpu [path/to/fallwerk]
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <string>

#include "game_folder.h"

namespace {

constexpr int64_t kMeasureUs = 10'000'000;
constexpr int64_t kStartTimeoutUs = 3'000'000;

int64_t monotonic_us() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1'000'000 + ts.tv_nsec / 1000;
}

std::string default_binary() {
  std::array<char, PATH_MAX> self{};
  const ssize_t n = readlink("/proc/self/exe", self.data(), self.size() - 1);
  if (n > 0) {
    std::string path(self.data(), static_cast<size_t>(n));
    path = path.substr(0, path.rfind('/')) + "/../fallwerk";
    if (access(path.c_str(), X_OK) == 0) return path;
  }
  return "build/fallwerk";
}

// The text a terminal would show, escape sequences left out, so words split
// by colour changes are still found.
void append_visible(std::string& text, const char* data, size_t n) {
  static int state = 0;  // 0 text, 1 after ESC, 2 inside CSI
  for (size_t i = 0; i < n; ++i) {
    const auto c = static_cast<unsigned char>(data[i]);
    if (state == 1) {
      state = c == '[' ? 2 : 0;
    } else if (state == 2) {
      if (c >= 0x40 && c <= 0x7E) state = 0;
    } else if (c == 0x1B) {
      state = 1;
    } else if (c >= 0x20) {
      text += static_cast<char>(c);
    }
  }
  constexpr size_t kKeep = 64 * 1024;
  if (text.size() > 2 * kKeep) text.erase(0, text.size() - kKeep);
}

class Child {
 public:
  Child(pid_t pid, int master) : pid_(pid), master_(master) {}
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
  const std::string& text() const { return text_; }
  void forget_text() { text_.clear(); }

  // Reads (and drops) output until until_us; stops early once text shows.
  bool pump(int64_t until_us, const char* text = nullptr) {
    std::array<char, 4096> buf{};
    for (;;) {
      if (text && text_.find(text) != std::string::npos) return true;
      const int64_t left_us = until_us - monotonic_us();
      if (left_us <= 0) return false;
      pollfd p{master_, POLLIN, 0};
      const int r = poll(&p, 1, static_cast<int>((left_us + 999) / 1000));
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) continue;
      const ssize_t n = read(master_, buf.data(), buf.size());
      if (n <= 0) {
        // The child has closed the terminal: it is gone.
        sleep_until(until_us);
        return false;
      }
      append_visible(text_, buf.data(), static_cast<size_t>(n));
    }
  }

  void send(const char* bytes) { (void)!write(master_, bytes, std::char_traits<char>::length(bytes)); }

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

  // Waits up to timeout_us for the child to end.
  std::optional<int> wait_exit(int64_t timeout_us) {
    const int64_t until = monotonic_us() + timeout_us;
    while (alive()) {
      if (monotonic_us() >= until) return std::nullopt;
      pump(std::min(until, monotonic_us() + 20'000));
    }
    return status_;
  }

 private:
  static void sleep_until(int64_t until_us) {
    const int64_t left = until_us - monotonic_us();
    if (left <= 0) return;
    const timespec ts{static_cast<time_t>(left / 1'000'000), static_cast<long>(left % 1'000'000) * 1000};
    nanosleep(&ts, nullptr);
  }

  pid_t pid_;
  int master_;
  bool reaped_ = false;
  int status_ = 0;
  std::string text_;
};

// CPU time of pid in nanoseconds: the first field of /proc/PID/schedstat, or
// utime + stime from /proc/PID/stat, which only counts in clock ticks.
std::optional<long long> cpu_ns(pid_t pid) {
  using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;
  const std::string dir = "/proc/" + std::to_string(pid);
  if (File sched(std::fopen((dir + "/schedstat").c_str(), "r"), &std::fclose); sched) {
    unsigned long long run_ns = 0;
    if (std::fscanf(sched.get(), "%llu", &run_ns) == 1) return static_cast<long long>(run_ns);
  }
  const File file(std::fopen((dir + "/stat").c_str(), "r"), &std::fclose);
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
  return static_cast<long long>((utime + stime) * 1'000'000'000ULL / static_cast<unsigned long long>(sysconf(_SC_CLK_TCK)));
}

}  // namespace

int main(int argc, char** argv) {
  const std::string binary = argc > 1 ? argv[1] : default_binary();
  if (access(binary.c_str(), X_OK) != 0) {
    std::fprintf(stderr, "idle_cpu: no program at %s\n", binary.c_str());
    return 1;
  }

  const BenchGameFolder game(binary);
  winsize ws{};
  ws.ws_col = 80;
  ws.ws_row = 25;
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
  if (pid < 0) {
    std::perror("idle_cpu: forkpty");
    return 1;
  }
  if (pid == 0) {
    setenv("TERM", "xterm-256color", 1);
    setenv("COLORTERM", "truecolor", 1);
    setenv("LANG", "C.UTF-8", 1);
    unsetenv("LC_ALL");
    if (game.path().empty() || chdir(game.path().c_str()) != 0) _exit(126);
    execl(binary.c_str(), binary.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  Child child(pid, master);

  // The intro comes after its animation and waits for its OK.
  if (!child.pump(monotonic_us() + kStartTimeoutUs, "to get help")) {
    if (!child.alive()) {
      std::fprintf(stderr, "idle_cpu: %s did not start\n", binary.c_str());
      return 1;
    }
  }
  child.send("\r");
  const bool in_menu = child.pump(monotonic_us() + kStartTimeoutUs, "Main menu");
  if (!child.alive()) {
    std::fprintf(stderr, "idle_cpu: %s died before the main menu\n", binary.c_str());
    return 1;
  }
  // Let the last frame go out before counting.
  child.pump(monotonic_us() + 200'000);

  const auto before = cpu_ns(child.pid());
  const int64_t start_us = monotonic_us();
  child.pump(start_us + kMeasureUs);
  const int64_t elapsed_us = monotonic_us() - start_us;
  const auto after = cpu_ns(child.pid());
  if (!before || !after || !child.alive()) {
    std::fprintf(stderr, "idle_cpu: %s died while idle\n", binary.c_str());
    return 1;
  }
  const long long used_ns = *after - *before;
  const double seconds = static_cast<double>(elapsed_us) / 1e6;
  std::printf("idle_cpu: %s, %.1f s: %.4f %% of one core (%.3f ms of CPU)\n", in_menu ? "main menu" : "start screen",
              seconds, 100.0 * static_cast<double>(used_ns) / 1e9 / seconds, static_cast<double>(used_ns) / 1e6);

  // Esc asks whether to quit; Enter says yes.
  child.forget_text();
  child.send("\x1b");
  child.pump(monotonic_us() + 2'000'000, "Sure to quit");
  child.send("\r");
  const auto status = child.wait_exit(5'000'000);
  if (!status) {
    std::fprintf(stderr, "idle_cpu: the program did not quit; killed\n");
    return 1;
  }
  return 0;
}
