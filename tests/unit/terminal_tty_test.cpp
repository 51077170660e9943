// SPDX-License-Identifier: GPL-2.0-or-later
// Raw mode and its undoing, on a real pseudo-terminal: by hand, by signals
// that end the process, by crashes, and across a stop and continue.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <string>

#include "frontend/common/unique_fd.h"
#include "frontend/terminal/palette.h"
#include "frontend/terminal/tty.h"

namespace fw::term {
namespace {

bool same_settings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         std::equal(std::begin(a.c_cc), std::end(a.c_cc), std::begin(b.c_cc));
}

TEST(RawTermios, EveryKeyArrivesUntranslatedAndReadsNeverBlock) {
  termios cooked{};
  cooked.c_iflag = ICRNL | IXON | IXOFF | BRKINT | INPCK | IUTF8;
  cooked.c_oflag = OPOST | ONLCR;
  cooked.c_cflag = CS7 | PARENB | CREAD;
  cooked.c_lflag = ICANON | ECHO | ECHOE | ISIG | IEXTEN;
  cooked.c_cc[VMIN] = 1;
  cooked.c_cc[VTIME] = 5;
  cooked.c_cc[VINTR] = 3;

  const termios raw = raw_termios(cooked);
  EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u) << "Ctrl-C, Ctrl-Z, Ctrl-\\ must be keys";
  EXPECT_EQ(raw.c_iflag & (IXON | IXOFF), 0u) << "Ctrl-S, Ctrl-Q must be keys";
  EXPECT_EQ(raw.c_iflag & (ICRNL | INLCR | IGNCR | BRKINT), 0u);
  EXPECT_EQ(raw.c_oflag & OPOST, 0u);
  EXPECT_EQ(raw.c_cflag & (CSIZE | PARENB), static_cast<tcflag_t>(CS8));
  EXPECT_EQ(raw.c_cc[VMIN], 0);
  EXPECT_EQ(raw.c_cc[VTIME], 0);
  // What raw mode does not need stays as it was.
  EXPECT_NE(raw.c_cflag & CREAD, 0u);
  EXPECT_NE(raw.c_iflag & IUTF8, 0u);
  EXPECT_EQ(raw.c_cc[VINTR], 3);
}

TEST(ModeBytes, UndoOnlyWhatWasDoneInTheRightOrder) {
  EXPECT_EQ(restore_bytes({}), "") << "a screen never touched gets no bytes";
  EXPECT_EQ(enter_bytes({}), "");
  EXPECT_EQ(restore_bytes({true, false, false}), "\x18\x1b[0m\x1b[0 q\x1b[?25h\x1b[?1049l");
  // Sync mode ends first; kitty's flags are popped on the screen they were pushed on.
  // Kitty's flags come with focus reports and a question for what the terminal took of them.
  EXPECT_EQ(restore_bytes({true, true, true}),
            "\x18\x1b[?2026l\x1b[0m\x1b[0 q\x1b[?25h\x1b[?1004l\x1b[<u\x1b[?1049l");
  EXPECT_EQ(enter_bytes({true, true, true}), "\x1b[?1049h\x1b[>27u\x1b[?1004h\x1b[?u");
  // The PC's palette is set on entering and the terminal's own given back.
  EXPECT_EQ(enter_bytes({true, false, false, PaletteControl::osc4}),
            "\x1b[?1049h" + palette_set_bytes(PaletteControl::osc4));
  EXPECT_EQ(restore_bytes({true, false, false, PaletteControl::osc4}),
            "\x18\x1b[0m\x1b[0 q\x1b[?25h\x1b]104\x1b\\\x1b[?1049l");
  // Colours the terminal reported go back after the reset, for terminals
  // without the reset and colours set at run time.
  EXPECT_EQ(restore_bytes({true, false, false, PaletteControl::osc4, "3;rgb:cdcd/cdcd/0000"}),
            "\x18\x1b[0m\x1b[0 q\x1b[?25h\x1b]104\x1b\\\x1b]4;3;rgb:cdcd/cdcd/0000\x1b\\\x1b[?1049l");
  EXPECT_EQ(restore_bytes({true, false, false, PaletteControl::linux_console}),
            "\x18\x1b[0m\x1b[0 q\x1b[?25h\x1b]R\x1b[?1049l");
  // A size asked of the window is asked again after a stop, and its own
  // given back, on the normal screen's side of the switch.
  const ScreenModes sized{true, false, false, PaletteControl::none, "", {80, 25}, {80, 24}};
  EXPECT_EQ(enter_bytes(sized), "\x1b[?1049h\x1b[8;25;80t");
  EXPECT_EQ(enter_bytes(sized, {true}), "\x1b[8;25;80t");
  EXPECT_EQ(enter_bytes(sized, sized), "");
  EXPECT_EQ(restore_bytes(sized), "\x18\x1b[0m\x1b[0 q\x1b[?25h\x1b[8;24;80t\x1b[?1049l");
}

class PtyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    master_ = UniqueFd(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    ASSERT_TRUE(master_) << strerror(errno);
    ASSERT_EQ(::grantpt(master_.get()), 0);
    ASSERT_EQ(::unlockpt(master_.get()), 0);
    slave_ = UniqueFd(::open(::ptsname(master_.get()), O_RDWR | O_NOCTTY | O_CLOEXEC));
    ASSERT_TRUE(slave_) << strerror(errno);
    termios t{};
    ASSERT_EQ(::tcgetattr(slave_.get(), &t), 0);
    t.c_lflag |= ICANON | ECHO | ISIG | IEXTEN;
    t.c_iflag |= ICRNL | IXON;
    t.c_oflag |= OPOST | ONLCR;
    ASSERT_EQ(::tcsetattr(slave_.get(), TCSANOW, &t), 0);
    ASSERT_EQ(::tcgetattr(slave_.get(), &cooked_), 0);
  }

  termios current() const {
    termios t{};
    ::tcgetattr(slave_.get(), &t);
    return t;
  }

  // What the terminal received, up to and including `until` (kDrain: all
  // that is there).  Bounded, so a child that never writes fails the test
  // instead of hanging it.
  static constexpr std::string_view kDrain = "(all there is)";
  std::string read_until(std::string_view until) {
    std::string got;
    while (got.find(until) == std::string::npos) {
      pollfd p{master_.get(), POLLIN, 0};
      if (::poll(&p, 1, until == kDrain ? 200 : 5000) <= 0) break;
      char buf[256];
      const ssize_t n = ::read(master_.get(), buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, static_cast<size_t>(n));
    }
    return got;
  }

  UniqueFd master_;
  UniqueFd slave_;
  termios cooked_{};
};

TEST_F(PtyTest, RawModeThenExactlyTheOldSettingsOnce) {
  {
    Tty tty(slave_.get(), slave_.get());
    EXPECT_TRUE(same_settings(current(), raw_termios(cooked_)));
    EXPECT_TRUE(tty.active());
    const ScreenModes modes{true, true, false, PaletteControl::osc4};
    tty.enter_screen(modes);
    EXPECT_EQ(read_until("\x1b\\"), enter_bytes(modes));

    tty.restore();
    EXPECT_TRUE(same_settings(current(), cooked_));
    EXPECT_FALSE(tty.active());
    EXPECT_EQ(read_until("\x1b[?1049l"), restore_bytes(modes));
    tty.restore();
    EXPECT_FALSE(tty.resume()) << "a final restore is final";
  }
  // Neither the second restore nor the destructor sent anything more.
  ASSERT_EQ(::write(slave_.get(), "END", 3), 3);
  EXPECT_EQ(read_until("END"), "END");
  EXPECT_TRUE(same_settings(current(), cooked_));
}

TEST_F(PtyTest, ResizeSignalWakesThePoll) {
  Tty tty(slave_.get(), slave_.get());
  winsize ws{};
  ws.ws_col = 100;
  ws.ws_row = 30;
  ASSERT_EQ(::ioctl(master_.get(), TIOCSWINSZ, &ws), 0);
  ::kill(::getpid(), SIGWINCH);
  const int64_t before_us = tty.monotonic_us();
  const PollResult r = tty.poll(5'000'000);
  EXPECT_FALSE(r.input);
  EXPECT_LT(tty.monotonic_us() - before_us, 4'000'000) << "the signal did not end the sleep";
  const PortEvents events = tty.take_events();
  EXPECT_TRUE(events.resized);
  EXPECT_FALSE(events.resumed);
  EXPECT_EQ(tty.size(), (TermSize{100, 30}));
  EXPECT_FALSE(tty.take_events().resized);

  ASSERT_EQ(::write(master_.get(), "k", 1), 1);
  EXPECT_TRUE(tty.poll(5'000'000).input);
  uint8_t byte = 0;
  EXPECT_EQ(tty.read({&byte, 1}), 1u);
  EXPECT_EQ(byte, 'k');
  EXPECT_EQ(tty.read({&byte, 1}), 0u) << "an empty terminal must not block";
}

// A terminal that takes nothing (a stalled ssh link): a write gives up after
// its budget instead of blocking for ever, and a signal still ends us.
TEST_F(PtyTest, ATerminalThatDoesNotReadNeverBlocksAWrite) {
  Tty tty(slave_.get(), slave_.get(), 50'000);
  const std::string big(4 << 20, 'x');
  EXPECT_FALSE(tty.write(big)) << "the terminal cannot have taken 4 MiB";
  // After the cut, the next write begins with CAN, which ends whatever
  // sequence the cut left open.
  const std::string taken = read_until(kDrain);
  EXPECT_LT(taken.size(), big.size());
  EXPECT_TRUE(tty.write("y"));
  EXPECT_EQ(read_until("y"), "\x18y");
}

TEST_F(PtyTest, HangupIsReported) {
  Tty tty(slave_.get(), slave_.get());
  ASSERT_EQ(::write(master_.get(), "x", 1), 1);
  master_.reset();
  const PollResult r = tty.poll(5'000'000);
  EXPECT_TRUE(r.hangup);
  uint8_t byte = 0;
  while (tty.read({&byte, 1}) > 0) {
  }
  EXPECT_TRUE(tty.poll(0).hangup) << "and stays so";
}

__attribute__((no_sanitize("undefined"))) void crash_by_null_store() {
  volatile int* volatile nowhere = nullptr;
  *nowhere = 1;
}

class TtyDeathTest : public PtyTest, public ::testing::WithParamInterface<int> {};

TEST_P(TtyDeathTest, RestoresThenDiesOfTheSignal) {
  const int sig = GetParam();
  // All sixteen of the terminal's colours in their longest form: the most a
  // handler may have to send.
  std::array<std::string, 16> own;
  own.fill("rgb:ffff/ffff/ffff");
  const ScreenModes modes{true, true, true, PaletteControl::osc4, own_colours_from(own)};
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    Tty tty(slave_.get(), slave_.get());
    tty.enter_screen(modes);
    if (sig == SIGSEGV) {
      crash_by_null_store();
    } else if (sig == SIGABRT) {
      std::abort();
    } else {
      ::kill(::getpid(), sig);
    }
    if (sig == SIGHUP || sig == SIGTERM) {
      // Noted for the program to end as at a close; one that does not (a
      // wedged disk) is ended by the watchdog.
      if (!tty.take_events().closed || tty.closing_signal() != sig) ::_exit(98);
      for (;;) ::pause();
    }
    ::_exit(99);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << status;
  EXPECT_EQ(WTERMSIG(status), sig);
  EXPECT_EQ(read_until("\x1b[?1049l"), enter_bytes(modes) + restore_bytes(modes));
  EXPECT_TRUE(same_settings(current(), cooked_));
}

INSTANTIATE_TEST_SUITE_P(Signals, TtyDeathTest,
                         ::testing::Values(SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT),
                         [](const ::testing::TestParamInfo<int>& param) { return std::string(sigabbrev_np(param.param)); });

TEST_F(PtyTest, StopRestoresAndContinueComesBack) {
  const ScreenModes modes{true, true, false, PaletteControl::linux_console};
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::setpgid(0, 0);  // a stop needs a process group that is not orphaned: the test's parent is outside it
    Tty tty(slave_.get(), slave_.get());
    tty.enter_screen(modes);
    ::kill(::getpid(), SIGTSTP);
    termios t{};
    ::tcgetattr(slave_.get(), &t);
    const bool raw = (t.c_lflag & ICANON) == 0;
    const bool resumed = tty.take_events().resumed;
    ::_exit(tty.active() && raw && resumed ? 0 : 1);
  }
  ::setpgid(pid, pid);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, WUNTRACED), pid);
  ASSERT_TRUE(WIFSTOPPED(status)) << "status " << status;
  EXPECT_EQ(read_until("\x1b[?1049l"), enter_bytes(modes) + restore_bytes(modes));
  EXPECT_TRUE(same_settings(current(), cooked_));

  ::kill(pid, SIGCONT);
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(read_until(enter_bytes(modes)), enter_bytes(modes));
}

}  // namespace
}  // namespace fw::term
