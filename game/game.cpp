// SPDX-License-Identifier: GPL-2.0-or-later
#include "game/game.h"

#include <algorithm>
#include <cstring>

#include "game/field.h"
#include "game/recording.h"
#include "platform/machine.h"
#include "shell/pages.h"
#include "shell/shell.h"
#include "tiles/tiles.h"
#include "ui/console.h"
#include "ui/help.h"
#include "ui/key.h"
#include "ui/scree.h"

namespace fw {

namespace {

// Runs a game from the level choice to its end and records it on the way. spielen asks for the
// level, record_game fixes the seed, attaches the key log and calls play_level, and the recording
// is kept whether the game is over, quit or closed. play_level works in two loops, one turn of the
// outer for each tile and one of the inner for each row it falls, with the keys read while the
// fall period runs. Results go straight into g_recording.outcome. The playing window and the whole
// screen take turns as the text window, since the panel and remove_line need the whole screen.
constexpr int kTilesPerLevel = 35;
constexpr int kTopLevel = 10;
// The level key stops here; the last level is reached only by the count of landed tiles.
constexpr int kTopKeyLevel = 9;

// By taste()'s code; 0: the key is read as it is.
std::array<int16_t, kTasteCodes> g_game_keys{};

// A code outside the table, or one with no key added, comes back unchanged.
int game_key(int code) {
  const int own = code >= 0 && code < static_cast<int>(g_game_keys.size()) ? g_game_keys[code] : 0;
  return own != 0 ? own : code;
}

// The panel's readouts on the main screen.
void print_lines(int lines) {
  // Positions are the whole screen's, so the caller must have set window(1, 1, 80, 25) first.
  textattr(12);
  gotoxy(63, 17);
  cprintf("%4d", lines);
}

void print_score(uint16_t score) {
  textattr(12);
  gotoxy(62, 19);
  cprintf("%5u", score);
}

// The playing text window: the well's corner, room to the screen's edge.
void play_window(int links) { window(links, 4, 80, 25); }

// A record of the tile set, picked at random: index = count * r / 32768.
const uint8_t* pick_tile() {
  // The set has twelve slots whatever its count word says.
  const int32_t count = std::min(tile_count(), kSlots);
  // For r up to 32767 the index stays below count: 12 * 32767 / 32768 = 11, the last slot.
  const int32_t index = count * rand() / 32768;
  return tile_slot(index);
}

// The seed of a game's random numbers: the clock's, unless a challenge or a
// game played again gives it.
unsigned game_seed() { return g_forced_seed ? *g_forced_seed : static_cast<unsigned>(time(nullptr)); }

// The keys of the game being recorded, with the PC's time of each.
class KeyRecorder : public pc::InputLog {
 public:
  // Times are kept relative to the game's start. The key is noted as it came, before game_key
  // translates it, which is why the recording also holds the added keys.
  void key_came(int64_t pc_us, int poll, pc::BiosKey key) override {
    g_recording.keys.push_back({pc_us - start_us_, static_cast<uint32_t>(poll), key.ch, key.scan, false});
  }
  void closed(int64_t pc_us, int poll) override {
    g_recording.keys.push_back({pc_us - start_us_, static_cast<uint32_t>(poll), 0, 0, true});
  }
  void start(int64_t pc_us) { start_us_ = pc_us; }
  int64_t start_us() const { return start_us_; }

 private:
  int64_t start_us_ = 0;
};

// The screen of a new game: the picture, the panel, the empty well.
void set_up_screen(int speed) {
  const int w = well_width();
  restore(2);
  schfilnam(0);
  window(1, 1, 80, 25);
  textattr(113);
  gotoxy(75, 6);
  cprintf("%d", w);
  print_level(static_cast<uint8_t>(speed), 0);
  textattr(4);
  gotoxy(62, 21);
  cprintf("%5u", tf_score(tf_entry(0)));
  // The frame lies one cell outside the well: its left column is well_left() - 1.
  fenster(41 - 2 * w, 3, 42, 23, 15, 0, 0, "");
  const int links = well_left();
  textattr(0);
  window(links, 4, 41, 22);
  clrscr();
  reset_feld();
  // The handicap rows come after reset_feld, which would free their cells again.
  if (g_stp[1] != 0) {
    window(links, 4, 41, 25);
    garbage();
  }
  play_window(links);
  // Seeded anew after garbage(), which has drawn a varying count of numbers: with a forced seed
  // the tiles come in the same order whatever the handicap.
  srand(game_seed());
  discard_keys();
}

}  // namespace

// A code out of range is ignored, and an own of 0 takes an added key away again.
void add_game_key(int code, int own) {
  if (code >= 0 && code < static_cast<int>(g_game_keys.size())) g_game_keys[code] = static_cast<int16_t>(own);
}

void clear_game_keys() { g_game_keys.fill(0); }

std::vector<std::pair<uint16_t, uint16_t>> added_game_keys() {
  std::vector<std::pair<uint16_t, uint16_t>> keys;
  for (size_t code = 0; code < g_game_keys.size(); ++code)
    if (g_game_keys[code] != 0) keys.emplace_back(static_cast<uint16_t>(code), static_cast<uint16_t>(g_game_keys[code]));
  return keys;
}

bool game_action_key(int own) { return own == '4' || own == '6' || own == '5' || own == '0' || own == 'P' || own == '8'; }

// Level 3 beginning at tick 100 runs through ticks 100 to 106; at 107, 107 - 7 is no longer below
// 100. Level 10 has no ticks at all, so the answer is 0 at once. A tick count that has gone back
// below zeit, as the BIOS count does at midnight, ends the period too.
int check_time(int32_t zeit, uint8_t v) {
  const int32_t cur = static_cast<int32_t>(biostime(0, 0));
  return cur >= zeit && cur - (10 - v) < zeit ? 1 : 0;
}

void garbage() {
  srand(game_seed());
  const int w = well_width();
  // At most 19 rows, so the loop starts at row 1 or below; a handicap of 4 fills rows 16 to 19.
  const int h = std::min<int>(g_stp[1], kFloorRow - 1);
  for (int i = kFloorRow - h; i < kFloorRow; ++i) {
    for (int j = 1; j <= w; ++j) {
      // A number is drawn for the last cell too, though its value is then replaced. Leaving the
      // draw out would shift the later ones and change the rows a seed gives.
      int k = rand() & 1;
      // The last cell makes sure that no row is full and no row has both
      // end cells free.
      if (j == w) k = feld(1, i) == 0 ? 1 : 0;
      if (k == 0) continue;
      // Gives 1 to 14, so an occupied cell is never drawn in black.
      textattr(rand() * 14 / 32768 + 1);
      gotoxy(2 * j - 1, i);
      cputs("\xDB\xDB");
      set_feld(j, i, 1);
    }
  }
}

void print_level(uint8_t level, uint8_t laut) {
  // 140 is 12 with 128 added, the blink bit of a text attribute.
  textattr(level < kTopLevel ? 12 : 140);
  gotoxy(65, 15);
  cprintf("%2d", level);
  // Fifteen beeps from 4000 down to 1200.
  if (laut != 0)
    for (int f = 4000; f >= 1200; f -= 200) ton(f, 3);
}

void ton(int frequenz, int dauer) {
  if (g_stp[2] == 0) return;
  sound(static_cast<unsigned>(frequenz));
  delay(static_cast<unsigned>(dauer));
  nosound();
}

void spielen() {
  if (no_file() == 0 || no_tile() == 0) {
    restore_fenster();
    return;
  }
  fenster(35, 7, 45, 19, 110, 1, 0, "Level");
  const int level = menue("123456789", "123456789", 40, 9, 40, 1, 6, 4);
  restore_fenster();
  // The first call closes the level window, the second the main menu's.
  restore_fenster();
  if (level == 0) return;
  record_game(level, std::nullopt);
}

namespace {

// The state of a new game as a recording holds it.
void note_start(Recording& rec, int level) {
  rec = Recording{};
  std::copy(g_stp.begin(), g_stp.end(), rec.setup.begin());
  // The width as played, not the raw setup byte: decode_recording refuses one outside 5 to 14.
  rec.setup[0] = static_cast<uint8_t>(well_width());
  rec.level = static_cast<uint8_t>(level);
  rec.tiles = g_tile_anf;
  // strncpy fills the rest with zeros, as plain_set_name demands when the recording is read back.
  std::strncpy(rec.set_name.data(), g_filename.data(), kFileNameBytes - 1);
  std::memcpy(rec.table.data(), tf_entry(0), kTableBytes);
  std::memcpy(rec.offered_name.data(), enter_name.data(), rec.offered_name.size());
  rec.added_keys = added_game_keys();
  rec.close_name = close_name();
}

void note_end(Recording& rec, uint8_t ended, int64_t length_us) {
  rec.outcome.ended = ended;
  rec.outcome.field_crc = field_crc();
  rec.outcome.length_us = length_us;
}

}  // namespace

void record_game(int level, std::optional<uint32_t> seed) {
  pc::Machine& pc = pc::machine();
  KeyRecorder recorder;
  pc.set_input_log(&recorder);
  pc.reset_pacing();
  recorder.start(pc.now_us());
  note_start(g_recording, level);
  g_recording.start_us = recorder.start_us();
  g_recording.utc_offset_s = pc.host().utc_offset_s();
  g_recording.seed = seed ? *seed : static_cast<uint32_t>(time(nullptr));
  // The handicap rows and the tiles are seeded separately. Without a forced seed each would read
  // the clock, and a second passing between them would give two seeds.
  g_forced_seed = g_recording.seed;
  g_recording_on = true;
  // Must run on every way out: the machine holds a pointer to recorder, which ends with this
  // function. The length is read first, while the game's clock is still the one in question.
  auto stop = [&] {
    const int64_t length_us = pc.now_us() - recorder.start_us();
    pc.set_input_log(nullptr);
    g_forced_seed.reset();
    g_recording_on = false;
    return length_us;
  };
  try {
    const bool over = play_level(level);
    note_end(g_recording, over ? kEndedOver : kEndedQuit, stop());
  } catch (const pc::CloseRequest&) {
    // A closed game is kept like any other before the request goes on to end the program; other
    // exceptions leave no recording.
    note_end(g_recording, kEndedClosed, stop());
    keep_recording(g_recording);
    throw;
  } catch (...) {
    stop();
    throw;
  }
  keep_recording(g_recording);
}

bool play_level(int level) {
  // The destructor puts the flag back on an exception as well, such as a close in the middle of a
  // fall.
  struct Playing {
    bool was = g_playing;
    Playing() { g_playing = true; }
    ~Playing() { g_playing = was; }
  } playing;
  GameOutcome& out = g_recording.outcome;
  int speed = level;
  // block is the count of landed tiles less 35 * (speed - 1), so a level rises by itself after 35
  // * speed tiles in all. A start at level 3 gives -70, and the first rise comes with tile 105.
  int block = kTilesPerLevel * (1 - speed);
  uint16_t score = 0;
  int lines = 0;
  const int w = well_width();
  const int links = well_left();
  set_up_screen(speed);

  for (;;) {
    const uint8_t* record = pick_tile();
    const uint8_t farbe = record[1];
    const uint8_t wieoft = record[0];
    // Byte 0 of a record tells whether the tile turns, byte 1 is its colour, and from byte 2 each
    // orientation takes four bytes.
    const uint8_t* tile_anf = record + 2;
    const uint8_t* tile_cur = tile_anf;
    int orientation = 0;
    // Width 10 gives column 4, so the box covers columns 4 to 6.
    int8_t spa = static_cast<int8_t>((w - 1) / 2);
    int8_t zei = 0;
    bool steinunten = false;
    ++out.tiles;
    // Tests the box in row 1, its first visible place; a tile that does not fit there ends the
    // game, though it has been counted.
    if (checkdown(spa, 0, tile_cur) == 0) {
      game_over(score, static_cast<uint8_t>(links));
      return true;
    }
    zei = 1;
    const int quad = check_quad(tile_cur);

    for (;;) {
      showtile(spa, zei, farbe, tile_cur);
      const auto tstart = static_cast<int32_t>(biostime(0, 0));
      while (!steinunten && check_time(tstart, static_cast<uint8_t>(speed)) == 1) {
        if (kbhit() == 0) {
          // Sleeps to the first tick at which check_time gives 0. The speed is read afresh each
          // time, so a level key shortens the period already running.
          idle_until_tick(tstart + 10 - speed);
          continue;
        }
        const int c = game_key(taste());
        switch (c) {
          case kKeyEsc:
          case 'P':
            if (pause(static_cast<uint8_t>(links)) == 1) return false;
            focus_tile(spa, zei, tile_cur);
            break;
          case ' ':
          case '0':
          case kKeyIns:
            while (!steinunten) {
              if (checkdown(spa, zei, tile_cur) == 0) {
                steinunten = true;
              } else {
                hidetile(spa, zei, tile_cur);
                ++zei;
                showtile(spa, zei, farbe, tile_cur);
                // One point a row, and twice the level after the drop: 16 rows at level 3 give 16
                // + 6 = 22.
                ++score;
              }
            }
            score = static_cast<uint16_t>(score + 2 * speed);
            out.score = score;
            break;
          case '4':
          case 'A':
          case kKeyLeft:
            // The box goes no further left than column 0, over the wall, where a tile with an
            // empty left column touches it.
            if (spa != 0 && checkleft(spa, zei, tile_cur) == 1) {
              hidetile(spa, zei, tile_cur);
              --spa;
              showtile(spa, zei, farbe, tile_cur);
            }
            break;
          case '5':
          case 'S':
          case kKeyCentre:
            // checkrotate looks at the mask after the current one, so it must pass before
            // orientation and tile_cur move on. The old shape is erased while tile_cur still
            // points to it.
            if (wieoft != 0 && checkrotate(spa, zei, tile_cur) == 1) {
              hidetile(spa, zei, tile_cur);
              orientation = (orientation + 1) % 4;
              tile_cur = tile_anf + 4 * orientation;
              showtile(spa, zei, farbe, tile_cur);
            }
            break;
          case '6':
          case 'D':
          case kKeyRight:
            if (spa + 1 != w && checkright(spa, zei, tile_cur) == 1) {
              hidetile(spa, zei, tile_cur);
              ++spa;
              showtile(spa, zei, farbe, tile_cur);
            }
            break;
          case '8':
          case kKeyUp:
            if (speed < kTopKeyLevel) {
              window(1, 1, 80, 25);
              ++speed;
              print_level(static_cast<uint8_t>(speed), 1);
              // Keeps the count in step with the new level: raised from 1 to 2 after 10 tiles,
              // block is -25, and the next rise still comes at tile 70.
              block -= kTilesPerLevel;
              play_window(links);
            }
            break;
          case kKeyF1:
            help(3);
            // The help may leave another text window set, and showtile draws relative to the
            // playing one.
            play_window(links);
            focus_tile(spa, zei, tile_cur);
            break;
          default: break;
        }
      }
      if (steinunten) break;
      if (checkdown(spa, zei, tile_cur) == 0) break;
      hidetile(spa, zei, tile_cur);
      ++zei;
    }

    // The landing: only the rows of the tile's box can have become full.
    alterfeld(spa, zei, tile_cur);
    window(1, 1, 80, 25);
    int cleared = 0;
    // From the top down: removing row i shifts only the rows above it, which are already checked,
    // and leaves those below in place. Upwards, the row that slides into i would be skipped.
    for (int i = zei; i <= zei + 2; ++i) {
      if (liniekomplett(i) == 0) continue;
      remove_line(i);
      for (int f = 400; f >= 200; f -= 25) ton(f, 2);
      print_lines(++lines);
      ++cleared;
      score = static_cast<uint16_t>(score + quad * speed);
    }
    if (cleared > 0) ++out.cleared[std::min(cleared, 4) - 1];
    // The tile scores once for landing and once more for each row cleared: four squares at level 3
    // with two rows give 12 + 12 + 12 = 36.
    score = static_cast<uint16_t>(score + quad * speed);
    print_score(score);
    out.score = score;
    out.lines = static_cast<uint16_t>(lines);
    if (++block == kTilesPerLevel && speed != kTopLevel) {
      block = 0;
      ++speed;
      print_level(static_cast<uint8_t>(speed), 1);
    }
    play_window(links);
  }
}

}  // namespace fw
