// SPDX-License-Identifier: GPL-2.0-or-later
// Recorded games: what a game needs to be played again exactly, its file
// format (docs/recordings.md), the one-line codes that share a recording, a
// challenge or a tile set, and the recordings kept in the game folder.
//
// The game on the PC depends on nothing but its tiles, setup, level and
// top-five table, the seed of its random numbers, and the keys that came
// with the PC's time of each (the PC's clock moves only at its waits while a
// game is recorded: platform/machine.h).  A recording holds those, so the
// same program plays the same game from it, and the outcome, to check that.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/game.h"
#include "shell/shell.h"

namespace fw {

// Changes whenever the game would play the same keys differently; a
// recording of another engine is refused rather than played wrong.
constexpr uint16_t kReplayEngine = 1;
constexpr int kTableBytes = 60;  // five entries of one width
constexpr int kKeptOtherGames = 20;

struct GameOutcome {
  uint16_t score = 0;
  uint16_t lines = 0;
  uint32_t tiles = 0;
  std::array<uint16_t, 4> cleared{};  // landings that cleared 1, 2, 3, 4 or more rows
  int8_t place = -1;                  // 0..4 in the top five, -1 none
  std::array<char, 10> name{};        // the top-five entry's name
  uint8_t ended = 0;                  // kEndedOver, kEndedQuit, kEndedClosed
  uint32_t field_crc = 0;             // of the well's cells at the end
  int64_t length_us = 0;              // of the PC's time, start to end
};
enum : uint8_t { kEndedOver = 0, kEndedQuit = 1, kEndedClosed = 2 };

struct RecordedKey {
  int64_t at_us = 0;  // the PC's time at which it came, from the start
  uint32_t poll = 0;  // the look at the keyboard at that time that found it
  uint8_t ch = 0;
  uint8_t scan = 0;
  bool close = false;  // the PC was closed from outside then, not a key
};

struct Recording {
  bool challenge = false;  // the start alone: no keys, no outcome
  std::array<uint8_t, 3> setup{};
  uint8_t level = 1;
  uint32_t seed = 0;
  int64_t start_us = 0;  // the PC's calendar time at the start (UTC)
  int32_t utc_offset_s = 0;
  std::array<uint8_t, kTileSetBytes> tiles{};
  std::array<char, kFileNameBytes> set_name{};
  std::array<uint8_t, kTableBytes> table{};  // the width's top five at the start
  std::array<char, 10> offered_name{};       // the name the name entry offers
  std::vector<RecordedKey> keys;
  GameOutcome outcome;
  // What the player's settings and account gave the game: the keys added
  // to its actions (as taste() gives them, and the action's own key), and
  // the name a close at the name entry takes.
  std::vector<std::pair<uint16_t, uint16_t>> added_keys;
  std::array<char, 10> close_name{};
};

// The bytes of a recording file, and back.  decode refuses (nullopt, with
// the reason in why) anything damaged, crafted or of another engine.
std::string encode_recording(const Recording& rec);
std::optional<Recording> decode_recording(std::string_view bytes, std::string* why);

// One line to share: "FW" + a kind letter (R a recording, C a challenge,
// T a tile set) + base64url of the bytes, which carry their own checksum.
std::string share_line(const Recording& rec);
std::optional<Recording> recording_from_line(std::string_view line, std::string* why);
std::string tile_set_line(std::string_view set_name, const uint8_t* tile_file_bytes, size_t n);
// The name and the tile file's bytes of a tile-set line.
std::optional<std::pair<std::string, std::string>> tile_set_from_line(std::string_view line, std::string* why);

std::string base64url(std::string_view bytes);
std::optional<std::string> from_base64url(std::string_view text);
uint32_t crc32(std::string_view bytes);
uint32_t field_crc();

// --- the game folder ---------------------------------------------------
// Recordings lie in the game folder as GAMEnnnn.FWR.  Writing one keeps the
// games behind the entries of the current set's top five that stand, the
// newest kKeptOtherGames of the rest, and removes the others.  Writes go
// around the program's disk-error windows: a game that cannot be kept is
// lost silently rather than asking in the middle of the game's end.
void keep_recording(const Recording& rec);

struct KeptRecording {
  std::string file;  // GAMEnnnn.FWR
  Recording rec;
};
// Every recording in the game folder that decodes, oldest first.
std::vector<KeptRecording> kept_recordings();
// One line of the list: date, set, width, level, score, name, length.
std::string describe(const KeptRecording& kept);

// The recording behind entry (0..4) of the current width's table of the
// current set, the newest when several fit; nullopt when none.
std::optional<KeptRecording> recording_of_entry(int entry);
// The same for every entry of that table, the folder read once.
std::array<std::optional<KeptRecording>, kEntriesPerTable> recordings_of_table();

// --- the game --------------------------------------------------------
// While set, a new game draws its tiles from this seed, not from the clock.
extern std::optional<uint32_t> g_forced_seed;
// The game in progress or last played, as it stands.
extern Recording g_recording;
// While set, a score closed at its name entry with no name goes in under
// this name, not the account's: the name the recorded game took.
extern std::optional<std::array<char, 10>> g_close_name;
// Is a game being recorded now (not a game played again)?
extern bool g_recording_on;
// Is a game (recorded or played again) on?  No watching from inside one.
extern bool g_playing;

}  // namespace fw
