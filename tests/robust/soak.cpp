// SPDX-License-Identifier: GPL-2.0-or-later
// The soak: a bot plays game after game on the scripted PC, at random
// widths, handicaps, levels and tile sets, with the sound on or off.  It
// drops tiles where a greedy player would, or anywhere, or lets them fall,
// raises the level now and then and sometimes pauses.
//
// From what it sees happen in the well (where a tile lands, how far it was
// dropped, which rows it completes) it works out the score, the rows and the
// level by the rules of the game, and compares them with the panel after
// every landing, and the well with the screen after every step.  After each
// game it checks the top-five table with the new entry in its place, and
// that every file still loads; after every exit, that the tables on disk
// hold exactly what the games entered and the setup what it chose.
//
//   fallwerk_soak [--seed N] [--games N] [--require-all]
//
// A fault ends the run with the seed and the game that found it; the same
// seed and --games up to that game find it again.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "robust/checks.h"
#include "robust/robot.h"
#include "robust/screens.h"
#include "support/game_folder.h"
#include "support/script_host.h"
#include "ui/key.h"

namespace fw::robust {
namespace {

constexpr int kWellRows = 19;
constexpr int kTablesAt = 218;
constexpr int kTablesBytes = 600;
constexpr int kTilesPerLevel = 35;
constexpr uint8_t kSquare = 219;

unsigned word(std::string_view s, size_t at) {
  return static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1]) << 8;
}

std::string number(const char* format, unsigned n) {
  std::array<char, 16> buf{};
  std::snprintf(buf.data(), buf.size(), format, n);
  return buf.data();
}

// ---- the rules, as the bot knows them ----------------------------------------

struct TileRec {
  uint8_t turns = 0;
  uint8_t colour = 0;
  std::array<uint16_t, 4> mask{};
  std::array<uint16_t, 4> turn{};
  int quad = 0;
};

std::vector<TileRec> tiles_of(std::string_view file) {
  std::vector<TileRec> out;
  const unsigned count = std::min(word(file, 0), 12u);
  for (unsigned n = 0; n < count; ++n) {
    std::string_view rec = file.substr(2 + 18 * n, 18);
    TileRec t;
    t.turns = static_cast<uint8_t>(rec[0]);
    t.colour = static_cast<uint8_t>(rec[1]);
    for (int c = 0; c < 4; ++c) {
      t.mask[c] = static_cast<uint16_t>(word(rec, 2 + 4 * c) & 0x1FF);
      t.turn[c] = static_cast<uint16_t>(word(rec, 4 + 4 * c) & 0x1FF);
    }
    t.quad = std::popcount(t.mask[0]);
    out.push_back(t);
  }
  return out;
}

// The well: the colour of every settled square, 0 for a free cell.  Outside
// columns 1..w and rows 1..19 everything is wall or floor.
struct Well {
  int w = 10;
  std::array<std::array<uint8_t, kWellRows + 1>, 16> cell{};

  bool occupied(int c, int r) const { return c < 1 || c > w || r < 1 || r > kWellRows || cell[c][r] != 0; }
  bool fits(int x, int y, uint16_t mask) const {
    for (int k = 0; k < 9; ++k)
      if ((mask >> k & 1) != 0 && occupied(x + k % 3, y + k / 3)) return false;
    return true;
  }
  // A box whose top row is 18 goes no lower, whatever lies below it.
  bool may_fall(int x, int y, uint16_t mask) const { return y != 18 && fits(x, y + 1, mask); }
  void stamp(int x, int y, uint16_t mask, uint8_t colour) {
    for (int k = 0; k < 9; ++k)
      if ((mask >> k & 1) != 0) cell[x + k % 3][y + k / 3] = colour;
  }
  bool full(int r) const {
    if (r < 1 || r > kWellRows) return false;
    for (int c = 1; c <= w; ++c)
      if (cell[c][r] == 0) return false;
    return true;
  }
  void remove(int r) {
    for (int c = 1; c <= w; ++c) {
      for (int row = r; row > 1; --row) cell[c][row] = cell[c][row - 1];
      cell[c][1] = 0;
    }
  }
};

struct Falling {
  const TileRec* tile = nullptr;
  int x = 0;
  int y = 1;
  int o = 0;
  uint16_t mask() const { return tile->mask[o]; }
};

// One game as the bot follows it.
struct Game {
  bool on = false;    // from the level key to its end
  bool seen = false;  // its first tile observed
  bool over = false;  // its game-over box seen
  int w = 10, h = 0, level = 1;
  const std::vector<TileRec>* tiles = nullptr;  // the set, kept by the bot
  Well well;
  Falling f;
  int speed = 1, landed = 0, next_rise = 0, lines = 0, raises = 0;
  uint16_t score = 0;
  bool scored = false, lined = false;  // the panel shows our numbers
  int pending = 0;                     // the key pressed at the last look
  // The bot's plan for the falling tile.
  bool planned = false;
  int turns_left = 0, target = 0;
  bool drop = true;
  // How this game is played.
  int greedy = 0, patience = 0;  // in percent: plans made greedily, looks without a key
};

// The game reads letters in either case.
int upper(int key) { return key >= 'a' && key <= 'z' ? key - 'a' + 'A' : key; }
bool is_drop(int key) { return key == ' ' || key == '0' || key == kKeyIns; }
bool is_left(int key) { return upper(key) == 'A' || key == '4' || key == kKeyLeft; }
bool is_right(int key) { return upper(key) == 'D' || key == '6' || key == kKeyRight; }
bool is_turn(int key) { return upper(key) == 'S' || key == '5' || key == kKeyCentre; }
bool is_raise(int key) { return key == '8' || key == kKeyUp; }

// The landing of g.f where it is: stamped, full rows of its box removed top
// first, each worth quad x level, the tile once more; then the level count.
void land(Game& g) {
  const int quad = g.f.tile->quad;
  g.well.stamp(g.f.x, g.f.y, g.f.mask(), g.f.tile->colour);
  for (int r = g.f.y; r <= g.f.y + 2; ++r) {
    if (!g.well.full(r)) continue;
    g.well.remove(r);
    ++g.lines;
    g.lined = true;
    g.score = static_cast<uint16_t>(g.score + quad * g.speed);
  }
  g.score = static_cast<uint16_t>(g.score + quad * g.speed);
  g.scored = true;
  ++g.landed;
  // The level rises after 35 tiles a level; a raise by key puts the next
  // rise 35 tiles later.
  if (g.landed == g.next_rise && g.speed != 10) {
    ++g.speed;
    g.next_rise = g.landed + kTilesPerLevel;
  }
  g.f.tile = nullptr;
}

// What a key does to the falling tile (and the level) before any fall.
void apply_key(Game& g, int key) {
  Falling& f = g.f;
  if (is_left(key)) {
    if (f.x != 0 && g.well.fits(f.x - 1, f.y, f.mask())) --f.x;
  } else if (is_right(key)) {
    if (f.x + 1 != g.w && g.well.fits(f.x + 1, f.y, f.mask())) ++f.x;
  } else if (is_turn(key)) {
    if (f.tile->turns != 0 && g.well.fits(f.x, f.y, f.tile->turn[f.o])) f.o = (f.o + 1) % 4;
  } else if (is_raise(key)) {
    if (g.speed < 9) {
      ++g.speed;
      g.next_rise += kTilesPerLevel;
      ++g.raises;
    }
  } else if (is_drop(key)) {
    while (g.well.may_fall(f.x, f.y, f.mask())) {
      ++f.y;
      g.score = static_cast<uint16_t>(g.score + 1);
    }
    g.score = static_cast<uint16_t>(g.score + 2 * g.speed);
    land(g);
  }
}

// ---- reading the well ----------------------------------------------------------

int cell_column(const Game& g, int c) { return 42 - 2 * g.w + 2 * c - 2; }

// What the screen shows in cell (c, r): 0 free, else the square's colour;
// -1 for anything else.
int shown(const Screen& s, const Game& g, int c, int r) {
  const int x = cell_column(g, c), y = r + 3;
  if (s.attr(x, y) == 0 && s.attr(x + 1, y) == 0 && s.ch(x, y) != kSquare) return 0;
  if (s.ch(x, y) == kSquare && s.ch(x + 1, y) == kSquare && s.attr(x, y) == s.attr(x + 1, y) &&
      s.attr(x, y) != 0)
    return s.attr(x, y);
  return -1;
}

// "" when the screen shows the well with the tile f in it, else the first
// cell that differs.
std::string well_differs(const Screen& s, const Game& g, const Well& well, const Falling* f) {
  Well expected = well;
  if (f != nullptr && f->tile != nullptr) expected.stamp(f->x, f->y, f->mask(), f->tile->colour);
  for (int r = 1; r <= kWellRows; ++r)
    for (int c = 1; c <= g.w; ++c) {
      const int want = expected.cell[c][r];
      const int got = shown(s, g, c, r);
      if (got != want)
        return "cell " + std::to_string(c) + "," + std::to_string(r) + " shows " + std::to_string(got) +
               " where the rules have " + std::to_string(want);
    }
  return "";
}

// The new tile the screen shows at the start position over well: one of the
// set in orientation 0, at box column (w - 1) / 2, rows 1..3.
std::optional<Falling> spawned(const Screen& s, const Game& g, const Well& well) {
  const int x0 = (g.w - 1) / 2;
  uint16_t mask = 0;
  int colour = -1;
  for (int r = 1; r <= kWellRows; ++r)
    for (int c = 1; c <= g.w; ++c) {
      const int got = shown(s, g, c, r);
      const int want = well.cell[c][r];
      if (got == want) continue;
      if (want != 0 || got <= 0) return std::nullopt;
      if (r > 3 || c < x0 || c > x0 + 2 || (colour >= 0 && colour != got)) return std::nullopt;
      colour = got;
      mask = static_cast<uint16_t>(mask | 1 << ((r - 1) * 3 + (c - x0)));
    }
  for (const TileRec& t : *g.tiles)
    if (t.mask[0] == mask && t.colour == colour) return Falling{&t, x0, 1, 0};
  return std::nullopt;
}

// ---- the bot -------------------------------------------------------------------

struct Setup {
  int w = 10, h = 0, sound = 1;
  std::string name;
};

struct Options {
  uint64_t seed;
  long games;
};

// Plan keys may carry a look to take before the next key.
enum : int { kCheckSetup = -1, kStartGame = -2 };

class Soak : public Robot {
 public:
  Soak(const Options& o, std::string belt) : options_(o), dice_(o.seed), folder_(std::move(belt)) {}

  // The files as the bot found them: what the disk must hold from now on,
  // but for what the games change.
  void read_folder() {
    for (const std::string& name : tile_files()) disk_[name] = test::GameFolder::read(name);
    const std::string stp = test::GameFolder::read("FALLWERK.STP");
    if (stp.size() < 16) throw Fault("the shipped setup has no name");
    disk_setup_ = {stp[0], stp[1], stp[2], std::string(stp.c_str() + 3)};
  }

  // A start of the program: the setup and the tile file it names.
  void started() {
    setup_ = disk_setup_;
    current_ = setup_.name;
    mem_ = tables(disk_.at(current_));
    ct_ = false;
    plan_.clear();
    game_ = Game{};
    ++starts_;
  }

  // After an exit: the setup written, the scores written back, and every
  // file on disk as the bot expects it.
  void ended(int code) {
    if (code != 0) throw Fault("the program ended with code " + std::to_string(code));
    if (!quitting_) throw Fault("the program ended unasked");
    quitting_ = false;
    disk_setup_ = setup_;
    disk_setup_.name = current_;
    write_back();
    for (const auto& [name, bytes] : disk_)
      if (test::GameFolder::read(name) != bytes)
        throw Fault(name + " on disk is not what the games made of it");
    const std::string stp = test::GameFolder::read("FALLWERK.STP");
    if (stp.size() != 16 || stp[0] != setup_.w || stp[1] != setup_.h || stp[2] != setup_.sound ||
        std::string(stp.c_str() + 3) != current_)
      throw Fault("the setup file does not hold the setup of the run");
    check_files();
  }

  int idle(const Screen& screen, int64_t deadline_us) override {
    // A beep is a delay in the middle of a step: the screen is half done.
    if (host->sounding()) {
      if (deadline_us == pc::kNoDeadline) throw Fault("the program waits for a key with the speaker on");
      return 0;
    }
    const Place place = where(screen);
    if (place == Place::game && game_.on) {
      if (deadline_us == pc::kNoDeadline) throw Fault("the game waits for a key");
      return play(screen);
    }
    if (deadline_us != pc::kNoDeadline) return 0;  // an animation
    return answer(screen, place);
  }

  long games() const { return games_; }

  // What a run is meant to go through at least once; "" when it did.
  std::string missing() const {
    std::string out;
    const std::pair<const char*, long> seen[] = {{"game over", game_overs_},
                                                 {"quit from the pause", quits_},
                                                 {"restart", starts_ - 1},
                                                 {"row removed", lines_},
                                                 {"level rise", rises_},
                                                 {"raise by key", raises_},
                                                 {"level 10", tens_},
                                                 {"top-five name", entries_ - esc_names_},
                                                 {"name given up", esc_names_},
                                                 {"load", loads_},
                                                 {"handicap", handicapped_},
                                                 {"sound", with_sound_},
                                                 {"pause", pauses_}};
    for (const auto& [what, count] : seen)
      if (count == 0) out += std::string(" ") + what;
    return out;
  }
  bool finished() const { return games_ >= options_.games && !game_.on; }

  void report(FILE* out) const {
    std::fprintf(out, "games %ld (%ld ended by game over, %ld quit from the pause), program starts %ld\n",
                 games_, game_overs_, quits_, starts_);
    std::fprintf(out, "tiles landed %ld, dropped %ld, rows removed %ld, level rises %ld (by key %ld)\n",
                 landed_, drops_, lines_, rises_, raises_);
    std::fprintf(out, "games that reached level 10: %ld; most tiles in a game: %d; best score: %u\n", tens_,
                 most_tiles_, best_);
    std::fprintf(out, "pauses %ld, top-five entries %ld (%ld named with Esc), file loads %ld, setups %ld\n",
                 pauses_, entries_, esc_names_, loads_, setups_);
    std::fprintf(out, "games by width:");
    for (int w = 5; w <= 14; ++w) std::fprintf(out, " %d:%ld", w, by_width_[w]);
    std::fprintf(out, "\ngames by starting level:");
    for (int l = 1; l <= 9; ++l) std::fprintf(out, " %d:%ld", l, by_level_[l]);
    std::fprintf(out, "\ngames with handicap rows %ld, with sound %ld\n", handicapped_, with_sound_);
  }

  RobotHost* host = nullptr;

 private:
  // ---- the game ----

  int play(const Screen& s) {
    Game& g = game_;
    if (!g.on) throw Fault("a game the bot did not start");
    if (!g.seen) {
      first_look(s);
    } else {
      follow(s);
    }
    check_panel(s);
    g.pending = next_game_key();
    return g.pending;
  }

  void first_look(const Screen& s) {
    Game& g = game_;
    g.seen = true;
    // Rows 1..3 hold the first tile, the bottom rows the handicap.
    Well litter;
    litter.w = g.w;
    for (int r = 4; r <= kWellRows; ++r)
      for (int c = 1; c <= g.w; ++c) {
        const int got = shown(s, g, c, r);
        if (got < 0)
          throw Fault("the new well shows something odd at " + std::to_string(c) + "," + std::to_string(r));
        if (got > 0 && r < 20 - g.h) throw Fault("a square above the handicap rows");
        litter.cell[c][r] = static_cast<uint8_t>(got);
      }
    for (int r = 20 - g.h; r <= kWellRows && g.h > 0; ++r) {
      if (litter.full(r)) throw Fault("handicap row " + std::to_string(r) + " is full");
      if (litter.cell[1][r] == 0 && litter.cell[g.w][r] == 0) throw Fault("handicap row with both ends free");
    }
    g.well = litter;
    auto f = spawned(s, g, g.well);
    if (!f) throw Fault("the first tile is none of the set at the start position");
    g.f = *f;
    g.planned = false;
    if (!s.has(75, 6, std::to_string(g.w))) throw Fault("the panel shows another width");
    if (!s.has(62, 21, number("%5u", score_at(g.w, 0)))) throw Fault("the panel shows another best score");
    if (!s.has(55, 6, current_)) throw Fault("the panel shows another file name");
  }

  // The step since the last look: the key pressed then, and the pictures
  // the game drew since (a fall, or a landing and the next tile).
  void follow(const Screen& s) {
    Game& g = game_;
    const Falling before = g.f;
    if (is_drop(g.pending)) ++drops_;
    std::vector<Outcome> fitting;
    std::string why;
    for (Outcome& o : outcomes(g)) {
      if (o.over) continue;
      const std::string differs = well_differs(s, o.g, o.g.well, &o.g.f);
      if (differs.empty())
        fitting.push_back(o);
      else if (why.size() < 400)
        why += "; after " + o.steps + ": " + differs;
    }
    if (fitting.empty())
      throw Fault("the well is not what the rules make of " + key_name(g.pending) + " with the tile at " +
                  std::to_string(before.x) + "," + std::to_string(before.y) + " turned " +
                  std::to_string(before.o) + why);
    take(s, fitting);
    // A move or a turn that did not happen is given up.
    if (g.f.x == before.x && g.f.y == before.y && g.f.tile == before.tile) {
      if (is_turn(g.pending) && g.f.o == before.o) g.turns_left = 0;
      if (is_left(g.pending) || is_right(g.pending)) g.target = g.f.x;
    }
  }

  struct Outcome {
    Game g;
    bool over = false;  // no room for the next tile
    std::string steps;
  };

  // Where the key pressed at the last look and the pictures drawn since
  // can have led.  Below the top level the bot looks again after one picture
  // at most: a fall, or a landing and the next tile (after a drop, the next
  // tile).  The top level reads no keys and shows each picture for a frame,
  // but the first pictures after a pass that read a key or slept on the
  // clock go by unseen: the bot looks after one to three.
  std::vector<Outcome> outcomes(const Game& g) const {
    Game after = g;
    apply_key(after, g.pending);
    std::vector<Outcome> out;
    step(after, 0, key_name(g.pending), out);
    return out;
  }

  void step(const Game& g, int done, const std::string& steps, std::vector<Outcome>& out) const {
    const bool top = g.speed == 10;
    const int least = g.f.tile == nullptr || top ? 1 : 0;
    if (done >= least && g.f.tile != nullptr) out.push_back({g, false, steps});
    if (done >= (top ? 3 : 1)) return;
    if (g.f.tile != nullptr && g.well.may_fall(g.f.x, g.f.y, g.f.mask())) {
      Game next = g;
      ++next.f.y;
      step(next, done + 1, steps + ", a fall", out);
      return;
    }
    Game landed = g;
    if (landed.f.tile != nullptr) land(landed);
    const int x0 = (g.w - 1) / 2;
    bool blocked = false;
    for (const TileRec* t : distinct_tiles()) {
      if (!landed.well.fits(x0, 1, t->mask[0])) {
        blocked = true;
        continue;
      }
      Game next = landed;
      next.f = Falling{t, x0, 1, 0};
      step(next, done + 1, steps + (g.f.tile != nullptr ? ", a landing" : "") + ", a new tile", out);
    }
    if (blocked)
      out.push_back({landed, true, steps + (g.f.tile != nullptr ? ", a landing" : "") + ", no room"});
  }

  // The outcome the screen shows; the panel settles a tie, and outcomes
  // alike in all the bot keeps are one (at the end of the game, the well
  // no longer counts).
  void take(const Screen& s, std::vector<Outcome>& fitting) {
    if (fitting.size() > 1) std::erase_if(fitting, [&](const Outcome& o) { return !panel_agrees(s, o.g); });
    if (fitting.empty()) throw Fault("the panel agrees with no step of the rules that the screen shows");
    for (const Outcome& o : fitting) {
      const Game& a = o.g;
      const Game& b = fitting.front().g;
      if (a.score != b.score || a.lines != b.lines || a.speed != b.speed || a.landed != b.landed ||
          (!o.over && a.well.cell != b.well.cell))
        throw Fault("the screen fits more than one step of the rules: " + fitting.front().steps + " / " +
                    o.steps);
    }
    Game& g = game_;
    const int landed_before = g.landed, speed_before = g.speed, raises_before = g.raises;
    const int pending = g.pending;
    g = fitting.front().g;
    g.pending = pending;
    count_landing(landed_before, speed_before, raises_before);
    if (g.landed != landed_before) g.planned = false;
  }

  // The tiles of the set, each shape and colour once.
  std::vector<const TileRec*> distinct_tiles() const {
    std::vector<const TileRec*> out;
    for (const TileRec& t : tiles_) {
      const bool twin = std::any_of(out.begin(), out.end(), [&](const TileRec* o) {
        return o->turns == t.turns && o->colour == t.colour && o->mask == t.mask && o->turn == t.turn;
      });
      if (!twin) out.push_back(&t);
    }
    return out;
  }

  void count_landing(int landed_before, int speed_before, int raises_before) {
    const Game& g = game_;
    landed_ += g.landed - landed_before;
    rises_ += (g.speed - speed_before) - (g.raises - raises_before);
  }

  bool panel_agrees(const Screen& s, const Game& g) const {
    if (g.scored && !s.has(62, 19, number("%5u", g.score))) return false;
    if (g.lined && !s.has(63, 17, number("%4d", static_cast<unsigned>(g.lines)))) return false;
    return s.has(65, 15, number("%2d", static_cast<unsigned>(g.speed)));
  }

  void check_panel(const Screen& s) const {
    const Game& g = game_;
    if (g.scored && !s.has(62, 19, number("%5u", g.score)))
      throw Fault("the panel shows score " + std::string(s.text(62, 19, 5)) + ", the rules " +
                  std::to_string(g.score));
    if (g.lined && !s.has(63, 17, number("%4d", static_cast<unsigned>(g.lines))))
      throw Fault("the panel shows rows " + std::string(s.text(63, 17, 4)) + ", the rules " +
                  std::to_string(g.lines));
    if (!s.has(65, 15, number("%2d", static_cast<unsigned>(g.speed))))
      throw Fault("the panel shows level " + std::string(s.text(65, 15, 2)) + ", the rules " +
                  std::to_string(g.speed));
    if (s.attr(65, 15) != (g.speed < 10 ? 12 : 140)) throw Fault("the level has the wrong colour");
  }

  int next_game_key() {
    Game& g = game_;
    // At the top level the game reads no keys.
    if (g.speed == 10) return 0;
    if (!g.planned) plan_tile();
    if (dice_.chance(1, 400)) {
      ++pauses_;
      plan_pause();
      return dice_.chance(1, 2) ? int{'P'} : int{kKeyEsc};
    }
    if (dice_.chance(1, 2000)) {
      plan_.assign({kKeyEnter});
      return kKeyF1;
    }
    if (g.speed < 9 && dice_.chance(1, 400)) return dice_.chance(1, 2) ? int{'8'} : int{kKeyUp};
    if (dice_.chance(1, 500)) return dice_.chance(1, 2) ? 'X' : '2';  // keys the game ignores
    if (dice_.below(100) < g.patience) return 0;
    if (g.turns_left > 0) {
      --g.turns_left;
      static const int keys[] = {'5', 'S', kKeyCentre, 's'};
      return keys[dice_.below(4)];
    }
    if (g.f.x != g.target) {
      static const int left[] = {'4', 'A', kKeyLeft, 'a'};
      static const int right[] = {'6', 'D', kKeyRight, 'd'};
      return g.f.x > g.target ? left[dice_.below(4)] : right[dice_.below(4)];
    }
    if (g.drop) {
      static const int keys[] = {' ', '0', kKeyIns};
      return keys[dice_.below(3)];
    }
    return 0;
  }

  // Where the falling tile should go: the best place by a greedy measure
  // (low, few holes, rows completed), or anywhere.
  void plan_tile() {
    Game& g = game_;
    g.planned = true;
    g.drop = dice_.below(100) < 85;
    const int orientations = g.f.tile->turns != 0 ? 4 : 1;
    if (dice_.below(100) >= g.greedy) {
      g.turns_left = dice_.below(orientations);
      g.target = dice_.below(g.w);
      return;
    }
    int best = INT32_MIN;
    for (int o = 0; o < orientations; ++o) {
      const uint16_t mask = g.f.tile->mask[o];
      for (int x = 0; x < g.w; ++x) {
        if (!g.well.fits(x, 1, mask)) continue;
        int y = 1;
        while (g.well.may_fall(x, y, mask)) ++y;
        Well w = g.well;
        w.stamp(x, y, mask, 1);
        int full = 0;
        for (int r = y; r <= y + 2; ++r)
          if (w.full(r)) {
            w.remove(r);
            ++full;
          }
        int height = 0, holes = 0;
        for (int c = 1; c <= g.w; ++c) {
          int top = 0;
          for (int r = 1; r <= kWellRows; ++r)
            if (w.cell[c][r] != 0) {
              if (top == 0) top = r;
            } else if (top != 0) {
              ++holes;
            }
          if (top != 0) height += 20 - top;
        }
        const int value = full * 80 - height * 5 - holes * 35 + y;
        if (value > best) {
          best = value;
          g.turns_left = o;
          g.target = x;
        }
      }
    }
  }

  // What the bot does in the pause window, ending with going on (or, once
  // in a while, quitting the game).
  void plan_pause() {
    plan_.clear();
    switch (dice_.below(6)) {
      case 0: plan_.assign({'V', 'R', kKeyEsc}); break;
      case 1: plan_.assign({'T', kKeyEnter}); break;
      case 2: plan_.assign({kKeyF1, kKeyEnter}); break;
      default: break;
    }
    if (dice_.chance(1, 30)) {
      plan_.push_back('Q');
    } else {
      static const int go_on[] = {'C', kKeyEnter, kKeyEsc};
      plan_.push_back(go_on[dice_.below(3)]);
    }
  }

  // ---- everything but the play itself ----

  int answer(const Screen& s, Place place) {
    switch (place) {
      case Place::intro: return kKeyEnter;
      case Place::main_menu:
        if (game_.on) throw Fault("back in the main menu without the end of the game");
        if (plan_.empty()) plan_chores(s);
        break;
      case Place::game_over: return game_over(s);
      case Place::name_entry:
        if (plan_.empty()) plan_name();
        break;
      case Place::top_five:
        check_table(s);
        if (plan_.empty()) plan_.push_back(dice_.chance(1, 2) ? int{kKeyEnter} : int{'O'});
        break;
      case Place::pause:
        // Time passes while the game stands: after a long pause the tile
        // falls a row at once.
        host->pass_us(dice_.below(3'000'000));
        break;
      default: break;
    }
    return from_plan(s, place);
  }

  int from_plan(const Screen& s, Place place) {
    while (!plan_.empty() && plan_.front() < 0) {
      if (plan_.front() == kCheckSetup) check_setup_dialog(s);
      if (plan_.front() == kStartGame) start_game();
      plan_.pop_front();
    }
    if (plan_.empty()) throw Fault(std::string("the bot has nothing to do in the ") + place_name(place));
    const int key = plan_.front();
    plan_.pop_front();
    if (key == 'Q' && place == Place::pause) {
      ++quits_;
      end_game_without_over();
    }
    return key;
  }

  void plan_chores(const Screen& s) {
    if (!s.has(55, 6, current_)) throw Fault("the main screen shows another file name");
    if (!s.has(75, 6, std::to_string(setup_.w))) throw Fault("the main screen shows another width");
    // A fresh folder check, then the next chore.
    check_files();
    if (games_ >= options_.games) {
      quit();
      return;
    }
    if (!sound_chosen_ || dice_.chance(1, 2)) plan_setup();
    if (dice_.chance(1, 6)) plan_load();
    if (dice_.chance(1, 8)) plan_.insert(plan_.end(), {'T', kKeyEnter});
    if (dice_.chance(1, 40)) {
      quit();
      return;
    }
    plan_game();
  }

  void quit() {
    plan_.insert(plan_.end(), {'Q', kKeyEnter});
    quitting_ = true;
  }

  // Width, handicap and sound as the dialog steps them, from the bar on
  // Width: Right steps each value on, Enter toggles the sound, Done takes all.
  void plan_setup() {
    ++setups_;
    Setup next = setup_;
    next.w = dice_.between(5, 14);
    next.h = dice_.chance(1, 2) ? 0 : dice_.between(4, 14);
    next.sound = dice_.chance(1, 5) ? 1 : 0;
    sound_chosen_ = true;
    auto handicap_step = [](int h) { return h == 0 ? 0 : h - 3; };  // 0, 4..14 in the dialog's order
    plan_.push_back('C');
    for (int i = 0; i < (next.w - setup_.w + 10) % 10; ++i)
      plan_.push_back(dice_.chance(1, 2) ? int{kKeyRight} : int{'6'});
    plan_.push_back(kKeyDown);
    for (int i = 0; i < (handicap_step(next.h) - handicap_step(setup_.h) + 12) % 12; ++i)
      plan_.push_back(kKeyRight);
    plan_.push_back(kKeyDown);
    if (next.sound != setup_.sound) plan_.push_back(kKeyEnter);
    plan_.insert(plan_.end(), {kKeyDown, kCheckSetup, kKeyEnter});
    pending_setup_ = next;
    setup_ = next;
  }

  void check_setup_dialog(const Screen& s) {
    const Setup& want = pending_setup_;
    if (!s.has(44, 10, number("%2d", static_cast<unsigned>(want.w))) ||
        !s.has(44, 11, number("%2d", static_cast<unsigned>(want.h))) ||
        s.ch(45, 12) != (want.sound ? 251 : ' '))
      throw Fault("the setup dialog shows other values than the keys made");
  }

  void plan_load() {
    ++loads_;
    write_back();  // the main menu's Load writes the scores back first
    const int pick = dice_.below(static_cast<int>(disk_.size()));
    auto it = disk_.begin();
    std::advance(it, pick);
    plan_.push_back('L');
    for (int i = 0; i < pick; ++i) plan_.push_back(kKeyDown);
    plan_.push_back(kKeyEnter);
    current_ = it->first;
    mem_ = tables(it->second);
    ct_ = false;
  }

  void plan_game() {
    Game g;
    g.on = true;
    g.w = setup_.w;
    g.h = setup_.h;
    g.level = dice_.between(1, 9);
    g.speed = g.level;
    g.next_rise = kTilesPerLevel * g.level;
    g.well.w = g.w;
    static const int greedy[] = {0, 50, 90, 100, 100};
    g.greedy = greedy[dice_.below(5)];
    static const int patience[] = {0, 0, 10, 30, 70};
    g.patience = patience[dice_.below(5)];
    next_game_ = g;
    plan_.insert(plan_.end(), {kStartGame, 'S'});
    // 2 and 8 move the bar in the level menu; the other digits choose.
    if (g.level == 2)
      plan_.insert(plan_.end(), {kKeyDown, kKeyEnter});
    else if (g.level == 8)
      plan_.insert(plan_.end(), {kKeyUp, kKeyUp, kKeyEnter});
    else
      plan_.push_back('0' + g.level);
  }

  void start_game() {
    game_ = next_game_;
    tiles_ = tiles_of(disk_.at(current_));
    game_.tiles = &tiles_;
    ++games_;
    Run::set_step(games_);
    ++by_width_[game_.w];
    ++by_level_[game_.level];
    if (game_.h != 0) ++handicapped_;
    if (setup_.sound != 0) ++with_sound_;
  }

  int game_over(const Screen& s) {
    Game& g = game_;
    if (!g.on || !g.seen) throw Fault("a game over without a game");
    if (plan_.empty()) {
      // The steps before: a landing, and no room for the next tile.
      if (is_drop(g.pending)) ++drops_;
      std::vector<Outcome> over;
      for (Outcome& o : outcomes(g))
        if (o.over) over.push_back(o);
      if (over.empty()) throw Fault("game over where the rules leave room for the next tile");
      take(s, over);
      check_panel(s);
      ++game_overs_;
      g.over = true;
      finish_game_stats();
      // The score enters the table only when it beats the fifth entry.
      if (score_at(g.w, 4) < g.score) {
        expect_entry_ = true;
      } else {
        expect_entry_ = false;
        expect_highlight_ = 0;
      }
      static const int ok[] = {kKeyEnter, 'O', kKeyEsc};
      return ok[dice_.below(3)];
    }
    throw Fault("the bot has plans at the game over");
  }

  void plan_name() {
    Game& g = game_;
    if (!expect_entry_) throw Fault("a name is asked for a score that is no top-five score");
    expect_entry_ = false;
    ++entries_;
    std::string name;
    if (dice_.chance(1, 10)) {
      ++esc_names_;
      name = std::string(10, '.');
      plan_.push_back(kKeyEsc);
      expect_highlight_ = 0;
    } else {
      static const char chars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789! ";
      const int length = dice_.between(1, 10);
      for (int i = 0; i < length; ++i) {
        const char c = chars[dice_.below(static_cast<int>(sizeof chars) - 1)];
        plan_.push_back(static_cast<uint8_t>(c));
        name += c == ' ' ? '\xFF' : c;
      }
      name.resize(10, ' ');
      plan_.push_back(kKeyEnter);
      ct_ = true;
    }
    // Below the entries with the same score or more; the fifth falls out.
    int pos = 0;
    while (score_at(g.w, pos) >= g.score) ++pos;
    for (int p = 4; p > pos; --p) mem_.replace(entry_at(g.w, p), 12, mem_.substr(entry_at(g.w, p - 1), 12));
    std::string entry = name;
    entry += static_cast<char>(g.score & 0xFF);
    entry += static_cast<char>(g.score >> 8);
    mem_.replace(entry_at(g.w, pos), 12, entry);
    if (name[0] != '.') expect_highlight_ = pos + 1;
  }

  // The top-five window shows the memory's table of the current width.
  void check_table(const Screen& s) {
    const int w = setup_.w;
    for (int p = 0; p < 5; ++p) {
      const int y = 8 + 2 * p;
      const std::string name = mem_.substr(entry_at(w, p), 10);
      for (int i = 0; i < 10 && name[i] != '\0'; ++i)
        if (s.ch(20 + i, y) != static_cast<uint8_t>(name[i]))
          throw Fault("top five: another name in place " + std::to_string(p + 1));
      if (!s.has(33, y, number("%5u", score_at(w, p))))
        throw Fault("top five: place " + std::to_string(p + 1) + " shows " + std::string(s.text(33, y, 5)) +
                    ", the games made " + std::to_string(score_at(w, p)));
      if (p > 0 && score_at(w, p) > score_at(w, p - 1)) throw Fault("top five out of order");
      const bool blinks = (s.attr(20, y) & 0x80) != 0;
      if (blinks != (game_.over && expect_highlight_ == p + 1))
        throw Fault("top five: the wrong entry blinks");
    }
    if (game_.on && game_.over) {
      // The table after a game ends it.
      game_.on = false;
      expect_highlight_ = 0;
      check_files();
    }
  }

  void end_game_without_over() {
    if (!game_.on) return;
    finish_game_stats();
    game_.on = false;
  }

  void finish_game_stats() {
    const Game& g = game_;
    lines_ += g.lines;
    raises_ += g.raises;
    if (g.speed == 10) ++tens_;
    most_tiles_ = std::max(most_tiles_, g.landed);
    best_ = std::max<unsigned>(best_, g.score);
  }

  void write_back() {
    if (ct_) disk_[current_].replace(kTablesAt, kTablesBytes, mem_);
  }

  void check_files() {
    if (std::string f = folder_.check(); !f.empty()) throw Fault(f);
  }

  static std::string tables(const std::string& file) { return file.substr(kTablesAt, kTablesBytes); }
  static size_t entry_at(int w, int p) { return static_cast<size_t>((w - 5) * 60 + p * 12); }
  unsigned score_at(int w, int p) const { return word(mem_, entry_at(w, p) + 10); }

  Options options_;
  Dice dice_;
  FolderCheck folder_;
  std::map<std::string, std::string> disk_;
  std::vector<TileRec> tiles_;
  Setup disk_setup_, setup_, pending_setup_;
  std::string current_;
  std::string mem_;
  bool ct_ = false;
  bool sound_chosen_ = false;
  bool quitting_ = false;
  bool expect_entry_ = false;
  int expect_highlight_ = 0;
  std::deque<int> plan_;
  Game game_, next_game_;
  long games_ = 0, game_overs_ = 0, quits_ = 0, starts_ = 0, landed_ = 0, drops_ = 0, lines_ = 0, rises_ = 0,
       raises_ = 0, tens_ = 0, pauses_ = 0, entries_ = 0, esc_names_ = 0, loads_ = 0, setups_ = 0,
       handicapped_ = 0, with_sound_ = 0;
  int most_tiles_ = 0;
  unsigned best_ = 0;
  std::array<long, 15> by_width_{};
  std::array<long, 10> by_level_{};
};

int run(int argc, char** argv) {
  Run run("fallwerk_soak", "game", 10'000, {});
  if (!run.parse(argc, argv)) return 2;
  test::GameFolder folder;
  folder.install_shipped();
  Soak soak({run.seed(), run.count()}, folder.read("FALLWERK.ALL"));
  soak.read_folder();
  RobotHost host(soak, test::kScriptEpochUs);
  soak.host = &host;
  try {
    while (!soak.finished()) {
      soak.started();
      soak.ended(run_program(host));
    }
  } catch (const std::exception& e) {
    return run.fault(e, soak.games(), host.screen(), [&](FILE* out) { soak.report(out); });
  }
  return run.done(
      host.now_us() - test::kScriptEpochUs, [&](FILE* out) { soak.report(out); }, soak.missing());
}

}  // namespace
}  // namespace fw::robust

int main(int argc, char** argv) { return fw::robust::run(argc, argv); }
