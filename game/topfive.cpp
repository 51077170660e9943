// SPDX-License-Identifier: GPL-2.0-or-later
// The pause window, the end of a game and the top-five tables.
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "game/field.h"
#include "game/game.h"
#include "game/recording.h"
#include "game/replay.h"
#include "platform/machine.h"
#include "platform/host.h"
#include "shell/shell.h"
#include "tiles/tiles.h"
#include "ui/console.h"
#include "ui/key.h"
#include "ui/scree.h"

namespace fw {

std::array<char, kNameBytes + 1> enter_name = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', '\0'};

uint8_t* tf_entry(int i) {
  const int table = well_width() - 5;
  const int entry = table * kEntriesPerTable + std::clamp(i, 0, kEntriesPerTable - 1);
  return g_tf.data() + entry * kEntryBytes;
}

uint16_t tf_score(const uint8_t* entry) { return tile_word(entry + kNameBytes); }

void reset_topfive() {
  for (int entry = 0; entry < kTopFiveBytes / kEntryBytes; ++entry) {
    uint8_t* p = g_tf.data() + entry * kEntryBytes;
    std::fill_n(p, kNameBytes, '.');
    std::fill_n(p + kNameBytes, kEntryBytes - kNameBytes, 0);
  }
}

namespace {

// The middle column of the well, which the game's windows are centred on.
int well_middle(int links) { return links + (41 - links) / 2; }

void set_score(uint8_t* entry, uint16_t score) {
  entry[kNameBytes] = static_cast<uint8_t>(score & 0xFF);
  entry[kNameBytes + 1] = static_cast<uint8_t>(score >> 8);
}

// Puts the score into the table of the current width under the name in
// enter_name, below the entries with the same score; the fifth falls out.
// Returns the place, 0..4.
int insert_entry(uint16_t punkte) {
  int pos = 0;
  while (pos < kEntriesPerTable - 1 && tf_score(tf_entry(pos)) >= punkte) ++pos;
  for (int i = kEntriesPerTable - 2; i >= pos; --i) std::memcpy(tf_entry(i + 1), tf_entry(i), kEntryBytes);
  uint8_t* entry = tf_entry(pos);
  std::memcpy(entry, enter_name.data(), kNameBytes);
  set_score(entry, punkte);
  return pos;
}

// Nothing to offer: the entry was never answered, or answered with Esc.
bool no_name(const char* name) { return name[0] == ' ' || name[0] == '\0' || name[0] == '.'; }

// A score closed at its name entry with no name typed or offered goes in
// under the account's name, as far as the field's characters and length
// take it; the dots of Esc where there is no account.
void name_from_account() {
  const std::array<char, kNameBytes> name = close_name();
  std::copy(name.begin(), name.end(), enter_name.begin());
}

// The game's recording learns the entry its score made.
void note_entry(int pos) {
  g_recording.outcome.place = static_cast<int8_t>(pos);
  std::memcpy(g_recording.outcome.name.data(), tf_entry(pos), kNameBytes);
}

}  // namespace

std::array<char, kNameBytes> close_name() {
  if (g_close_name) return *g_close_name;
  std::array<char, kNameBytes> name{};
  name.fill(' ');
  int n = 0;
  for (const char ch : account_name()) {
    if (n == kNameBytes) break;
    const char c = ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch;
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '!') name[n++] = c;
  }
  if (n == 0) name.fill('.');
  return name;
}

TopFiveTables merge_new_entries(const TopFiveTables& on_disk, const TopFiveTables& started,
                                const TopFiveTables& now) {
  // Nobody else wrote them: they are this session's as they stand.
  if (on_disk == started) return now;
  constexpr int kEinTabelle = kEntriesPerTable * kEntryBytes;
  TopFiveTables merged = on_disk;
  for (int table = 0; table < static_cast<int>(merged.size()) / kEinTabelle; ++table) {
    const auto entry = [table](const TopFiveTables& t, int i) {
      return t.data() + table * kEinTabelle + i * kEntryBytes;
    };
    std::array<bool, kEntriesPerTable> matched{};  // an entry of started accounts for one of now
    for (int i = 0; i < kEntriesPerTable; ++i) {
      const uint8_t* mine = entry(now, i);
      bool known = false;
      for (int j = 0; j < kEntriesPerTable && !known; ++j) {
        if (!matched[j] && std::memcmp(mine, entry(started, j), kEntryBytes) == 0) known = matched[j] = true;
      }
      if (known) continue;
      const uint16_t score = tf_score(mine);
      int pos = 0;
      while (pos < kEntriesPerTable && tf_score(entry(merged, pos)) >= score) ++pos;
      if (pos == kEntriesPerTable) continue;
      uint8_t* at = merged.data() + table * kEinTabelle + pos * kEntryBytes;
      std::memmove(at + kEntryBytes, at, static_cast<size_t>((kEntriesPerTable - 1 - pos) * kEntryBytes));
      std::memcpy(at, mine, kEntryBytes);
    }
  }
  return merged;
}

int pause(uint8_t links) {
  const int x = well_middle(links) - 9;
  fenster(x, 7, x + 19, 16, 78, 1, 0, "");
  // Colour only: the title blinks on the window's own red.
  textcolor(142);
  gotoxy(x + 4, 9);
  cputs("GAME  PAUSED");
  int choice = 0;
  for (;;) {
    choice = menue("ContinueView    Top FiveQuit", "CVTQ", x + 6, 11, x + 13, 3, 4, 5);
    if (choice == 2) {
      view();
    } else if (choice == 3) {
      topfive(0);
    } else {
      break;
    }
  }
  restore_fenster();
  window(links, 4, 80, 25);
  return choice == 4 ? 1 : 0;
}

int game_over(uint16_t punkte, uint8_t links) {
  const bool top_five = tf_score(tf_entry(kEntriesPerTable - 1)) < punkte;
  const int x = well_middle(links) - 11;
  int answer = 0;
  try {
    ton(200, 400);
    ton(100, 600);
    fenster(x, 8, x + 23, 14, 78, 1, 1, "");
    gotoxy(x + 3, 10);
    cputs("G A M E   O V E R");
    menue_line(x + 10, 13, "O", 4, 6);
    restore_fenster();

    if (!top_five) {
      topfive(0);
      return -1;
    }
    fenster(28, 8, 52, 18, 30, 1, 0, "");
    gotoxy(33, 10);
    cputs("CONGRATULATION!");
    gotoxy(34, 12);
    cputs("You've made a");
    gotoxy(33, 13);
    cputs("TOP FIVE score!");
    gotoxy(33, 15);
    cputs("Enter your name");
    answer = eingabe(36, 16, kNameBytes, enter_name.data(), 7);
  } catch (const pc::CloseRequest&) {
    // Closed from outside before a name was given: the score stays, under
    // the name typed so far or offered.
    if (top_five) {
      if (no_name(enter_name.data())) name_from_account();
      note_entry(insert_entry(punkte));
      g_ct = 1;
    }
    throw;
  }
  _setcursortype(NOCURSOR);
  window(1, 1, 80, 25);
  if (answer == kKeyEsc) {
    std::memset(enter_name.data(), '.', kNameBytes);
    restore_fenster();
  }
  const int pos = insert_entry(punkte);
  note_entry(pos);
  if (answer == kKeyEsc) {
    topfive(0);
    return pos;
  }
  // Set before the table shows, so that a close there keeps the score.
  g_ct = 1;
  topfive(pos + 1);
  restore_fenster();
  return pos;
}

void topfive(int zeile) {
  if (no_file() == 0 || no_tile() == 0) return;
  fenster(16, 6, 39, 20, 95, 1, 1, "Top Five");
  // Outside a game, an entry whose game is kept is marked, and its number
  // key watches it; a table without one looks as it always did.
  std::array<std::optional<KeptRecording>, kEntriesPerTable> games;
  if (!g_playing) games = recordings_of_table();
  std::string keys;
  for (int i = 1; i <= kEntriesPerTable; ++i) {
    const uint8_t* entry = tf_entry(i - 1);
    textcolor(i == zeile ? 143 : 15);  // on the window's magenta
    gotoxy(20, 2 * i + 6);
    cprintf("%-.10s", reinterpret_cast<const char*>(entry));
    gotoxy(33, 2 * i + 6);
    cprintf("%5u", tf_score(entry));
    keys += games[i - 1] ? static_cast<char>('0' + i) : '-';
    if (games[i - 1]) {
      gotoxy(18, 2 * i + 6);
      cprintf("%d\x10", i);
    }
  }
  for (;;) {
    const int choice = menue_line(26, 19, "O", 5, 11, keys.find_first_not_of('-') != std::string::npos ? keys.c_str() : nullptr);
    if (choice < kExtraKey) break;
    watch(games[choice - kExtraKey]->rec, pc::machine().host());
    pc::machine().page(0);  // shown whole again
    window(1, 1, 80, 25);
  }
  restore_fenster();
}

}  // namespace fw
