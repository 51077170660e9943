// SPDX-License-Identifier: GPL-2.0-or-later
// The real fallwerk on a pseudo-terminal that answers as a 16-colour
// terminal would: the PC's palette is set at the first picture and the
// terminal's own colours are given back on every way out.
#include "frontend/terminal/palette.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <string>
#include <utility>
#include <vector>

#include "pty_session.h"

namespace fw::term {
namespace {

constexpr int64_t kTimeoutUs = 10'000'000;

struct Answers {
  std::vector<bench::EnvSetting> env;
  std::vector<std::pair<std::string, std::string>> replies;  // question, reply
};

// TERM=xterm-16color on a terminal that names no version and keeps no
// 24-bit colour, but reports its colour 3 (xterm's dark yellow).
Answers sixteen_colours() {
  return {{{"TERM", "xterm-16color"}, {"COLORTERM", nullptr}},
          {{"\x1b]4;3;?\x07", "\x1b]4;3;rgb:cdcd/cdcd/0000\x07"}, {"\x1b[c", "\x1b[?1;2c"}}};
}

// What the terminal received from start to end, and how the program ended.
struct Session {
  std::string bytes;
  int status = -1;
};

// Starts the program, waits for the main menu, ends it by `ending` (0: the
// menu's quit) and collects everything it sent.
Session run(const Answers& terminal, int ending) {
  const std::string binary = FALLWERK_BINARY;
  BenchGameFolder folder(binary);
  auto child = bench::start_in_pty(binary, folder, terminal.env);
  if (!child) {
    ADD_FAILURE() << "no pty";
    return {};
  }
  child->record();
  for (const auto& [question, reply] : terminal.replies) child->answer(question, reply);
  EXPECT_EQ(bench::enter_main_menu(*child), bench::Start::kMainMenu);
  if (ending == 0) {
    child->send("\x1b");
    EXPECT_TRUE(child->pump(bench::monotonic_us() + kTimeoutUs, "Sure to quit ?"));
    child->send("\r");
  } else {
    ::kill(child->pid(), ending);
  }
  const auto status = child->wait_exit(kTimeoutUs);
  EXPECT_TRUE(status.has_value()) << "the program did not end";
  return {child->raw(), status.value_or(-1)};
}

size_t count(const std::string& haystack, const std::string& needle) {
  size_t n = 0;
  for (size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1)) ++n;
  return n;
}

class PaletteOnEveryWayOut : public ::testing::TestWithParam<int> {};

TEST_P(PaletteOnEveryWayOut, SetOnceAndTheTerminalsOwnColoursGivenBack) {
  const int ending = GetParam();
  const Session r = run(sixteen_colours(), ending);
  if (ending == 0) {
    EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) << "status " << r.status;
  } else {
    EXPECT_TRUE(WIFSIGNALED(r.status) && WTERMSIG(r.status) == ending) << "status " << r.status;
  }
  const std::string set = palette_set_bytes(PaletteControl::osc4);
  const std::string give_back = palette_reset_bytes(PaletteControl::osc4, "3;rgb:cdcd/cdcd/0000");
  EXPECT_EQ(count(r.bytes, set), 1u);
  EXPECT_EQ(count(r.bytes, give_back), 1u);
  const size_t set_at = r.bytes.find(set);
  const size_t back_at = r.bytes.find(give_back);
  ASSERT_NE(set_at, std::string::npos);
  ASSERT_NE(back_at, std::string::npos);
  EXPECT_LT(set_at, r.bytes.find("Main menu")) << "set before the picture";
  EXPECT_GT(back_at, r.bytes.rfind("Main menu")) << "given back after the last picture";
  EXPECT_EQ(r.bytes.find("\x1b]4;", back_at + give_back.size()), std::string::npos) << "nothing set after";
}

INSTANTIATE_TEST_SUITE_P(Endings, PaletteOnEveryWayOut,
                         ::testing::Values(0, SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGSEGV, SIGABRT),
                         [](const ::testing::TestParamInfo<int>& p) {
                           return p.param == 0 ? std::string("Quit") : std::string(sigabbrev_np(p.param));
                         });

TEST(Palette, TheLinuxConsoleGetsItsOwnSequencesAndOnlyTheConsole) {
  const Session console = run({{{"TERM", "linux"}, {"COLORTERM", nullptr}}, {{"\x1b[c", "\x1b[?6c"}}}, 0);
  EXPECT_EQ(count(console.bytes, palette_set_bytes(PaletteControl::linux_console)), 1u);
  EXPECT_EQ(console.bytes.find("\x1bP"), std::string::npos) << "no DCS for the console to print";
  EXPECT_EQ(console.bytes.find("\x1b]4"), std::string::npos) << "no OSC for the console to print";
  EXPECT_GT(console.bytes.rfind("\x1b]R"), console.bytes.rfind("Main menu"));

  // TERM=linux in a terminal that is no console: ESC ] P would start an
  // OSC string there that swallows the picture.
  const Session elsewhere =
      run({{{"TERM", "linux"}, {"COLORTERM", nullptr}}, {{"\x1b[c", "\x1b[?62;22c"}}}, 0);
  EXPECT_EQ(elsewhere.bytes.find("\x1b]P"), std::string::npos);
  EXPECT_EQ(elsewhere.bytes.find("\x1b]R"), std::string::npos);
  EXPECT_NE(elsewhere.bytes.find("Main menu"), std::string::npos);
}

TEST(Palette, TerminalsThatShowMoreColoursKeepTheirPalette) {
  // xterm with TERM=xterm: its answers show 24-bit colour.
  const Session xterm = run(
      {{{"TERM", "xterm"}, {"COLORTERM", nullptr}},
       {{"\x1bP$qm", "\x1bP>|XTerm(379)\x1b\\\x1bP1$r0;38:2::1:2:3m\x1b\\"}, {"\x1b[c", "\x1b[?64;1;2c"}}},
      0);
  EXPECT_EQ(xterm.bytes.find("\x1b]4;0;rgb"), std::string::npos);
  EXPECT_EQ(xterm.bytes.find("\x1b]104"), std::string::npos);
  EXPECT_NE(xterm.bytes.find("\x1b[38;2;255;255;85;48;2;0;0;170m"), std::string::npos)
      << "the menu in 24-bit colour";
}

}  // namespace
}  // namespace fw::term
