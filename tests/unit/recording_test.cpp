// SPDX-License-Identifier: GPL-2.0-or-later
// Recorded games: the file and the shared line, what is refused and why,
// which recordings the game folder keeps, the controls while watching, and
// the Top Five window's way in.
#include "game/recording.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/game.h"
#include "game/field.h"
#include "game/replay.h"
#include "platform/machine.h"
#include "shell/pages.h"
#include "shell/shell.h"
#include "support/emulator.h"
#include "support/game_folder.h"
#include "support/tile_set.h"
#include "ui/key.h"
#include "ui/scree.h"

namespace fw {
namespace {

using test::Emulator;
using test::GameFolder;

constexpr int64_t kSecondUs = 1'000'000;

Recording sample() {
  Recording rec;
  rec.setup = {8, 4, 1};
  rec.level = 3;
  rec.seed = 0xC0FFEE;
  rec.start_us = test::kScriptEpochUs;
  rec.utc_offset_s = 3600;
  rec.tiles[0] = 2;
  rec.tiles[2] = 0x11;
  std::strcpy(rec.set_name.data(), "CLASSIC.TIL");
  std::memset(rec.offered_name.data(), '.', rec.offered_name.size());
  rec.keys = {{1'000, 0, ' ', 0x39, false}, {1'000, 2, 0, 0x4B, false}, {90'000'000, 0, ' ', 0x39, false},
              {90'500'000, 1, 0, 0, true}};
  rec.outcome.score = 120;
  rec.outcome.tiles = 7;
  rec.outcome.place = 2;
  std::memcpy(rec.outcome.name.data(), "ANNA      ", 10);
  rec.outcome.length_us = 90'500'000;
  rec.added_keys = {{'J', '4'}, {256 + 0x48, '5'}};
  std::memcpy(rec.close_name.data(), "ROOT      ", 10);
  return rec;
}

// A tile set shared as one line is one Load takes, or it is refused: a
// code with a good checksum may still hold a set no game can play.
TEST(TileSetLine, ReadsBackAsWrittenAndRefusesASetNoGameCanPlay) {
  const std::string good = GameFolder::tile_file(3);
  std::string why;
  const auto back = tile_set_from_line(tile_set_line("MINE.TIL", reinterpret_cast<const uint8_t*>(good.data()), good.size()), &why);
  ASSERT_TRUE(back) << why;
  EXPECT_EQ(back->first, "MINE.TIL");
  EXPECT_EQ(back->second, good);
  std::string thirteen = good;
  thirteen[0] = 13;  // more tiles than a set holds
  EXPECT_FALSE(tile_set_from_line(tile_set_line("MINE.TIL", reinterpret_cast<const uint8_t*>(thirteen.data()), thirteen.size()), &why));
  EXPECT_EQ(why, "The code holds no tile set FALLWERK can load.");
}

// The bytes with their checksum made right again: what a crafter would do.
std::string with_crc(std::string bytes) {
  bytes.resize(bytes.size() - 4);
  const uint32_t crc = crc32(bytes);
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>(crc >> (8 * i)));
  return bytes;
}

TEST(RecordingFile, ReadsBackAsWrittenAndSurvivesAChatMessageAsOneLine) {
  const Recording rec = sample();
  const std::string bytes = encode_recording(rec);
  std::string why;
  const auto back = decode_recording(bytes, &why);
  ASSERT_TRUE(back) << why;
  EXPECT_EQ(encode_recording(*back), bytes);
  ASSERT_EQ(back->keys.size(), 4u);
  EXPECT_EQ(back->keys[1].poll, 2u);
  EXPECT_TRUE(back->keys[3].close);
  EXPECT_EQ(back->added_keys, rec.added_keys);
  EXPECT_EQ(std::string(back->close_name.data(), 10), "ROOT      ");

  const std::string line = share_line(rec);
  EXPECT_EQ(line.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
            std::string::npos);
  // As chats and browsers hand it on: quoted, on a line of its own, a link.
  for (const std::string& pasted : {"  \"" + line + "\"\n", "https://example.org/fallwerk.html#" + line}) {
    const auto from_line = recording_from_line(pasted, &why);
    ASSERT_TRUE(from_line) << why;
    EXPECT_EQ(encode_recording(*from_line), bytes);
  }
  Recording challenge = rec;
  challenge.challenge = true;
  const auto c = recording_from_line(share_line(challenge), &why);
  ASSERT_TRUE(c) << why;
  EXPECT_TRUE(c->challenge);
  EXPECT_TRUE(c->keys.empty());
  EXPECT_EQ(c->seed, rec.seed);
}

TEST(RecordingFile, WhatIsDamagedCraftedOrOfAnotherVersionIsRefusedWithItsReason) {
  const std::string good = encode_recording(sample());
  // Offsets: magic 0, format 4, engine 5, kind 7, setup 8, level 11.
  auto set = [&](size_t at, uint8_t value) {
    std::string b = good;
    b[at] = static_cast<char>(value);
    return with_crc(b);
  };
  struct Case {
    const char* what;
    std::string bytes;
    const char* reason;
  } cases[] = {
      {"a text file", "root:x:0:0:root:/root:/bin/bash\n", "no FALLWERK recording"},
      {"a byte changed", [&] { std::string b = good; b[300] ^= 1; return b; }(), "checksum"},
      {"cut short", with_crc(good.substr(0, 200) + "1234"), "cut short"},
      {"bytes after its end", with_crc(good.substr(0, good.size() - 4) + "x1234"), "after its end"},
      {"a newer format", set(4, 2), "format"},
      {"another engine", set(5, 2), "plays differently"},
      {"an unknown kind", set(7, 5), "kind"},
      {"width 4", set(8, 4), "cannot have played"},
      {"width 15", set(8, 15), "cannot have played"},
      {"a handicap of 3", set(9, 3), "cannot have played"},
      {"level 0", set(11, 0), "cannot have played"},
      {"level 10", set(11, 10), "cannot have played"},
      {"a set with no tiles", set(28, 0), "cannot have played"},
      {"a set name without its end", [&] { std::string b = good; std::memset(&b[246], 'A', 13); return with_crc(b); }(),
       "cannot have played"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string why;
    EXPECT_FALSE(decode_recording(c.bytes, &why));
    EXPECT_NE(why.find(c.reason), std::string::npos) << why;
  }
  std::string why;
  EXPECT_FALSE(recording_from_line("FWRnot*base64", &why));
  EXPECT_NE(why.find("damaged"), std::string::npos) << why;
  EXPECT_FALSE(recording_from_line("FWC" + share_line(sample()).substr(3), &why));  // a recording called a challenge
  EXPECT_FALSE(recording_from_line("hello", &why));
}

TEST(RecordingFile, TenMinutesOfPlayTakeAFewKilobytes) {
  // A brisk player: two and a half keys a second, a few held, for ten
  // minutes, with looks at the keyboard now and then.
  Recording rec = sample();
  rec.keys.clear();
  int64_t at = 0;
  uint32_t seed = 7;
  const uint8_t scans[] = {0x4B, 0x4D, 0x4C, 0x39, 0x48};
  while (at < 600 * kSecondUs) {
    seed = seed * 1103515245u + 12345u;
    at += (seed >> 8) % 800'000;
    rec.keys.push_back({at, (seed >> 4) % 16 == 0 ? 1u : 0u, 0, scans[(seed >> 16) % 5], false});
  }
  const size_t bytes = encode_recording(rec).size();
  EXPECT_GT(rec.keys.size(), 1400u);
  EXPECT_LT(bytes, 8'000u) << rec.keys.size() << " keys";
}

// Games as the program keeps them, written through the file services.
class KeptGames : public ::testing::Test {
 protected:
  KeptGames() {
    folder.install();
    test::set_tile_set({test::still(0x010)});
    g_stp = {10, 0, 0};
  }
  ~KeptGames() override { test::forget_game(); }
  Recording game(uint16_t score, int place, const char* name = "ANNA      ") {
    Recording rec = sample();
    rec.setup[0] = static_cast<uint8_t>(g_stp[0]);
    rec.set_name.fill('\0');
    std::strncpy(rec.set_name.data(), g_filename.data(), kFileNameBytes - 1);
    rec.outcome.score = score;
    rec.outcome.place = static_cast<int8_t>(place);
    std::memcpy(rec.outcome.name.data(), name, 10);
    return rec;
  }
  void stand(int place, const char* name, uint16_t score) {
    std::memcpy(tf_entry(place), name, kNameBytes);
    tf_entry(place)[10] = static_cast<uint8_t>(score);
    tf_entry(place)[11] = static_cast<uint8_t>(score >> 8);
  }
  std::vector<std::string> files() {
    std::vector<std::string> out;
    for (const KeptRecording& k : kept_recordings()) out.push_back(k.file);
    return out;
  }
  GameFolder folder;
  Emulator e;
};

TEST_F(KeptGames, TheGamesBehindStandingEntriesStayAndOfTheOthersTheLastTwenty) {
  stand(0, "ANNA      ", 900);
  keep_recording(game(900, 0));  // GAME0001: its entry stands
  keep_recording(game(800, 1));  // GAME0002: its entry fell out already
  for (int i = 0; i < 24; ++i) keep_recording(game(static_cast<uint16_t>(i), -1));
  std::vector<std::string> expected = {"GAME0001.FWR"};
  for (int n = 7; n <= 26; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "GAME%04d.FWR", n);
    expected.push_back(name);
  }
  EXPECT_EQ(files(), expected);

  // Another copy of the game merged a table: the entry moved down a place
  // but stands, so its game stays; once it is gone, so is its game.
  stand(0, "BERT      ", 950);
  stand(1, "ANNA      ", 900);
  keep_recording(game(1, -1));
  EXPECT_EQ(files().front(), "GAME0001.FWR");
  stand(1, "CARL      ", 920);
  keep_recording(game(2, -1));
  EXPECT_NE(files().front(), "GAME0001.FWR");
  EXPECT_EQ(files().size(), 20u);

  ASSERT_TRUE(recording_of_entry(1) == std::nullopt);
  keep_recording(game(920, 1, "CARL      "));
  const auto carl = recording_of_entry(1);
  ASSERT_TRUE(carl);
  EXPECT_EQ(carl->rec.outcome.score, 920);
}

// A game played with keys at one-second steps: a drop each second, then
// Esc and Quit.  Tile n is in the well from about second n - 1.
Recording recorded_game(Emulator& em) {
  const int64_t t0 = em.host.now_us();
  for (int k = 1; k <= 12; ++k) em.host.key_at(t0 + k * kSecondUs, ' ');
  em.host.key_at(t0 + 13 * kSecondUs, kKeyEsc);
  em.host.key_at(t0 + 14 * kSecondUs, 'Q');
  em.call([] { record_game(1, 42); });
  return g_recording;
}

class Watching : public ::testing::Test {
 protected:
  Watching() {
    folder.install();
    api_einlesen("C:\\FW\\FALLWERK.EXE");
    test::set_tile_set({test::still(0x007), test::still(0x038)});
    g_stp = {10, 0, 0};
    rec = recorded_game(e);
  }
  ~Watching() override { test::forget_game(); }
  // The title row's mark, as the watcher sees it.
  std::string mark(const test::ScriptHost& outer) {
    std::string row;
    for (int x = 0; x < 80; ++x) row += static_cast<char>(outer.last_presented[x * 2]);
    const size_t at = row.find("REPLAY");
    if (at == std::string::npos) return "";
    const size_t number = row.find("tile ", at) + 5;
    return row.substr(at, row.find_first_not_of("0123456789", number) - at);
  }
  std::string well(const test::ScriptHost& outer) {
    std::string s;
    for (int y = 4; y <= 22; ++y)
      for (int x = well_left(); x < well_left() + 20; ++x) s += static_cast<char>(outer.last_presented[((y - 1) * 80 + x - 1) * 2]);
    return s;
  }
  GameFolder folder;
  Emulator e;
  Recording rec;
};

TEST_F(Watching, TheGamePlaysAgainAsItWasAndEndsInItsSummary) {
  EXPECT_EQ(rec.outcome.ended, kEndedQuit);
  EXPECT_EQ(rec.outcome.tiles, 13u);
  test::ScriptHost outer;
  outer.key_at(outer.now_us() + 60 * kSecondUs, kKeyEsc);  // after the summary shows
  watch(rec, outer);
  const std::string screen = test::dump_screen(outer.last_presented.data());
  EXPECT_NE(screen.find("Tiles        : 13"), std::string::npos) << screen;
  EXPECT_NE(screen.find("The game as it was played."), std::string::npos) << screen;
  EXPECT_EQ(saved_windows(), 0);
}

// The keys a player added to the game's actions are the game's: played
// again where the settings give other keys (or none), it is the same game,
// and the watcher's own keys are theirs again afterwards.
TEST_F(Watching, AGameWithAddedKeysPlaysAgainWhateverTheWatchersSettings) {
  add_game_key('J', '4');
  add_game_key('L', '6');
  const int64_t t0 = e.host.now_us();
  const char keys[] = "JJLJ LLL JJJJ L J LLLL ";
  for (int k = 0; keys[k] != '\0'; ++k) e.host.key_at(t0 + (k + 1) * kSecondUs / 2, keys[k]);
  e.host.key_at(t0 + 30 * kSecondUs, kKeyEsc);
  e.host.key_at(t0 + 31 * kSecondUs, 'Q');
  e.call([] { record_game(1, 42); });
  const Recording with_keys = g_recording;
  clear_game_keys();
  add_game_key('L', '4');  // the watcher's own settings
  // On a PC of its own, as --replay plays it.
  const auto play_again = [](const Recording& r) {
    ReplayHost host(r, nullptr);
    pc::Machine pc(host);
    pc::MachineScope scope(pc);
    return replay_game(r);
  };
  GameOutcome again = play_again(with_keys);
  EXPECT_EQ(again.field_crc, with_keys.outcome.field_crc);
  EXPECT_EQ(again.score, with_keys.outcome.score);
  EXPECT_EQ(again.tiles, with_keys.outcome.tiles);
  EXPECT_EQ(added_game_keys(), (std::vector<std::pair<uint16_t, uint16_t>>{{'L', '4'}}));
  clear_game_keys();
  // Played without the keys, the Js and Ls move nothing: another game.
  Recording without = with_keys;
  without.added_keys.clear();
  again = play_again(without);
  EXPECT_NE(again.field_crc, with_keys.outcome.field_crc);
}

TEST_F(Watching, EachControl) {
  struct Case {
    const char* what;
    std::vector<std::pair<int64_t, int>> keys;  // at ms of the watcher's clock
    std::string mark;                           // when the watcher stops typing
  } cases[] = {
      {"pause", {{3'500, ' '}}, "REPLAY paused  tile 4"},
      {"go on after a pause", {{1'500, ' '}, {5'000, 'P'}, {7'100, ' '}}, "REPLAY paused  tile 4"},
      {"twice as fast", {{0, '+'}, {2'600, ' '}}, "REPLAY paused  tile 6"},
      {"a quarter as fast", {{0, kKeyDown}, {0, '-'}, {8'000, ' '}}, "REPLAY paused  tile 3"},
      {"slower than a quarter is a quarter", {{0, '-'}, {0, '-'}, {0, '-'}, {8'000, ' '}}, "REPLAY paused  tile 3"},
      {"16 times", {{0, '+'}, {0, '+'}, {0, '+'}, {0, kKeyUp}, {500, ' '}}, "REPLAY paused  tile 9"},
      {"one tile on", {{2'500, ' '}, {3'000, kKeyRight}}, "REPLAY paused  tile 4"},
      {"one tile on while it runs", {{2'500, kKeyRight}}, "REPLAY paused  tile 4"},
      {"one tile back", {{4'500, ' '}, {5'000, kKeyLeft}}, "REPLAY paused  tile 4"},
      {"back to the start", {{4'500, kKeyHome}}, "REPLAY paused  tile 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::ScriptHost outer;
    for (const auto& [ms, key] : c.keys) outer.key_at(outer.now_us() + ms * 1000, key);
    EXPECT_THROW(watch(rec, outer), test::ScriptExhausted);
    EXPECT_EQ(mark(outer), c.mark);
  }
}

TEST_F(Watching, ATileReachedBackwardsLooksAsWhenReachedForwards) {
  test::ScriptHost forwards;
  forwards.key_at(forwards.now_us(), kKeyRight);  // tile 2, paused
  forwards.key_at(forwards.now_us() + 1, kKeyRight);
  forwards.key_at(forwards.now_us() + 2, kKeyRight);
  forwards.key_at(forwards.now_us() + 3, kKeyRight);
  EXPECT_THROW(watch(rec, forwards), test::ScriptExhausted);
  test::ScriptHost backwards;
  backwards.key_at(backwards.now_us() + 8'500'000, ' ');
  for (int i = 1; i <= 4; ++i) backwards.key_at(backwards.now_us() + 9'000'000 + i, kKeyLeft);
  EXPECT_THROW(watch(rec, backwards), test::ScriptExhausted);
  EXPECT_EQ(mark(forwards), "REPLAY paused  tile 5");
  EXPECT_EQ(mark(backwards), mark(forwards));
  EXPECT_EQ(well(backwards), well(forwards));
}

TEST_F(Watching, LeavingReturnsAndAClosePassesOn) {
  test::ScriptHost outer;
  outer.key_at(outer.now_us() + 2 * kSecondUs, kKeyEsc);
  watch(rec, outer);
  EXPECT_LT(outer.now_us() - test::kScriptEpochUs, 3 * kSecondUs);
  test::ScriptHost closing;
  closing.close_at(closing.now_us() + 2 * kSecondUs);
  EXPECT_THROW(watch(rec, closing), pc::CloseRequest);
  EXPECT_EQ(saved_windows(), 0);
}

TEST_F(Watching, TheTopFiveMarksAndWatchesOnlyEntriesWithAGame) {
  // No recording behind any entry: the window is the one it always was.
  Emulator plain;
  ASSERT_TRUE(plain.call_until_waiting([] { topfive(0); }));
  EXPECT_EQ(plain.screen().find("\u25BA"), std::string::npos);

  // A game that made the top five, kept: its entry is marked and 1 watches it.
  Emulator em;
  em.host.key_at(em.host.now_us() + 1 * kSecondUs, ' ');
  for (int k = 2; k <= 40; ++k) em.host.key_at(em.host.now_us() + k * 100'000, ' ');
  em.host.key(kKeyEnter);  // game over's OK
  em.host.text("ZOE\r");
  em.host.key('O');
  em.call([] { record_game(9, 7); });
  ASSERT_EQ(g_recording.outcome.place, 0);
  Emulator viewer;
  viewer.host.key_at(viewer.host.now_us() + kSecondUs, '1');
  viewer.host.key_at(viewer.host.now_us() + 2 * kSecondUs, ' ');  // paused while it is watched
  EXPECT_TRUE(viewer.call_until_waiting([] { topfive(0); }));
  EXPECT_NE(test::dump_screen(viewer.host.last_presented.data()).find("REPLAY paused"), std::string::npos);
  const std::string table = [&] {
    Emulator again;
    again.call_until_waiting([] { topfive(0); });
    return again.screen();
  }();
  EXPECT_NE(table.find("1\u25BAZOE"), std::string::npos) << table;
}

}  // namespace
}  // namespace fw
