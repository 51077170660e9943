// SPDX-License-Identifier: GPL-2.0-or-later
// Colour detection: compiled terminfo entries made by hand in a temp dir.
#include "frontend/terminal/terminal_caps.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace fw::term {
namespace {

namespace fs = std::filesystem;

// An environment of these variables alone.
EnvLookup env_of(std::map<std::string, std::string> vars) {
  // The lookup owns the map, so the pointers it hands out stay good only while that lookup lives.
  // In detect_display(env_of(vars)) the temporary lasts until the whole expression is done.
  return [vars = std::move(vars)](const char* name) -> const char* {
    const auto it = vars.find(name);
    // Unset gives null and set-but-empty gives a pointer to "". The tests need both, as an empty
    // TERM or LC_ALL is a case of its own.
    return it == vars.end() ? nullptr : it->second.c_str();
  };
}

// Both magics are octal, so the leading zero counts: 0432 is 0x011A and goes out as the bytes 1A
// 01, while 01036 is 0x021E and goes out as 1E 02.
constexpr int kLegacy = 0432;
constexpr int kExtended = 01036;

// Low byte first, whatever the machine's own byte order. 256 becomes 00 01, and -1 becomes FF FF,
// the mark for an absent value. Bits above the sixteenth are dropped.
void put16(std::string& out, int v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}

// A compiled entry with the given names, count of booleans and numbers,
// and among its strings repeat_char (121) when rep is set.
std::string make_entry(int magic, const std::string& names, int booleans, const std::vector<int>& numbers,
                       bool rep = false) {
  constexpr int kRepeatChar = 121;
  // The NUL is added by hand because a std::string made from a literal leaves out the literal's
  // own terminator, and a string in the table has to end in one.
  const std::string table = rep ? std::string("%p1%c\x1b[%p2%{1}%-%db") + '\0' : "";
  std::string out;
  put16(out, magic);
  // The size of the names counts the NUL that follows them, so the "+ 1" here and the '\0'
  // appended below must change together.
  put16(out, static_cast<int>(names.size()) + 1);
  put16(out, booleans);
  put16(out, static_cast<int>(numbers.size()));
  // Strings are found by index, so a string at index 121 needs a count of 122, with all those
  // before it present as offsets.
  put16(out, rep ? kRepeatChar + 1 : 0);  // strings
  put16(out, static_cast<int>(table.size()));
  out += names;
  out += '\0';
  out.append(static_cast<size_t>(booleans), '\1');
  // Numbers start at an even offset. The header is 12 bytes: "xterm" with its NUL and 2 booleans
  // ends at 20 and needs no padding, while "abc|odd" with its NUL and 3 booleans ends at 23 and
  // gets one byte.
  if (out.size() % 2 != 0) out += '\0';
  for (int n : numbers) {
    put16(out, n);
    // The extended form holds each number in 32 bits, low half first: 0x1000000 is written as 0
    // and then 0x0100. An absent number needs both halves FFFF to read as -1 again. Only the
    // numbers widen; counts and string offsets stay at 16 bits.
    if (magic == kExtended) put16(out, n < 0 ? 0xFFFF : (n >> 16));
  }
  if (rep) {
    // Fills indexes 0 to 120, so the offset 0 written next lands at index 121 and points to the
    // start of the table, where the only string is.
    for (int i = 0; i < kRepeatChar; ++i) put16(out, 0xFFFF);  // absent
    put16(out, 0);
    out += table;
  }
  return out;
}

// Keeps two kinds of failure apart: nullopt means the entry could not be read at all, -1 that it
// was read and gives no max_colors.
std::optional<int> terminfo_max_colors(std::string_view entry) {
  const auto facts = read_terminfo(entry);
  return facts ? std::optional(facts->max_colors) : std::nullopt;
}

std::optional<int> find_terminfo_max_colors(std::string_view term, const std::vector<std::string>& dirs) {
  const auto facts = find_terminfo(term, dirs);
  return facts ? std::optional(facts->max_colors) : std::nullopt;
}

// max_colors is number 13 in terminfo's fixed order. The list runs one past it, and all but the
// columns and the colours are marked absent.
std::vector<int> numbers_with_colors(int max_colors) {
  std::vector<int> numbers(15, -1);
  numbers[0] = 80;  // columns
  numbers[13] = max_colors;
  return numbers;
}

TEST(TerminfoEntry, ReadsMaxColors) {
  struct Case {
    const char* what;
    std::string entry;
    std::optional<int> expected;
  };
  const std::string odd_names = "abc|odd";  // 8 bytes with its NUL, plus 3 booleans: padding needed
  const std::vector<Case> cases = {
      {"legacy, 8 colours, no padding", make_entry(kLegacy, "xterm", 2, numbers_with_colors(8)), 8},
      {"legacy, 256 colours", make_entry(kLegacy, "xt|x", 2, numbers_with_colors(256)), 256},
      {"padding after an odd header", make_entry(kLegacy, odd_names, 3, numbers_with_colors(88)), 88},
      {"extended, 32-bit numbers", make_entry(kExtended, "kx|k", 1, numbers_with_colors(0x1000000)), 0x1000000},
      {"max_colors absent", make_entry(kLegacy, "vt|v", 2, numbers_with_colors(-1)), -1},
      {"too few numbers", make_entry(kLegacy, "vt|v", 2, {80, -1, 24}), -1},
      {"not an entry", std::string("#!/bin/sh\nexit 0\n"), std::nullopt},
      {"too short", std::string("\x1a\x01", 2), std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(terminfo_max_colors(c.entry), c.expected) << c.what;
  }
  // With "xt" the numbers start at 16 and end at 46. Cutting 4 bytes takes away numbers 13 and 14
  // while the header still promises 15, so the entry is refused. That differs from "too few
  // numbers" above, whose header honestly says 3 and which gives -1.
  const std::string cut = make_entry(kLegacy, "xt", 0, numbers_with_colors(8));
  EXPECT_EQ(terminfo_max_colors(std::string_view(cut).substr(0, cut.size() - 4)), std::nullopt);
}

class TerminfoDir : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "fw-terminfo-XXXXXX").string();
    // mkdtemp writes the real name over the X's in place, so the pattern must be a writable
    // string, and root_ is taken from it only after the call.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  void TearDown() override { fs::remove_all(root_); }

  void add(const fs::path& dir, const std::string& sub, const std::string& name, const std::string& bytes) {
    fs::create_directories(dir / sub);
    // The stream is a temporary, closed at the end of this statement, so the bytes are in the file
    // before a test searches for it.
    std::ofstream(dir / sub / name, std::ios::binary) << bytes;
  }

  fs::path root_;
};

// Only the order of the names is checked; none of these directories has to exist. The empty
// element between the colons of "/a::/b" adds no directory, and the system's directories come
// last, once each.
TEST_F(TerminfoDir, SearchOrder) {
  const auto dirs =
      terminfo_dirs(env_of({{"TERMINFO", "/ti"}, {"HOME", "/home/u"}, {"TERMINFO_DIRS", "/a::/b"}}));
  const std::vector<std::string> expected = {"/ti",           "/home/u/.terminfo", "/a", "/b", "/etc/terminfo",
                                             "/lib/terminfo", "/usr/share/terminfo"};
  EXPECT_EQ(dirs, expected);
  EXPECT_EQ(terminfo_dirs(env_of({})).front(), "/etc/terminfo");
}

TEST_F(TerminfoDir, FindsBothLayoutsAndTheFirstDirectoryWins) {
  const fs::path first = root_ / "first";
  const fs::path second = root_ / "second";
  add(first, "f", "fw-letter", make_entry(kLegacy, "fw-letter", 0, numbers_with_colors(16)));
  // The other layout names the subdirectory by the first letter's code in hex: 'f' is 0x66.
  add(first, "66", "fw-hex", make_entry(kLegacy, "fw-hex", 0, numbers_with_colors(256)));
  add(first, "f", "fw-both", make_entry(kLegacy, "fw-both", 0, numbers_with_colors(8)));
  add(second, "f", "fw-both", make_entry(kLegacy, "fw-both", 0, numbers_with_colors(2)));
  const std::vector<std::string> dirs = {first.string(), second.string()};

  EXPECT_EQ(find_terminfo_max_colors("fw-letter", dirs), 16);
  EXPECT_EQ(find_terminfo_max_colors("fw-hex", dirs), 256);
  EXPECT_EQ(find_terminfo_max_colors("fw-both", dirs), 8);
  EXPECT_EQ(find_terminfo_max_colors("fw-missing", dirs), std::nullopt);
  // A name must not lead out of the database.
  add(root_, "f", "evil", make_entry(kLegacy, "evil", 0, numbers_with_colors(2)));
  EXPECT_EQ(find_terminfo_max_colors("../f/evil", {(first / "f").string()}), std::nullopt);
}

TEST_F(TerminfoDir, DetectDisplay) {
  add(root_, "f", "fw-mono", make_entry(kLegacy, "fw-mono", 0, numbers_with_colors(-1)));
  add(root_, "f", "fw-two", make_entry(kLegacy, "fw-two", 0, numbers_with_colors(2)));
  add(root_, "f", "fw-eight", make_entry(kLegacy, "fw-eight", 0, numbers_with_colors(8)));
  add(root_, "f", "fw-sixteen", make_entry(kLegacy, "fw-sixteen", 0, numbers_with_colors(16)));
  // Needs the extended form, as 0x1000000 would be cut to 0 in 16 bits. Below it is expected to
  // give 256 colours, not direct colour: a large count in the entry alone does not promise that.
  add(root_, "f", "fw-many", make_entry(kExtended, "fw-many", 0, numbers_with_colors(0x1000000)));
  add(root_, "l", "linux", make_entry(kLegacy, "linux", 0, numbers_with_colors(8)));
  add(root_, "l", "linux-16color", make_entry(kLegacy, "linux-16color", 0, numbers_with_colors(16)));
  add(root_, "f", "fw-rep", make_entry(kExtended, "fw-rep", 1, numbers_with_colors(256), true));
  add(root_, "x", "xterm-fw", make_entry(kLegacy, "xterm-fw", 1, numbers_with_colors(256), true));

  struct Case {
    // nullopt leaves the variable out of the environment, while "" sets it to nothing. Both must
    // end in no colours.
    std::optional<std::string> term;
    std::optional<std::string> colorterm;
    DisplayCaps expected;
  };
  const DisplayCaps mono{false, ColorMode::ansi16};
  const DisplayCaps eight{true, ColorMode::ansi16, false, false};
  // COLORTERM can raise a terminal that has colours, and only with a value that is known: "yes"
  // changes nothing, and an empty TERM or a two-colour entry stays monochrome despite "truecolor".
  // A name without an entry counts as eight colours, or as 256 if it ends in -256color. "linuxish"
  // is not the console, though it begins like it.
  const std::vector<Case> cases = {
      {std::nullopt, std::nullopt, mono},
      {"", "truecolor", mono},
      {"dumb", std::nullopt, mono},
      {"fw-mono", std::nullopt, mono},
      {"fw-two", "truecolor", mono},
      {"fw-eight", std::nullopt, eight},
      {"fw-eight", "24bit", {true, ColorMode::truecolor}},
      {"fw-eight", "yes", eight},
      {"fw-sixteen", std::nullopt, {true, ColorMode::ansi16, true, false}},
      {"fw-many", std::nullopt, {true, ColorMode::palette256, true, false}},
      {"fw-unknown", std::nullopt, eight},
      {"fw-unknown-256color", std::nullopt, {true, ColorMode::palette256}},
      {"fw-unknown-256color", "truecolor", {true, ColorMode::truecolor}},
      // The console shows SGR 100-107 dark, whatever its entry says.
      {"linux", std::nullopt, {true, ColorMode::ansi16, false, true}},
      {"linux-16color", std::nullopt, {true, ColorMode::ansi16, false, true}},
      {"linuxish", std::nullopt, eight},
      // REP as the entry says, except for an xterm name, which others borrow.
      {"fw-rep", std::nullopt, {true, ColorMode::palette256, true, false, true}},
      {"xterm-fw", std::nullopt, {true, ColorMode::palette256, true, false, false}},
  };
  for (const Case& c : cases) {
    // TERMINFO is searched first, so the "linux" made here wins over the system's own. HOME points
    // to a directory that is not there, which keeps the entries of whoever runs the test out of
    // it.
    std::map<std::string, std::string> vars = {{"TERMINFO", root_.string()}, {"HOME", (root_ / "home").string()}};
    if (c.term) vars["TERM"] = *c.term;
    if (c.colorterm) vars["COLORTERM"] = *c.colorterm;
    EXPECT_EQ(detect_display(env_of(vars)), c.expected)
        << "TERM=" << c.term.value_or("(unset)") << " COLORTERM=" << c.colorterm.value_or("(unset)");
  }
}

}  // namespace
}  // namespace fw::term

namespace fw::term {
namespace {

// LC_ALL comes before LC_CTYPE and that before LANG. The first one that is not empty decides
// alone, so a UTF-8 LANG does not help against LC_CTYPE=POSIX. "utf8" and "UTF-8" count alike, and
// what follows the @ does not matter.
TEST(Locale, Utf8AsTheEnvironmentNamesIt) {
  const struct {
    std::map<std::string, std::string> vars;
    bool utf8;
  } cases[] = {
      {{}, false},
      {{{"LANG", "C.UTF-8"}}, true},
      {{{"LANG", "de_DE.utf8"}}, true},
      {{{"LANG", "en_US.UTF-8@euro"}}, true},
      {{{"LANG", "de_DE.ISO-8859-1"}}, false},
      {{{"LANG", "C"}}, false},
      {{{"LANG", "C.UTF-8"}, {"LC_CTYPE", "POSIX"}}, false},
      {{{"LANG", "C"}, {"LC_CTYPE", "C.UTF-8"}}, true},
      {{{"LC_ALL", "C"}, {"LC_CTYPE", "C.UTF-8"}}, false},
      {{{"LC_ALL", ""}, {"LANG", "C.UTF-8"}}, true},  // empty: not set
  };
  for (const auto& c : cases) {
    std::string what;
    for (const auto& [k, v] : c.vars) what += k + "=" + v + " ";
    EXPECT_EQ(locale_is_utf8(env_of(c.vars)), c.utf8) << what;
  }
}

// Either variable is enough, but an empty one counts as not set.
TEST(RemoteLink, SshLeavesItsMarkInTheEnvironment) {
  EXPECT_FALSE(remote_link(env_of({})));
  EXPECT_FALSE(remote_link(env_of({{"SSH_TTY", ""}})));
  EXPECT_TRUE(remote_link(env_of({{"SSH_CONNECTION", "10.0.0.1 5000 10.0.0.2 22"}})));
  EXPECT_TRUE(remote_link(env_of({{"SSH_TTY", "/dev/pts/3"}})));
}

TEST(ColourQuestions, AskedOnlyWhereMoreCanBeLearnedAndNoDcsForTheConsole) {
  // Asks for the name, then twice sets a colour and asks which one is in force: a terminal that
  // took 1;2;3 has direct colour, one that took 201 has 256. The reset at the end keeps the trial
  // colour from staying on the text that follows.
  const std::string more = "\x1b[>0q\x1b[38;2;1;2;3m\x1bP$qm\x1b\\\x1b[38;5;201m\x1bP$qm\x1b\\\x1b[0m";
  std::string palette;
  // The sixteen colours are asked for only where the palette may be changed, as they are needed to
  // put it back.
  for (int i = 0; i < 16; ++i) palette += "\x1b]4;" + std::to_string(i) + ";?\x07";
  EXPECT_EQ(colour_questions({true, ColorMode::ansi16}), more + palette);
  EXPECT_EQ(colour_questions({true, ColorMode::palette256}), more) << "256 colours never set the palette";
  EXPECT_EQ(colour_questions({true, ColorMode::truecolor}), "\x1b[>0q") << "the name, for REP";
  EXPECT_EQ(colour_questions({false, ColorMode::ansi16}), "");
  // The name is still worth asking for, because TERM=linux may be set inside tmux, whose name
  // raises it to 256 colours.
  EXPECT_EQ(colour_questions({true, ColorMode::ansi16, false, true}), "\x1b[>0q");
}

// What the terminals we know answer (as seen from xterm 379, urxvt 9.30,
// tmux 3.3a and the Linux console), and what some may.
TEST(SettleColours, TheAnswersOnlyEverRaiseTheColoursAndThePaletteIsSetOnlyForSixteen) {
  const DisplayCaps eight{true, ColorMode::ansi16, false, false};
  const DisplayCaps sixteen{true, ColorMode::ansi16, true, false};
  const DisplayCaps many{true, ColorMode::palette256, true, false};
  const DisplayCaps console{true, ColorMode::ansi16, false, true};
  const auto answers = [](int da_class, std::string version, std::vector<std::string> sgr) {
    TerminalReports r;
    // A negative class stands for no answer; class 0 would count as one.
    r.primary_da = da_class >= 0;
    r.primary_da_class = da_class;
    r.version = std::move(version);
    r.sgr_states = std::move(sgr);
    return r;
  };
  const TerminalReports silent;
  const TerminalReports xterm = answers(64, "XTerm(379)", {"0;38:2::1:2:3", "0;38:5:201"});
  // The first reply names a palette colour where 1;2;3 was set, so direct colour is not shown, but
  // 201 came back and proves 256.
  const TerminalReports xterm_256_only = answers(64, "XTerm(379)", {"0;38:5:201", "0;38:5:201"});
  // A reply counts only if it repeats the colour that was set: 9:9:9 and 17 prove nothing. Without
  // such replies a known name can still raise the colours, as for tmux and kitty. The palette is
  // touched only if the result stays at sixteen, and under TERM=linux only if the terminal answers
  // with class 6; silence there leaves it alone.
  const struct {
    const char* name;
    DisplayCaps caps;
    TerminalReports answers;
    ColourSetup expected;
  } cases[] = {
      {"TERM=xterm in xterm", eight, xterm, {ColorMode::truecolor, true, PaletteControl::none}},
      {"TERM=xterm-16color in xterm", sixteen, xterm, {ColorMode::truecolor, true, PaletteControl::none}},
      {"xterm without direct colour",
       eight,
       xterm_256_only,
       {ColorMode::palette256, true, PaletteControl::none}},
      {"semicolon form",
       eight,
       answers(62, "", {"38;2;1;2;3"}),
       {ColorMode::truecolor, true, PaletteControl::none}},
      {"colour space given",
       eight,
       answers(62, "", {"0;38:2:0:1:2:3"}),
       {ColorMode::truecolor, true, PaletteControl::none}},
      {"another colour echoed",
       eight,
       answers(62, "", {"0;38:2::9:9:9", "0;38:5:17"}),
       {ColorMode::ansi16, false, PaletteControl::osc4}},
      {"TERM=screen in tmux",
       eight,
       answers(1, "tmux 3.3a", {}),
       {ColorMode::palette256, true, PaletteControl::none}},
      {"kitty", eight, answers(62, "kitty(0.26.5)", {}), {ColorMode::truecolor, true, PaletteControl::none}},
      {"urxvt with TERM=rxvt", eight, answers(1, "", {}), {ColorMode::ansi16, false, PaletteControl::osc4}},
      {"a silent 16-colour terminal", sixteen, silent, {ColorMode::ansi16, true, PaletteControl::osc4}},
      {"256 colours stay", many, silent, {ColorMode::palette256, true, PaletteControl::none}},
      {"an answer never lowers",
       many,
       answers(1, "", {"0"}),
       {ColorMode::palette256, true, PaletteControl::none}},
      {"the Linux console",
       console,
       answers(6, "", {}),
       {ColorMode::ansi16, false, PaletteControl::linux_console}},
      {"TERM=linux elsewhere", console, answers(1, "", {}), {ColorMode::ansi16, false, PaletteControl::none}},
      {"TERM=linux, no answer", console, silent, {ColorMode::ansi16, false, PaletteControl::none}},
      {"TERM=linux in tmux",
       console,
       answers(1, "tmux 3.3a", {}),
       {ColorMode::palette256, true, PaletteControl::none}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(settle_colours(c.caps, c.answers), c.expected) << c.name;
  }

  // The colours a terminal reported are kept to give back where the palette is set.
  TerminalReports reported = answers(1, "", {});
  // Only 0 and 3 are reported, so the expected text also shows that the gaps are skipped and each
  // colour carries its number.
  reported.colours[0] = "rgb:0000/0000/0000";
  reported.colours[3] = "rgb:cdcd/cdcd/0000";
  EXPECT_EQ(settle_colours(eight, reported).own_colours, "0;rgb:0000/0000/0000;3;rgb:cdcd/cdcd/0000");
  // Class 1 under TERM=linux is the "elsewhere" row above: the palette is not set, so there is
  // nothing to give back.
  EXPECT_EQ(settle_colours(console, reported).own_colours, "");
  // The name changes the same reports from sixteen colours to 256, where the palette is left
  // alone. This has to come after the checks above, which need the name empty.
  reported.version = "tmux 3.3a";
  EXPECT_EQ(settle_colours(eight, reported).own_colours, "");
}

}  // namespace
}  // namespace fw::term
