// SPDX-License-Identifier: GPL-2.0-or-later
// Recorded games played again: a monkey plays many games (random keys at
// random times, every level, widths 5 to 14, handicaps, sound on and off,
// now and then a pause, help, a quit or a close from outside) on a host that
// behaves as a busy real one does: it takes time to draw, sleeps past its
// deadlines, wakes early for nothing, and keys come while the program is
// busy.  Each game's recording is read back from the game folder and played
// again unseen; the replay must end with the same field, score, rows, tiles
// and top-five entry.
//
//   fallwerk_replays [--seed N] [--games N]
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "files/file.h"
#include "game/field.h"
#include "game/game.h"
#include "game/recording.h"
#include "game/replay.h"
#include "platform/machine.h"
#include "robust/robot.h"
#include "shell/shell.h"
#include "support/game_folder.h"
#include "support/script_host.h"
#include "ui/key.h"
#include "ui/scree.h"

namespace fw::robust {
namespace {

constexpr const char* kSets[] = {"CLASSIC.TIL", "CRAZY.TIL", "DIAGONAL.TIL", "GENTLE.TIL", "GIANTS.TIL", "PENTA.TIL"};

// The player's keys, weighted: mostly the game's moves, now and then the
// pause, help, the speed key, and what answers their windows.
constexpr int kKeys[] = {kKeyLeft, kKeyLeft, kKeyRight, kKeyRight, kKeyCentre, 'S',       'S',    ' ',
                         '4',      '6',      '5',       'A',       'D',        kKeyLeft,  ' ',    kKeyUp,
                         kKeyEsc,  'C',      'C',       'C',       kKeyEnter,  kKeyEnter, kKeyF1, 'O',
                         'V',      'T',      'X',       'B',       kKeyTab,    kKeyEsc};

class BusyHost : public pc::Host {
 public:
  BusyHost(Dice& dice, int64_t start_us, bool close) : dice_(dice), now_us_(start_us) {
    next_key_us_ = now_us_ + dice_.below(800'000);
    if (close) close_us_ = now_us_ + dice_.between(1, 300) * 1'000'000LL;
  }

  void present(const uint8_t*, pc::RowMask, const pc::Cursor&) override {
    // Drawing takes the host a while, now and then very long.
    now_us_ += dice_.chance(1, 300) ? dice_.below(200'000) : dice_.below(3'000);
  }
  void wait(int64_t deadline_us, pc::KeyboardBuffer& kb) override {
    if (now_us_ >= close_us_) throw pc::CloseRequest{};
    const int before = kb.size();
    arrive(kb);
    if (kb.size() != before || deadline_us <= now_us_) return;
    if (dice_.chance(1, 40) && deadline_us != pc::kNoDeadline) {
      now_us_ += (deadline_us - now_us_) / 2;  // woken for nothing
      return;
    }
    if (deadline_us == pc::kNoDeadline) {
      // A window waits for an answer: it comes before long.
      next_key_us_ = std::min(next_key_us_, now_us_ + dice_.below(2'000'000));
    }
    if (next_key_us_ <= deadline_us || close_us_ <= deadline_us) {
      now_us_ = std::max(now_us_, std::min(next_key_us_, close_us_)) + dice_.below(500);
      if (now_us_ >= close_us_) throw pc::CloseRequest{};
      arrive(kb);
      return;
    }
    now_us_ = deadline_us + (dice_.chance(1, 100) ? dice_.below(150'000) : dice_.below(2'000));
    arrive(kb);
  }
  int64_t now_us() override { return now_us_ += dice_.below(30); }  // the program's own time
  int utc_offset_s() override { return 3600; }
  void tone(int) override {}

 private:
  void arrive(pc::KeyboardBuffer& kb) {
    while (next_key_us_ <= now_us_) {
      const int code = kKeys[dice_.below(static_cast<int>(std::size(kKeys)))];
      kb.push(test::ScriptHost::to_bios(code));
      // Often in bursts, as a held key repeats.
      next_key_us_ += dice_.chance(1, 3) ? dice_.below(60'000) : dice_.below(900'000);
    }
  }

  Dice& dice_;
  int64_t now_us_;
  int64_t next_key_us_;
  int64_t close_us_ = pc::kNoDeadline;
};

bool same(const GameOutcome& a, const GameOutcome& b) {
  return a.score == b.score && a.lines == b.lines && a.tiles == b.tiles && a.cleared == b.cleared &&
         a.place == b.place && a.name == b.name && a.ended == b.ended && a.field_crc == b.field_crc &&
         a.length_us == b.length_us;
}

void print(FILE* out, const char* what, const GameOutcome& o) {
  std::fprintf(out,
               "  %s: score %u, rows %u, tiles %u, cleared %u/%u/%u/%u, place %d, ended %u, field %08x, "
               "%" PRId64 " us\n",
               what, o.score, o.lines, o.tiles, o.cleared[0], o.cleared[1], o.cleared[2], o.cleared[3], o.place,
               o.ended, o.field_crc, o.length_us);
}

int run(int argc, char** argv) {
  Run run("fallwerk_replays", "game", 1000, {});
  if (!run.parse(argc, argv)) return 2;
  test::GameFolder folder;
  folder.install_shipped();
  Dice dice(run.seed());
  int64_t clock_us = test::kScriptEpochUs;
  long closes = 0, entries = 0, quits = 0;
  int64_t keys = 0, most_bytes = 0, played_us = 0;
  for (long game = 1; game <= run.count(); ++game) {
    Run::set_step(game);
    BusyHost host(dice, clock_us, dice.chance(1, 25));
    pc::Machine machine(host);
    pc::MachineScope scope(machine);
    reset_window_stack();
    g_stp = {static_cast<uint8_t>(dice.between(5, 14)),
             static_cast<uint8_t>(dice.chance(1, 3) ? dice.between(4, 14) : 0),
             static_cast<uint8_t>(dice.below(2))};
    const char* set = kSets[dice.below(static_cast<int>(std::size(kSets)))];
    g_filename.fill('\0');
    std::strcpy(g_filename.data(), set);
    if (loadfile(set) != 1) {
      std::fprintf(stderr, "fallwerk_replays: the shipped sets do not load\n");
      return 1;
    }
    std::memcpy(enter_name.data(), dice.chance(1, 2) ? "MONKEY    " : "..........", kNameBytes);
    const int level = dice.between(1, 9);
    try {
      record_game(level, std::nullopt);
    } catch (const pc::CloseRequest&) {
    }
    clock_us = host.now_us() + 1'000'000;
    const Recording played = g_recording;
    // As the game folder keeps it.
    const auto kept = kept_recordings();
    std::string why;
    const auto read = kept.empty() ? std::nullopt : decode_recording(encode_recording(kept.back().rec), &why);
    const auto line = recording_from_line(share_line(played), &why);
    if (!read || !line || encode_recording(*read) != encode_recording(played) ||
        encode_recording(*line) != encode_recording(played)) {
      std::fprintf(stderr, "fallwerk_replays: game %ld of seed %" PRIu64 " was not kept as played %s\n", game,
                   run.seed(), why.c_str());
      return 1;
    }
    most_bytes = std::max<int64_t>(most_bytes, static_cast<int64_t>(encode_recording(played).size()));
    keys += static_cast<int64_t>(played.keys.size());
    played_us += played.outcome.length_us;
    closes += played.outcome.ended == kEndedClosed;
    quits += played.outcome.ended == kEndedQuit;
    entries += played.outcome.place >= 0;

    // Played again from the recording alone, with the program's state as
    // it is now (another table, another set) put aside.
    ReplayHost replay_host(*read, nullptr);
    pc::Machine again(replay_host);
    pc::MachineScope again_scope(again);
    GameOutcome out;
    std::string stopped;
    try {
      out = replay_game(*read);
    } catch (const PlayedWrong&) {
      stopped = test::dump_screen(again.page(0));
    }
    if (!same(out, played.outcome)) {
      std::fprintf(stderr, "fallwerk_replays: game %ld of seed %" PRIu64 " (level %d, width %d, handicap %d, sound %d) "
                   "played otherwise again:\n",
                   game, run.seed(), level, played.setup[0], played.setup[1], played.setup[2]);
      print(stderr, "played", played.outcome);
      for (size_t i = played.keys.size() > 6 ? played.keys.size() - 6 : 0; i < played.keys.size(); ++i)
        std::fprintf(stderr, "  key %u/%u%s at %" PRId64 " us\n", played.keys[i].ch, played.keys[i].scan,
                     played.keys[i].close ? " (close)" : "", played.keys[i].at_us);
      std::fprintf(stderr, "  it ended here:\n%s", test::dump_screen(machine.page(0)).c_str());
      if (stopped.empty()) {
        print(stderr, "again ", out);
      } else {
        std::fprintf(stderr, "  again, the keys ended while it waited for one here:\n%s", stopped.c_str());
      }
      return 1;
    }
  }
  std::printf("fallwerk_replays: %ld games of seed %" PRIu64 " (%" PRId64 " minutes of play) played again exactly (%" PRId64
              " keys, %ld top-five entries, %ld quit, %ld closed; the largest recording %" PRId64 " bytes)\n",
              run.count(), run.seed(), played_us / 60'000'000, keys, entries, quits, closes, most_bytes);
  return 0;
}

}  // namespace
}  // namespace fw::robust

int main(int argc, char** argv) { return fw::robust::run(argc, argv); }
