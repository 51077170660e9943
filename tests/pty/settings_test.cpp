// SPDX-License-Identifier: GPL-2.0-or-later
// The real fallwerk with a settings file: what it cannot take is told on
// the terminal before the game takes it, and waits for Enter; the game
// then draws in the palette chosen.
#include <gtest/gtest.h>

#include <string>

#include "frontend/common/vga_palette.h"
#include "pty_session.h"

namespace {

constexpr int64_t kTimeoutUs = 10'000'000;

std::string truecolor(fw::vga::Rgb c) {
  return "2;" + std::to_string(c.r) + ";" + std::to_string(c.g) + ";" + std::to_string(c.b) + "m";
}

TEST(SettingsFile, WhatItCannotTakeIsToldBeforeTheGameWhichThenDrawsInThePaletteChosen) {
  const std::string binary = FALLWERK_BINARY;
  BenchGameFolder folder(binary);
  const std::string config =
      write_player_settings(folder, "# mine\npalette = tritanopia\nvolume = loud\ncolour = red\n");

  auto child =
      bench::start_in_pty(bench::Launch{{binary}, folder.path(), {{"XDG_CONFIG_HOME", config.c_str()}}});
  ASSERT_TRUE(child);
  child->record();
  ASSERT_TRUE(child->pump(bench::monotonic_us() + kTimeoutUs, "Press Enter to play."));
  const std::string file = config + "/fallwerk/fallwerk.conf";
  EXPECT_TRUE(
      child->shows(("fallwerk: " + file + " line 3: volume = loud: takes 0 to 100 (%); 100 taken").c_str()));
  EXPECT_TRUE(
      child->shows(("fallwerk: " + file + " line 4: no setting is called \"colour\"; left out").c_str()));
  // The game waits: the notices stay readable.
  child->pump(bench::monotonic_us() + 300'000);
  EXPECT_EQ(child->raw().find("\x1b[?1049h"), std::string::npos) << "the game took the terminal";

  child->send("\r");
  ASSERT_EQ(bench::enter_main_menu(*child), bench::Start::kMainMenu);
  child->send("\x1b");
  EXPECT_TRUE(child->pump(bench::monotonic_us() + kTimeoutUs, "Sure to quit ?"));
  child->send("\r");
  EXPECT_TRUE(child->wait_exit(kTimeoutUs).has_value());

  // The screens in 24-bit colour: the palette's colours, none of the VGA's it replaces.
  const auto& chosen = fw::vga::kPalettes[3];
  int shown = 0;
  for (int i = 0; i < 16; ++i) {
    if (chosen[i] == fw::vga::kVgaColors[i]) continue;
    SCOPED_TRACE(i);
    EXPECT_EQ(child->raw().find(truecolor(fw::vga::kVgaColors[i])), std::string::npos);
    shown += child->raw().find(truecolor(chosen[i])) != std::string::npos ? 1 : 0;
  }
  EXPECT_GE(shown, 3);
}

}  // namespace
