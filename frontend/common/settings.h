// SPDX-License-Identifier: GPL-2.0-or-later
// The player's own settings: how the screen, the keys and the sound suit
// them, kept apart from the program's files (FALLWERK.STP, the tile files),
// which stay as the program writes them.
//
// The terminal game and the window read $XDG_CONFIG_HOME/fallwerk/fallwerk.conf
// (else ~/.config/fallwerk/fallwerk.conf), lines of "name = value" with '#'
// comments; their command line may give each setting again as
// --name=value, which counts over the file.  The page keeps the same lines
// in the browser.  A line that cannot be taken as it stands is told with
// its line number and what is taken instead; an unknown name is told and
// left out; nothing of it stops the game.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fw::settings {

enum class Palette { vga, deuteranopia, protanopia, tritanopia, high_contrast };
inline constexpr int kPalettes = 5;
std::string_view palette_name(Palette palette);

// The game's actions that can take extra keys, in the order of their setting
// names (keys-left ... keys-level-up).
enum class Action { left, right, turn, drop, pause, level_up };
inline constexpr int kActions = 6;

// A key as the program's key loops read it: an ordinary key is its
// character (letters as capitals), an extended key 256 + its scan code.
using KeyCode = int;

struct Settings {
  int repeat_delay_ms = 500;
  int repeat_rate_tenths = 109;  // a second: 10.9
  Palette palette = Palette::vga;
  int volume_percent = 100;
  std::array<std::vector<KeyCode>, kActions> keys;  // beside the action's own

  int64_t repeat_delay_us() const { return int64_t{repeat_delay_ms} * 1000; }
  int64_t repeat_period_us() const { return 10'000'000 / repeat_rate_tenths; }
  // Each extra key with the key the action has always had ('4' for left,
  // ...), which the game then reads in its place.
  std::vector<std::pair<KeyCode, KeyCode>> game_keys() const;
};

// Whether name is a setting ("palette", "keys-left", ...).
bool is_setting(std::string_view name);

// Takes one setting into settings.  "" when the value is taken as it
// stands, else what is wrong with it and what is taken instead (for a key
// list, the keys that could be taken).
std::string take(Settings& settings, std::string_view name, std::string_view value);

// Takes the lines of a settings file; one line for each that was not taken
// as it stands: "line N: ...".
std::vector<std::string> take_text(Settings& settings, std::string_view text);

// Where the settings file is: "" when neither XDG_CONFIG_HOME (absolute)
// nor home is set.
std::string file_path(const std::function<const char*(const char*)>& env, const std::string& home);

// Reads the settings file at path into settings.  A missing file is no
// settings; one line for each that was not taken, each beginning with the
// file's path, and for a file that cannot be read.
std::vector<std::string> read_file(Settings& settings, const std::string& path);

// Makes the chosen palette the one every front end draws with (vga_palette.h).
void use_palette(Palette palette);

// What --help says of the settings, and what the page's panel offers.
std::string_view help_text();

// The key's name as a setting writes it ("Left", "J", "F5").
std::string key_name(KeyCode code);

}  // namespace fw::settings
