// SPDX-License-Identifier: GPL-2.0-or-later
// The game: one game from the level choice to game over, the fall timer, the
// handicap rows, the level display and the beep; the pause window, game over
// and the top-five tables.
#pragma once

#include <array>
#include <cstdint>

namespace fw {

// Plays one game; called from the main menu with its window open, and
// leaves that window closed.
void spielen();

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
void game_over(uint16_t punkte, uint8_t links);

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

// The last name entered, offered at the next name entry.
extern std::array<char, kNameBytes + 1> enter_name;

}  // namespace fw
