// SPDX-License-Identifier: GPL-2.0-or-later
#include "game/replay.h"

#include <algorithm>
#include <cstring>

#include "game/field.h"
#include "game/game.h"
#include "platform/machine.h"
#include "shell/shell.h"
#include "ui/console.h"
#include "ui/key.h"
#include "ui/scree.h"

namespace fw {

namespace {

// Nothing to note: a game played again keeps the PC's clock of a recorded
// one all the same, so that it sees the times it saw then.
class NoLog : public pc::InputLog {
 public:
  void key_came(int64_t, int, pc::BiosKey) override {}
  void closed(int64_t, int) override {}
};

// The program's state that a game played again borrows.
struct ProgramState {
  std::array<uint8_t, kTileSetBytes> tiles = g_tile_anf;
  std::array<uint8_t, kTopFiveBytes> tables = g_tf;
  std::array<uint8_t, 3> setup = g_stp;
  std::array<char, kFileNameBytes> filename = g_filename;
  std::array<char, kNameBytes + 1> name = enter_name;
  uint8_t changed = g_ct;
  Recording recording = g_recording;
  bool recording_on = g_recording_on;
  std::optional<uint32_t> seed = g_forced_seed;
  std::array<uint8_t, kFeldColumns * kFeldRows> feld = g_feld;
  std::vector<std::pair<uint16_t, uint16_t>> keys = added_game_keys();
  std::optional<std::array<char, 10>> close_name = g_close_name;
  ~ProgramState() {
    clear_game_keys();
    for (const auto& [code, own] : keys) add_game_key(code, own);
    g_close_name = close_name;
    g_tile_anf = tiles;
    g_tf = tables;
    g_stp = setup;
    g_filename = filename;
    enter_name = name;
    g_ct = changed;
    g_recording = recording;
    g_recording_on = recording_on;
    g_forced_seed = seed;
    g_feld = feld;
  }
};

struct WatchClosed {};

constexpr int64_t kShowEvery_us = 1'000'000 / 30;  // at the top speed
constexpr uint8_t kMarkAttr = 0x4F;  // white on red, in the middle of the title row

}  // namespace

GameOutcome replay_game(const Recording& rec) {
  ProgramState saved;
  WindowStackAside aside;
  g_tile_anf = rec.tiles;
  std::copy(rec.setup.begin(), rec.setup.end(), g_stp.begin());
  g_filename = rec.set_name;
  std::memcpy(tf_entry(0), rec.table.data(), kTableBytes);
  std::memcpy(enter_name.data(), rec.offered_name.data(), kNameBytes);
  g_forced_seed = rec.seed;
  // The keys and the name the player's settings and account gave the game.
  clear_game_keys();
  for (const auto& [code, own] : rec.added_keys) add_game_key(code, own);
  g_close_name = rec.close_name;
  g_recording = Recording{};
  g_recording_on = false;
  pc::Machine& pc = pc::machine();
  NoLog log;
  pc.set_input_log(&log);
  pc.reset_pacing();
  const int64_t start_us = pc.now_us();
  uint8_t ended = kEndedClosed;
  try {
    ended = play_level(rec.level) ? kEndedOver : kEndedQuit;
  } catch (const pc::CloseRequest&) {
    // The recorded close, where the game was closed from outside.
  } catch (...) {
    pc.set_input_log(nullptr);
    throw;
  }
  GameOutcome out = g_recording.outcome;
  out.ended = ended;
  out.field_crc = field_crc();
  out.length_us = pc.now_us() - start_us;
  pc.set_input_log(nullptr);
  return out;
}

ReplayHost::ReplayHost(const Recording& rec, pc::Host* outer) : rec_(rec), outer_(outer), now_us_(rec.start_us) {
  if (outer_ != nullptr) anchor();
}

void ReplayHost::anchor() {
  anchor_real_us_ = outer_->now_us();
  anchor_virtual_us_ = now_us_;
}

void ReplayHost::seek(uint32_t tile) { seek_tile_ = tile; }

void ReplayHost::present(const uint8_t* page0, pc::RowMask changed, const pc::Cursor& cursor) {
  std::memcpy(page_.data(), page0, page_.size());
  cursor_ = cursor;
  unshown_ |= changed;
  if (unseen()) return;
  // At the top speed the picture goes out as often as a watcher can see it.
  if (speed_ == static_cast<int>(kSpeeds.size()) - 1 && !paused_ && !handed_over_ &&
      outer_->now_us() - shown_real_us_ < kShowEvery_us)
    return;
  show();
}

void ReplayHost::show() {
  shown_ = page_;
  auto& shown = shown_;
  if (!handed_over_) {
    // The mark of a game played again, in the title row.
    char mark[40];
    const uint32_t tile = g_recording.outcome.tiles;
    const int n = std::snprintf(mark, sizeof mark, " REPLAY %s  tile %u ", paused_ ? "paused" : kSpeeds[speed_], tile);
    for (int i = 0; i < n; ++i) {
      shown[((pc::kColumns - n) / 2 + i) * 2] = static_cast<uint8_t>(mark[i]);
      shown[((pc::kColumns - n) / 2 + i) * 2 + 1] = kMarkAttr;
    }
  }
  unshown_ |= 1;  // the mark came, changed or went
  outer_->present(shown.data(), unshown_, cursor_);
  unshown_ = 0;
  shown_real_us_ = outer_->now_us();
}

void ReplayHost::tone(int freq_hz) {
  // Only at the speed it was played at: faster, the beeps would be noise.
  if (outer_ != nullptr && (freq_hz == 0 || (!unseen() && speed_ == 2 && !paused_))) outer_->tone(freq_hz);
}

void ReplayHost::deliver_due(pc::KeyboardBuffer& kb) {
  auto due = [&](const RecordedKey& k) {
    const int64_t at = rec_.start_us + k.at_us;
    return at < now_us_ || (at == now_us_ && k.poll <= polls_at_now_);
  };
  while (next_ < rec_.keys.size() && due(rec_.keys[next_])) {
    const RecordedKey& k = rec_.keys[next_++];
    if (k.close) throw pc::CloseRequest{};
    kb.push({k.ch, k.scan});
  }
}

void ReplayHost::control(int code) {
  const int last = static_cast<int>(kSpeeds.size()) - 1;
  const uint32_t tile = g_recording.outcome.tiles;
  switch (code) {
    case ' ':
    case 'P':
    case 'p': paused_ = !paused_; break;
    case '+':
    case kKeyUp: speed_ = std::min(speed_ + 1, last); break;
    case '-':
    case kKeyDown: speed_ = std::max(speed_ - 1, 0); break;
    case kKeyRight:
      seek_tile_ = tile + 1;
      break;
    case kKeyLeft: throw GoToTile{tile > 1 ? tile - 1 : 1};
    case kKeyHome: throw GoToTile{1};
    case kKeyEsc:
    case 'Q':
    case 'q': throw LeaveWatching{};
    default: break;
  }
  anchor();
  show();
}

// Lets the virtual clock run towards target at the speed, taking the
// watcher's keys meanwhile; returns early when one changed the course.
void ReplayHost::sleep_towards(int64_t target_us) {
  if (unseen() && !(seek_tile_ != 0 && g_recording.outcome.tiles >= seek_tile_)) {
    now_us_ = target_us;
    return;
  }
  if (seek_tile_ != 0) {
    // Arrived: stand still on the tile.
    seek_tile_ = 0;
    paused_ = true;
    unshown_ = pc::kAllRows;
    anchor();
    show();
  }
  const int last = static_cast<int>(kSpeeds.size()) - 1;
  int64_t real_deadline = pc::kNoDeadline;
  if (!paused_) {
    if (speed_ == last) {
      real_deadline = 0;  // a look at the watcher's keys
    } else {
      // 1/4 .. 16: the virtual clock runs 2^(speed - 2) times as fast.
      const int64_t span = target_us - anchor_virtual_us_;
      // Rounded up, so that the real clock's deadline reaches the target.
      const int shift = speed_ - 2;
      const int64_t real_span = shift >= 0 ? (span + (int64_t{1} << shift) - 1) >> shift : span << -shift;
      real_deadline = target_us == pc::kNoDeadline ? pc::kNoDeadline : anchor_real_us_ + real_span;
    }
  }
  if (paused_ || speed_ != last) show();
  try {
    outer_->wait(real_deadline, controls_);
  } catch (const pc::CloseRequest&) {
    throw WatchClosed{};  // not the recorded close, which the game takes
  }
  if (paused_) {
    // Time stands still.
  } else if (speed_ == last) {
    now_us_ = target_us;
  } else {
    const int64_t real = outer_->now_us() - anchor_real_us_;
    const int64_t span = speed_ >= 2 ? real << (speed_ - 2) : real >> (2 - speed_);
    now_us_ = std::clamp(anchor_virtual_us_ + span, now_us_, target_us);
  }
  while (!controls_.empty()) {
    const pc::BiosKey key = controls_.pop();
    control(key.ch != 0 ? key.ch : 256 + key.scan);
  }
}

void ReplayHost::wait(int64_t deadline_us, pc::KeyboardBuffer& kb) {
  if (handed_over_) {
    show();
    outer_->wait(deadline_us, kb);
    return;
  }
  // Counts the looks at the keyboard at one time as the PC does, so that a
  // key comes in the look it came in when the game was played.
  struct Count {
    ReplayHost& host;
    int64_t was_us;
    ~Count() {
      if (host.now_us_ != was_us) host.polls_at_now_ = 0;
      ++host.polls_at_now_;
    }
  } count{*this, now_us_};
  // Keys typed ahead and not read yet do not end a wait: only new ones do.
  const int before = kb.size();
  deliver_due(kb);
  if (kb.size() != before || deadline_us <= now_us_) return;
  const bool more = next_ < rec_.keys.size();
  if (deadline_us == pc::kNoDeadline && !more) throw PlayedWrong{};
  const int64_t next_us = more ? rec_.start_us + rec_.keys[next_].at_us : pc::kNoDeadline;
  // A key due later in this time's looks: this one finds nothing.
  if (next_us == now_us_) return;
  const int64_t target = std::min(deadline_us, next_us);
  while (now_us_ < target) sleep_towards(target);
  polls_at_now_ = 0;
  deliver_due(kb);
}

namespace {

void summary(const GameOutcome& out, const GameOutcome& recorded) {
  fenster(22, 7, 58, 19, 47, 1, 1, "Replay");
  const bool exact = out.score == recorded.score && out.lines == recorded.lines &&
                     out.field_crc == recorded.field_crc && out.place == recorded.place;
  gotoxy(25, 9);
  cprintf("Tiles        : %u", out.tiles);
  gotoxy(25, 10);
  cprintf("Rows 1/2/3/4+: %u/%u/%u/%u", out.cleared[0], out.cleared[1], out.cleared[2], out.cleared[3]);
  const int64_t tenths = out.length_us > 0 ? int64_t{out.tiles} * 600'000'000 / out.length_us : 0;
  gotoxy(25, 11);
  cprintf("Tiles/minute : %d.%d", static_cast<int>(tenths / 10), static_cast<int>(tenths % 10));
  gotoxy(25, 12);
  cprintf("Score        : %u", out.score);
  gotoxy(25, 14);
  cputs(exact ? "The game as it was played." : "Played otherwise than recorded!");
  gotoxy(25, 18);
  cputs("[Home] again  [Esc] leave");
  _setcursortype(NOCURSOR);
}

}  // namespace

void watch(const Recording& rec, pc::Host& outer) {
  // The pictures the game draws from, as the program has them.
  pc::Machine& program = pc::machine();
  uint32_t seek_to = 0;
  bool closed = false;
  for (;;) {
    ReplayHost host(rec, &outer);
    if (seek_to > 0) host.seek(seek_to);
    pc::Machine machine(host);
    for (int page = 1; page < pc::kPages; ++page) std::memcpy(machine.page(page), program.view(page), pc::kPageStride);
    pc::MachineScope scope(machine);
    WindowStackAside aside;  // the summary's window is the watching PC's
    try {
      const GameOutcome out = replay_game(rec);
      host.hand_over();
      window(1, 1, 80, 25);
      summary(out, rec.outcome);
      for (;;) {
        const int key = taste();
        if (key == kKeyEsc || key == 'Q') return;
        if (key == kKeyHome) break;
      }
      seek_to = 0;
    } catch (const GoToTile& go) {
      seek_to = go.tile;
    } catch (const LeaveWatching&) {
      return;
    } catch (const WatchClosed&) {
      closed = true;
    } catch (const PlayedWrong&) {
      host.hand_over();
      window(1, 1, 80, 25);
      fenster(22, 9, 58, 15, 78, 1, 1, "Replay");
      gotoxy(25, 11);
      cputs("The recording's keys ended");
      gotoxy(25, 12);
      cputs("before its game did.");
      menue_line(39, 14, "O", 4, 0);
      return;
    }
    if (closed) break;
  }
  throw pc::CloseRequest{};
}

}  // namespace fw
