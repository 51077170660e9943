// SPDX-License-Identifier: GPL-2.0-or-later
// The real fallwerk on a terminal that stops reading (a stalled ssh link):
// its output never blocks for ever, so a signal still ends it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <filesystem>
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

// After su or sudo -u the terminal belongs to another user: the program
// cannot open it anew and writes through the descriptor it was given, which
// blocks.  A close still gets its files written, and soon.
TEST(StalledTerminal, ATerminalItCannotOpenItselfNeverBlocksAClose) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to run the program as another user";
  constexpr uid_t kNobody = 65534;
  const std::string binary = FALLWERK_BINARY;
  BenchGameFolder folder(binary);
  const std::string setup = folder.path() + "/FALLWERK.STP";
  // The player's own folder and files: one they could not write is told at
  // the start, before the main menu.
  ASSERT_EQ(::chown(folder.path().c_str(), kNobody, kNobody), 0);
  for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
    ASSERT_EQ(::chown(entry.path().c_str(), kNobody, kNobody), 0);
  const utimbuf long_ago{1'000'000, 1'000'000};
  ASSERT_EQ(::utime(setup.c_str(), &long_ago), 0);
  bench::Launch launch{{binary}, folder.path(), {}};
  launch.user = kNobody;
  auto child = bench::start_in_pty(launch);
  ASSERT_TRUE(child);
  ASSERT_EQ(bench::enter_main_menu(*child), bench::Start::kMainMenu);
  ASSERT_TRUE(bench::fill_terminal(child->pid()));
  child->resize(100, 30);  // a whole picture to write, and no room
  bench::sleep_until(bench::monotonic_us() + 300'000);
  const int64_t sent_us = bench::monotonic_us();
  ::kill(child->pid(), SIGTERM);
  const auto status = child->reap(kTimeoutUs);
  ASSERT_TRUE(status.has_value()) << "still alive 10 s after the signal";
  EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGTERM) << "status " << *status;
  EXPECT_LT(bench::monotonic_us() - sent_us, 4'000'000);
  struct stat st {};
  ASSERT_EQ(::stat(setup.c_str(), &st), 0);
  EXPECT_GT(st.st_mtime, 1'000'000) << "the setup was not written";
}

INSTANTIATE_TEST_SUITE_P(Signals, StalledTerminal, ::testing::Values(SIGTERM, SIGHUP, SIGINT),
                         [](const ::testing::TestParamInfo<int>& p) { return std::string(sigabbrev_np(p.param)); });

}  // namespace
