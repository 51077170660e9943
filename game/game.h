// SPDX-License-Identifier: GPL-2.0-or-later
// The game: one game from the level choice to game over, the fall timer, the
// handicap rows, the level display and the beep; the pause window, game over
// and the top-five tables.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace fw {

// Plays one game; called from the main menu with its window open, and
// leaves that window closed.
void spielen();

// One game at level (1..9) from its first screen, recorded and kept in the
// game folder (game/recording.h).
// A challenge gives the seed of its random numbers.
void record_game(int level, std::optional<uint32_t> seed);
// The game itself: true at game over, false when the player quit it.
bool play_level(int level);

// 1 while the fall period of level v that began at tick zeit still runs.
int check_time(int32_t zeit, uint8_t v);

// Fills the handicap rows at the bottom of the well.
void garbage();

// Shows the level in the panel; with laut the rising sweep sounds.
void print_level(uint8_t level, uint8_t laut);

// One beep, only when the sound is on (else it takes no time either).
void ton(int frequenz, int dauer);

// The pause window over the well: 1 when the player quits the game.
int pause(uint8_t links);

// The end of a game: its box, and the name entry for a top-five score.
// The place (0..4) the score took in the top five, -1 for none.
int game_over(uint16_t punkte, uint8_t links);

// Shows the top-five table of the current width; zeile 1..5 blinks that entry.
void topfive(int zeile);

// A top-five entry: ten name characters (no terminator when all ten are
// used) and a 16-bit score; five entries a table, one table per width 5..14.
constexpr int kEntryBytes = 12;
constexpr int kNameBytes = 10;
constexpr int kEntriesPerTable = 5;

// Entry i (0..4) of the table of the current width.
uint8_t* tf_entry(int i);
uint16_t tf_score(const uint8_t* entry);
// All ten tables afresh: every name ten dots, every score 0.
void reset_topfive();

// All ten tables, as the tile file holds them after its tile set.
using TopFiveTables = std::array<uint8_t, kEntriesPerTable * kEntryBytes * 10>;

// The tables on disk with this session's new entries put in: those in now
// that were not in started (the tables the session read or last wrote),
// each below the entries of its score, as a game puts it in.  Tables on disk
// that are still those started from give now as it stands.
TopFiveTables merge_new_entries(const TopFiveTables& on_disk, const TopFiveTables& started,
                                const TopFiveTables& now);

// The last name entered, offered at the next name entry.
extern std::array<char, kNameBytes + 1> enter_name;
// The name a score closed at its name entry with no name goes in under: the
// account's, as far as the field's characters and length take it (the dots
// of Esc where there is none), or the one a game played again took.
std::array<char, kNameBytes> close_name();

// A key the player added to one of the game's actions (the front end's
// settings): the game's key loop reads code (as taste() gives it) as own,
// the action's key ('4' left, '6' right, '5' turn, '0' drop, 'P' pause,
// '8' level).  No other key loop sees it: a name, a menu and the editor
// read the key as it is.
void add_game_key(int code, int own);
void clear_game_keys();
constexpr int kTasteCodes = 512;
// The keys added, as (code, own) pairs, and whether own is an action's key.
std::vector<std::pair<uint16_t, uint16_t>> added_game_keys();
bool game_action_key(int own);

}  // namespace fw
