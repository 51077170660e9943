// The real fallwerk on a terminal that stops reading (a stalled ssh link):
// its output never blocks for ever, so a signal still ends it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <string>

#include "pty_session.h"

namespace {

constexpr int64_t kTimeoutUs = 10'000'000;

// Writes into the terminal of pid until it takes no more.
void fill(pid_t pid) {
  std::array<char, PATH_MAX> path{};
  const std::string link = "/proc/" + std::to_string(pid) + "/fd/1";
  const ssize_t n = ::readlink(link.c_str(), path.data(), path.size() - 1);
  ASSERT_GT(n, 0);
  const int fd = ::open(path.data(), O_WRONLY | O_NONBLOCK | O_NOCTTY);
  ASSERT_GE(fd, 0);
  const std::string chunk(4096, 'z');
  while (::write(fd, chunk.data(), chunk.size()) > 0) {
  }
  while (::write(fd, "z", 1) > 0) {
  }
  ::close(fd);
}

class StalledTerminal : public ::testing::TestWithParam<int> {};

TEST_P(StalledTerminal, ASignalEndsTheProgramAllTheSame) {
  const int sig = GetParam();
  const std::string binary = FALLWERK_BINARY;
  BenchGameFolder folder(binary);
  auto child = bench::start_in_pty(binary, folder);
  ASSERT_TRUE(child);
  ASSERT_EQ(bench::enter_main_menu(*child), bench::Start::kMainMenu);
  // From now on nothing is read.  The terminal is filled to the last byte
  // (through the child's own side of it), then each new size makes the
  // program draw the whole screen again: its writes find no room.
  fill(child->pid());
  for (int i = 0; i < 10; ++i) {
    child->resize(i % 2 ? 100 : 80, i % 2 ? 30 : 25);
    bench::sleep_until(bench::monotonic_us() + 20'000);
  }
  bench::sleep_until(bench::monotonic_us() + 300'000);
  ASSERT_TRUE(child->alive());
  ::kill(child->pid(), sig);
  const auto status = child->reap(kTimeoutUs);
  ASSERT_TRUE(status.has_value()) << "still alive 10 s after the signal";
  EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == sig) << "status " << *status;
}

INSTANTIATE_TEST_SUITE_P(Signals, StalledTerminal, ::testing::Values(SIGTERM, SIGHUP, SIGINT),
                         [](const ::testing::TestParamInfo<int>& p) { return std::string(sigabbrev_np(p.param)); });

}  // namespace
