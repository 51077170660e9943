// SPDX-License-Identifier: GPL-2.0-or-later
// The real fallwerk left the ways people leave a terminal program: the
// terminal window closed (SIGHUP) or the program told to end (SIGTERM)
// after a top-five score, also by the two signals that come together (a
// logout's TERM and HUP, a closing terminal's two HUPs), and a window too small for the picture, on
// terminals that answer as VTE and as xterm with its window operations
// refused.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <utime.h>

#include <fstream>
#include <iterator>
#include <string>

#include "pty_session.h"

namespace {

constexpr int64_t kTimeoutUs = 10'000'000;

std::string file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Sets a file's times far into the past, so that a write shows.
void age(const std::string& path) {
  const utimbuf long_ago{1'000'000, 1'000'000};
  ASSERT_EQ(::utime(path.c_str(), &long_ago), 0) << path;
}

bool written_since_aged(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && st.st_mtime > 1'000'000;
}

// Reads until the bytes sent hold needle (from `from` on).
bool wait_for_bytes(bench::Child& child, const std::string& needle, size_t from = 0) {
  const int64_t until = bench::monotonic_us() + kTimeoutUs;
  while (child.raw().find(needle, from) == std::string::npos) {
    if (bench::monotonic_us() >= until || child.read_some(until) < 0) return false;
  }
  return true;
}

// Whether sig has been sent to the process and not yet taken.
bool pending(pid_t pid, int sig) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("SigPnd:", 0) != 0 && line.rfind("ShdPnd:", 0) != 0) continue;
    if ((std::stoull(line.substr(7), nullptr, 16) >> (sig - 1)) & 1) return true;
  }
  return false;
}

struct Ending {
  int sig;
  bool terminal_reads;
  int then_sig = 0;  // sent right after sig, as a logout or a closing terminal does
};

class ClosedAfterATopFiveScore : public ::testing::TestWithParam<Ending> {};

TEST_P(ClosedAfterATopFiveScore, KeepsTheScoreAndTheSetup) {
  const auto [sig, terminal_reads, then_sig] = GetParam();
  const std::string binary = FALLWERK_BINARY;
  BenchGameFolder folder(binary);
  const std::string tiles = folder.path() + "/CLASSIC.TIL";
  const std::string setup = folder.path() + "/FALLWERK.STP";
  const std::string tiles_before = file_bytes(tiles);
  ASSERT_EQ(tiles_before.find("PTYNAME"), std::string::npos);
  age(setup);
  auto child = bench::start_in_pty(binary, folder);
  ASSERT_TRUE(child);
  ASSERT_EQ(bench::enter_main_menu(*child), bench::Start::kMainMenu);

  // A game at level 1, every tile dropped at once: the well fills, and any
  // score is one of the empty table's top five.
  child->send("s");
  ASSERT_TRUE(child->pump(bench::monotonic_us() + kTimeoutUs, "Level"));
  // The menu drops keys typed before it is ready: 1 until the game shows.
  child->forget_text();
  const int64_t until = bench::monotonic_us() + 4 * kTimeoutUs;
  while (!child->shows("Score") && bench::monotonic_us() < until) {
    child->send("1");
    child->pump(bench::monotonic_us() + 200'000, "Score");
  }
  child->forget_text();
  // The game-over box's OK (its spaced title may be drawn in pieces).
  while (!child->shows("OK") && bench::monotonic_us() < until) {
    child->send("0");
    child->pump(bench::monotonic_us() + 50'000, "OK");
  }
  child->send("\r");
  child->pump(bench::monotonic_us() + kTimeoutUs, "CONGRATULATION!");
  ASSERT_TRUE(child->shows("CONGRATULATION!"));
  child->send("PTYNAME\r");
  ASSERT_TRUE(child->pump(bench::monotonic_us() + kTimeoutUs, "PTYNAME"));
  EXPECT_EQ(file_bytes(tiles), tiles_before) << "the table is written only at the end";

  if (!terminal_reads) {
    ASSERT_TRUE(bench::fill_terminal(child->pid()));
  }
  const int64_t sent_us = bench::monotonic_us();
  ::kill(child->pid(), sig);
  if (then_sig != 0) {
    // Once the first is taken: two of a kind still pending are one.
    const int64_t by = bench::monotonic_us() + kTimeoutUs;
    while (pending(child->pid(), sig) && bench::monotonic_us() < by) {
    }
    ::kill(child->pid(), then_sig);
  }
  const auto status = terminal_reads ? child->wait_exit(kTimeoutUs) : child->reap(kTimeoutUs);
  const int64_t took_us = bench::monotonic_us() - sent_us;
  ASSERT_TRUE(status.has_value()) << "still running";
  // The second may come only once the close is done and the signals are as
  // they were: then it is the one the program dies of, with the files written.
  EXPECT_TRUE(WIFSIGNALED(*status) && (WTERMSIG(*status) == sig || (then_sig != 0 && WTERMSIG(*status) == then_sig)))
      << "status " << *status;
  // About 2 s at most, however long the terminal or the disk keeps it.
  EXPECT_LT(took_us, 4'000'000) << "ended only after " << took_us / 1000 << " ms";
  EXPECT_NE(file_bytes(tiles).find("PTYNAME"), std::string::npos) << "the top-five score was lost";
  EXPECT_TRUE(written_since_aged(setup)) << "the setup was not written";
  EXPECT_NE(file_bytes(setup).find("CLASSIC.TIL"), std::string::npos) << "the setup lost the set in play";
}

INSTANTIATE_TEST_SUITE_P(Signals, ClosedAfterATopFiveScore,
                         ::testing::Values(Ending{SIGHUP, true}, Ending{SIGTERM, true}, Ending{SIGHUP, false},
                                           Ending{SIGTERM, false}, Ending{SIGTERM, true, SIGHUP},
                                           Ending{SIGHUP, true, SIGTERM}, Ending{SIGHUP, true, SIGHUP}),
                         [](const ::testing::TestParamInfo<Ending>& p) {
                           std::string name = sigabbrev_np(p.param.sig);
                           if (p.param.then_sig != 0) name += std::string("_Then") + sigabbrev_np(p.param.then_sig);
                           return name + (p.param.terminal_reads ? "" : "_TerminalNotReading");
                         });

// Opened at 80 x 24, as GNOME Terminal and xterm open.
bench::Launch at_80_by_24(const std::string& binary, const BenchGameFolder& folder) {
  bench::Launch launch{{binary}, folder.path(), {}};
  launch.rows = 24;
  return launch;
}

TEST(SmallWindow, AVteTerminalIsAskedForTheSizeAndGetsItsOwnBackAtTheEnd) {
  const std::string binary = FALLWERK_BINARY;
  BenchGameFolder folder(binary);
  auto child = bench::start_in_pty(at_80_by_24(binary, folder));
  ASSERT_TRUE(child);
  child->record();
  child->answer("\x1b[>c", "\x1b[>65;7600;1c\x1b[?65;1;9c");
  ASSERT_TRUE(wait_for_bytes(*child, "\x1b[8;25;80t")) << "not asked for 80 x 25";
  child->resize(80, 25);  // what VTE does
  ASSERT_EQ(bench::enter_main_menu(*child), bench::Start::kMainMenu);
  child->send("\x1b");
  ASSERT_TRUE(child->pump(bench::monotonic_us() + kTimeoutUs, "Sure to quit ?"));
  child->send("\r");
  const auto status = child->wait_exit(kTimeoutUs);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "status " << *status;
  const std::string& bytes = child->raw();
  const size_t given_back = bytes.rfind("\x1b[8;24;80t");
  ASSERT_NE(given_back, std::string::npos) << "its own size not given back";
  EXPECT_GT(given_back, bytes.rfind("Main menu")) << "given back at the end";
  EXPECT_LT(given_back, bytes.rfind("\x1b[?1049l")) << "before the normal screen";
}

TEST(SmallWindow, XtermRefusingTheSizeShowsTheNoticeAndCtrlCEndsAsAQuit) {
  const std::string binary = FALLWERK_BINARY;
  BenchGameFolder folder(binary);
  const std::string setup = folder.path() + "/FALLWERK.STP";
  age(setup);
  auto child = bench::start_in_pty(at_80_by_24(binary, folder));
  ASSERT_TRUE(child);
  child->record();
  child->answer("\x1b[>c", "\x1bP>|XTerm(379)\x1b\\\x1b[>41;379;0c\x1b[?64;1;2;6;9;15;18;21;22c");
  ASSERT_TRUE(child->pump(bench::monotonic_us() + kTimeoutUs, "or press Ctrl-C to quit."));
  EXPECT_TRUE(child->shows("(now 80 x 24)"));
  // Keys other than Ctrl-C do not end it: it waits for the window.
  child->send("\x1bq");
  EXPECT_FALSE(child->pump(bench::monotonic_us() + 300'000, "So long"));
  ASSERT_TRUE(child->alive());
  child->send("\x03");
  const auto status = child->wait_exit(kTimeoutUs);
  ASSERT_TRUE(status.has_value()) << "Ctrl-C at the notice did not end it";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "status " << *status;
  EXPECT_TRUE(written_since_aged(setup)) << "the setup was not written";
  EXPECT_TRUE(child->shows("So long...")) << "not the Quit's way out";
  // The request xterm ignored is given back as harmlessly.
  EXPECT_EQ(child->raw().find("\x1b[8;"), child->raw().find("\x1b[8;25;80t"));
}

}  // namespace
