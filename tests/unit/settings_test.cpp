// SPDX-License-Identifier: GPL-2.0-or-later
// The player's settings: the file's grammar, what a bad line takes instead,
// the keys given to two actions, the command line over the file.
#include "frontend/common/settings.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "frontend/common/command_line.h"

namespace fw::settings {
namespace {

// Checks how settings come together from built-in defaults, the lines of a settings text and the
// options of a command line. The first tests pass text to take_text, which changes a Settings in
// place and returns the notices, and compare the result mostly through summary. The fixture tests
// put a real file where the program looks for it and go through cli::parse and cli::take_settings.
// They depend on XDG_CONFIG_HOME, which belongs to the whole process, so the fixture sets it and
// puts it back.
constexpr KeyCode kLeft = 256 + 0x4B, kF5 = 256 + 0x3F;

// What a settings text gives, as one line to compare.
std::string summary(const Settings& s) {
  // The rate is held in tenths: 109/10s is 10.9 a second, and a setting of 2.5 shows as 25/10s.
  std::string out = std::string(palette_name(s.palette)) + " " + std::to_string(s.repeat_delay_ms) + "ms " +
                    std::to_string(s.repeat_rate_tenths) + "/10s " + std::to_string(s.volume_percent) + "%";
  // Only added keys show up here: "keys-left = j, Left" gives J>4 and nothing for Left, which had
  // its action before.
  for (const auto& [key, own] : s.game_keys()) out += " " + key_name(key) + ">" + static_cast<char>(own);
  return out;
}

// A number out of range goes to the nearest permitted one: 600 ms is 100 away from 500 but 150
// from 750, so 500 is taken, and 900 goes to 1000. A rate with two decimals, 10.95, is told as a
// fault too and ends at 10.9. A bad line does not stop the reading, so the lines after it still
// count.
TEST(SettingsFile, EachLineIsTakenOrToldWithItsNumberAndWhatIsTakenInstead) {
  struct Case {
    const char* text;
    std::string settings;
    std::vector<std::string> notices;
  } cases[] = {
      {"", "vga 500ms 109/10s 100%", {}},
      {"# only a comment\n\n   \n", "vga 500ms 109/10s 100%", {}},
      // Good lines, blanks and case as people write them.
      {"palette = tritanopia\nrepeat-delay=250\n  repeat-rate = 30  # fast\nvolume = 40 %\r\n",
       "tritanopia 250ms 300/10s 40%",
       {}},
      {"palette = High-Contrast\nrepeat-rate = 2.5\nrepeat-delay = 1000 ms\n",
       "high-contrast 1000ms 25/10s 100%",
       {}},
      {"keys-left = j, Left\nkeys-turn = F5\nkeys-drop=Space\nkeys-level-up = pgup, Foo\n",
       "vga 500ms 109/10s 100% J>4 F5>5 PgUp>8",
       {"line 1: keys-left = j, Left: Left moves left already; J taken",
        "line 3: keys-drop = Space: Space drops already; no key taken",
        "line 4: keys-level-up = pgup, Foo: no key \"Foo\"; PgUp taken"}},
      // Values out of range take the nearest; words, the default.
      {"repeat-delay = 600\nrepeat-rate = 50\nvolume = 150\n",
       "vga 500ms 300/10s 100%",
       {"line 1: repeat-delay = 600: takes 250, 500, 750 or 1000 (ms); 500 taken",
        "line 2: repeat-rate = 50: takes 2 to 30 (a second, as 10.9); 30 taken",
        "line 3: volume = 150: takes 0 to 100 (%); 100 taken"}},
      {"volume = 20\nrepeat-delay = 900\nrepeat-rate = 1\n",
       "vga 1000ms 20/10s 20%",
       {"line 2: repeat-delay = 900: takes 250, 500, 750 or 1000 (ms); 1000 taken",
        "line 3: repeat-rate = 1: takes 2 to 30 (a second, as 10.9); 2 taken"}},
      {"palette = pink\nrepeat-rate = fast\nvolume = loud\nrepeat-delay =\nrepeat-rate = 10.95\n",
       "vga 500ms 109/10s 100%",
       {"line 1: palette = pink: takes vga, deuteranopia, protanopia, tritanopia or high-contrast; vga taken",
        "line 2: repeat-rate = fast: takes 2 to 30 (a second, as 10.9); 10.9 taken",
        "line 3: volume = loud: takes 0 to 100 (%); 100 taken",
        "line 4: repeat-delay = : takes 250, 500, 750 or 1000 (ms); 500 taken",
        "line 5: repeat-rate = 10.95: takes 2 to 30 (a second, as 10.9); 10.9 taken"}},
      // Unknown names and lines without "=" are told and left out; the rest counts.
      {"colour = red\nvolume 50\n= 3\nvolume = 50\n",
       "vga 500ms 109/10s 50%",
       {"line 1: no setting is called \"colour\"; left out",
        "line 2: \"volume 50\" is no \"name = value\"; left out",
        "line 3: no setting is called \"\"; left out"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Settings s;
    const std::vector<std::string> notices = take_text(s, c.text);
    EXPECT_EQ(summary(s), c.settings);
    EXPECT_EQ(notices, c.notices);
  }
}

// A built-in key is told even when the line gives it to the action it already has, as with Esc for
// pause, while an added key repeated for one action is merged without a notice. A refused key does
// not spoil its line: after "keys-left = J", the line "keys-right = j L" still gives L to the
// right.
TEST(SettingsFile, AKeyGivenToTwoActionsOrToHelpIsToldAndKeepsItsFirstMeaning) {
  struct Case {
    const char* text;
    std::string settings;
    std::vector<std::string> notices;
  } cases[] = {
      // The keys the game has always had keep their actions.
      {"keys-turn = D, Up, x\n",
       "vga 500ms 109/10s 100% X>5",
       {"line 1: keys-turn = D, Up, x: D moves right already; Up raises the level already; X taken"}},
      {"keys-pause = Esc 0\n",
       "vga 500ms 109/10s 100%",
       {"line 1: keys-pause = Esc 0: Esc pauses already; 0 drops already; no key taken"}},
      // An added key goes to the first action that names it.
      {"keys-left = J\nkeys-right = j L\n",
       "vga 500ms 109/10s 100% J>4 L>6",
       {"line 2: keys-right = j L: J moves left already; L taken"}},
      {"keys-drop = F1 ? F5\n",
       "vga 500ms 109/10s 100% F5>0",
       {"line 1: keys-drop = F1 ? F5: F1 is help; ? is help; F5 taken"}},
      // Given twice to one action, once is enough.
      {"keys-left = j J\n", "vga 500ms 109/10s 100% J>4", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Settings s;
    EXPECT_EQ(take_text(s, c.text), c.notices);
    EXPECT_EQ(summary(s), c.settings);
  }
  Settings s;
  take_text(s, "keys-turn = F5");
  EXPECT_EQ(s.keys[static_cast<int>(Action::turn)], std::vector<KeyCode>{kF5});
  EXPECT_EQ(key_name(kLeft), "Left");
}

TEST(SettingsFile, RepeatTimesAreTheTypematicsOwnByDefault) {
  const Settings s;
  EXPECT_EQ(s.repeat_delay_us(), 500'000);
  EXPECT_EQ(s.repeat_period_us(), 91'743);  // 10.9 a second, as the gamepad's always was
  Settings fast;
  take_text(fast, "repeat-rate = 30\nrepeat-delay = 250");
  EXPECT_EQ(fast.repeat_delay_us(), 250'000);
  // The period is a million microseconds over the rate, without the fraction: 10,000,000 / 300
  // tenths gives 33,333, and 10,000,000 / 109 gives 91,743.
  EXPECT_EQ(fast.repeat_period_us(), 33'333);
}

class SettingsFolder : public ::testing::Test {
 protected:
  SettingsFolder() {
    // mkdtemp writes the unique name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char name[] = "/tmp/fw-settings-XXXXXX";
    dir_ = ::mkdtemp(name);
    // Copied into a string before setenv, which may make the pointer from getenv stale.
    old_ = std::getenv("XDG_CONFIG_HOME") != nullptr ? std::getenv("XDG_CONFIG_HOME") : "";
    ::setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
    // fopen makes no folders, so write needs this one to be there.
    std::filesystem::create_directories(dir_ + "/fallwerk");
  }
  ~SettingsFolder() override {
    // An unset variable was saved as an empty string, so unset and empty both go back to unset.
    if (old_.empty()) {
      ::unsetenv("XDG_CONFIG_HOME");
    } else {
      ::setenv("XDG_CONFIG_HOME", old_.c_str(), 1);
    }
    std::filesystem::remove_all(dir_);
  }
  void write(const std::string& text) {
    FILE* f = std::fopen(path().c_str(), "w");
    std::fputs(text.c_str(), f);
    std::fclose(f);
  }
  std::string path() const { return dir_ + "/fallwerk/fallwerk.conf"; }

  // take_settings on a command line.
  std::optional<int> start(std::vector<std::string> args, Settings* s, std::vector<std::string>* notices) {
    args.insert(args.begin(), "fallwerk");
    std::vector<char*> argv;
    // The pointers lead into the strings of args, which must not grow or change once they are
    // taken.
    for (std::string& a : args) argv.push_back(a.data());
    const cli::CommandLine line = cli::parse(static_cast<int>(argv.size()), argv.data());
    // -1 marks a line that parse does not turn into a run, and take_settings is not reached; this
    // keeps it apart from the 2 that take_settings gives for a bad value.
    if (line.action != cli::CommandLine::Action::run) return -1;
    return cli::take_settings(kFrontEnd, line, s, notices);
  }

  static constexpr cli::FrontEnd kFrontEnd{"fallwerk", "", ""};
  std::string dir_;
  std::string old_;
};

TEST_F(SettingsFolder, TheCommandLineCountsOverTheFileWhoseLinesAreToldWithItsPath) {
  write("volume = 20\npalette = protanopia\nspeed = 3\n");
  Settings s;
  std::vector<std::string> notices;
  // No value means that the start goes ahead. The file's 20 gives way to 30, while its palette
  // stays, as no option names it.
  EXPECT_EQ(start({"--volume=30", "--keys-left", "j"}, &s, &notices), std::nullopt);
  EXPECT_EQ(summary(s), "protanopia 500ms 109/10s 30% J>4");
  EXPECT_EQ(notices, std::vector<std::string>{"fallwerk: " + path() +
                                              " line 3: no setting is called \"speed\"; left out"});

  // A bad value typed on the command line is refused there and then.
  Settings bad;
  notices.clear();
  EXPECT_EQ(start({"--palette=pink"}, &bad, &notices), 2);
  EXPECT_EQ(start({"--keys-left"}, &bad, &notices), -1);  // no value
  EXPECT_EQ(start({"--speed=3"}, &bad, &notices), -1);    // no such option
}

TEST_F(SettingsFolder, NoFileIsNoSettingsAndAFileThatCannotBeReadIsTold) {
  Settings s;
  std::vector<std::string> notices;
  EXPECT_EQ(start({}, &s, &notices), std::nullopt);
  EXPECT_TRUE(notices.empty());
  EXPECT_EQ(summary(s), "vga 500ms 109/10s 100%");

  std::filesystem::create_directory(path());  // a folder where the file should be
  // An unreadable file gives one notice and does not stop the start.
  EXPECT_EQ(start({}, &s, &notices), std::nullopt);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_NE(notices[0].find(path() + ": Is a directory"), std::string::npos);
}

TEST(SettingsFile, ItsPlaceFollowsXdgThenHome) {
  const auto env = [](const char* xdg) {
    // Takes the place of getenv and answers to one name only, so the home folder can come only
    // from the second argument.
    return [xdg](const char* name) -> const char* {
      return std::string_view(name) == "XDG_CONFIG_HOME" ? xdg : nullptr;
    };
  };
  EXPECT_EQ(file_path(env("/cfg"), "/home/ann"), "/cfg/fallwerk/fallwerk.conf");
  // A relative XDG_CONFIG_HOME counts as unset, and the path falls back to .config in the home
  // folder; with no home folder either, the path is empty.
  EXPECT_EQ(file_path(env("relative"), "/home/ann"), "/home/ann/.config/fallwerk/fallwerk.conf");
  EXPECT_EQ(file_path(env(nullptr), "/home/ann"), "/home/ann/.config/fallwerk/fallwerk.conf");
  EXPECT_EQ(file_path(env(nullptr), ""), "");
}

}  // namespace
}  // namespace fw::settings
