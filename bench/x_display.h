// SPDX-License-Identifier: GPL-2.0-or-later
// What the window's benchmarks need to measure a program where it draws: an
// X display of their own (Xvfb, a display with no GPU, as in a VM or a remote
// desktop), and what a process with all its threads costs, read from /proc.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "measure.h"

namespace bench {

// An Xvfb display with one screen (1280 x 1024 unless asked for more),
// ended with this.  Xvfb picks a free display number itself (-displayfd), so
// several may run at once.
class XvfbDisplay {
 public:
  explicit XvfbDisplay(int width = 1280, int height = 1024) {
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0) throw std::runtime_error("no pipe");
    pid_ = fork();
    if (pid_ == 0) {
      const int fd = dup(ready[1]);  // without close-on-exec
      const std::string fd_text = std::to_string(fd);
      const int null = open("/dev/null", O_RDWR);
      dup2(null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
      execlp("Xvfb", "Xvfb", "-displayfd", fd_text.c_str(), "-screen", "0", screen.c_str(), "-nolisten",
             "tcp", "-noreset", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(ready[1]);
    std::string number;
    char c = 0;
    while (pid_ > 0 && read(ready[0], &c, 1) == 1 && c != '\n') number += c;
    close(ready[0]);
    if (pid_ < 0 || number.empty()) {
      stop();
      throw std::runtime_error("no Xvfb display (is the package xvfb installed?)");
    }
    name_ = ":" + number;
  }
  ~XvfbDisplay() { stop(); }
  XvfbDisplay(const XvfbDisplay&) = delete;
  XvfbDisplay& operator=(const XvfbDisplay&) = delete;

  const std::string& name() const { return name_; }
  pid_t pid() const { return pid_; }

 private:
  void stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
  }
  pid_t pid_ = -1;
  std::string name_;
};

// The CPU time of a process so far: each live thread's in ns, and the whole
// process's (dead threads included) in clock ticks.
struct ProcessCpu {
  std::map<std::string, long long> thread_ns;
  long long ticks = 0;
};

inline std::optional<ProcessCpu> process_cpu(pid_t pid) {
  const std::string base = "/proc/" + std::to_string(pid);
  ProcessCpu cpu;
  {
    std::ifstream stat(base + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return std::nullopt;
    // The name in parentheses may hold anything: count fields after its end.
    const size_t end = line.rfind(')');
    if (end == std::string::npos) return std::nullopt;
    unsigned long long utime = 0, stime = 0;
    if (std::sscanf(line.c_str() + end + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &utime,
                    &stime) != 2)
      return std::nullopt;
    cpu.ticks = static_cast<long long>(utime + stime);
  }
  DIR* tasks = opendir((base + "/task").c_str());
  if (tasks == nullptr) return std::nullopt;
  while (const dirent* entry = readdir(tasks)) {
    if (entry->d_name[0] == '.') continue;
    std::ifstream schedstat(base + "/task/" + entry->d_name + "/schedstat");
    long long ns = 0;
    if (schedstat >> ns) cpu.thread_ns[entry->d_name] = ns;
  }
  closedir(tasks);
  return cpu;
}

// The CPU time a process uses from now on, looked at now and then: each
// thread's in ns as last seen, so a thread that ends between two looks keeps
// what it had used; the process's ticks stand in where they show more than
// two ticks beyond, a thread that came and went unseen.
class CpuWatch {
 public:
  explicit CpuWatch(pid_t pid) : pid_(pid) {
    if (auto cpu = process_cpu(pid)) start_ = last_ = std::move(*cpu);
  }
  void look() {
    auto cpu = process_cpu(pid_);
    if (!cpu) return;
    for (const auto& [tid, ns] : cpu->thread_ns) last_.thread_ns[tid] = ns;
    last_.ticks = cpu->ticks;
  }
  long long used_ns() const {
    long long threads_ns = 0;
    for (const auto& [tid, ns] : last_.thread_ns) {
      const auto was = start_.thread_ns.find(tid);
      threads_ns += ns - (was == start_.thread_ns.end() ? 0 : was->second);
    }
    const long long tick_ns = 1'000'000'000 / sysconf(_SC_CLK_TCK);
    const long long ticks_ns = (last_.ticks - start_.ticks) * tick_ns;
    return ticks_ns > threads_ns + 2 * tick_ns ? ticks_ns : threads_ns;
  }

 private:
  pid_t pid_;
  ProcessCpu start_, last_;
};

// The CPU of processes over the next duration_us, looked at every 100 ms.
inline std::vector<CpuSample> measure_processes(const std::vector<pid_t>& pids, int64_t duration_us) {
  std::vector<CpuWatch> watches;
  for (const pid_t pid : pids) watches.emplace_back(pid);
  const int64_t start = monotonic_us();
  for (int64_t now = start; now < start + duration_us; now = monotonic_us()) {
    sleep_until(std::min(start + duration_us, now + 100'000));
    for (CpuWatch& watch : watches) watch.look();
  }
  std::vector<CpuSample> samples;
  for (const CpuWatch& watch : watches) samples.push_back({watch.used_ns(), monotonic_us() - start});
  return samples;
}

// A "Name: value" line of /proc/PID/status or smaps_rollup, as a number
// (kB for memory); nothing if there is none.
inline std::optional<long> proc_figure(pid_t pid, const char* file, const std::string& name) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/" + file);
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with(name + ":")) return std::stol(line.substr(name.size() + 1));
  }
  return std::nullopt;
}

// A process's and the X server's CPU over the same stretch.
struct CpuBeside {
  CpuSample program;
  CpuSample x_server;
};

}  // namespace bench
