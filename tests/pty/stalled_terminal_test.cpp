// SPDX-License-Identifier: GPL-2.0-or-later
// The real fallwerk on a terminal that stops reading (a stalled ssh link):
// its output never blocks for ever, so a signal still ends it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <string>

#include "pty_session.h"

namespace {

constexpr int64_t kTimeoutUs = 10'000'000;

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
  ASSERT_TRUE(bench::fill_terminal(child->pid()));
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
