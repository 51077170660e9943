// SPDX-License-Identifier: GPL-2.0-or-later
// The key monkey: random keys on the scripted PC, weighted towards the keys
// of the screen on show, in a scratch folder holding the shipped files.
// After every key it checks that the program has not crashed, that the
// window stack holds only the main menu's window whenever the main menu
// waits, that the cursor shows only in a line input, that every tile file
// in the folder still loads (and the set and tables in memory would save as
// such), and that the setup file is valid.  Now and then a disk operation
// fails, so the error windows get their keys too, and the PC is closed from
// outside.  Quit to DOS starts the program again in the same folder.
//
//   fallwerk_monkey [--seed N] [--keys N] [--no-disk-faults] [--require-all]
//
// A fault ends the run with the seed and the key that found it; the same
// seed and --keys up to that key find it again.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "platform/dos.h"
#include "robust/checks.h"
#include "robust/robot.h"
#include "robust/screens.h"
#include "shell/shell.h"
#include "support/game_folder.h"
#include "support/script_host.h"
#include "ui/key.h"
#include "ui/scree.h"

namespace fw::robust {
namespace {

constexpr int kKeyF2 = 256 + 0x3C;
constexpr int kKeyEnd = 256 + 0x4F;

struct Weighted {
  int code;
  int weight;
};
using Keys = std::vector<Weighted>;

const Keys kButtons = {{'O', 4},    {kKeyEnter, 4}, {kKeyEsc, 2},   {'C', 1},     {'H', 1},
                       {kKeyF1, 1}, {kKeyTab, 1},   {kKeyRight, 1}, {kKeyLeft, 1}};
const Keys kQuestion = {{'O', 3},     {'N', 2},     {'C', 2},       {'H', 1},      {kKeyEnter, 2},
                        {kKeyEsc, 1}, {kKeyTab, 1}, {kKeyRight, 1}, {kKeyLeft, 1}, {kKeyF1, 1}};
// Errors are rare: their help is asked for often.
const Keys kDiskError = {{'R', 3},       {'A', 3},     {'H', 2},     {kKeyF1, 2},
                         {kKeyEnter, 2}, {kKeyEsc, 2}, {kKeyTab, 1}, {kKeyRight, 1}};
// A small alphabet, so that names meet again: overwrite questions, renames
// onto names in use.
const Keys kName = {{'A', 4}, {'B', 3}, {'C', 2},           {'1', 2},       {'!', 1},     {' ', 1},
                    {'z', 1}, {'.', 1}, {kKeyBackspace, 2}, {kKeyEnter, 5}, {kKeyEsc, 1}, {kKeyF1, 1}};
const Keys kPicker = {{kKeyUp, 2},   {kKeyDown, 2}, {kKeyLeft, 1},  {kKeyRight, 1}, {kKeyPgDn, 1},
                      {kKeyPgUp, 1}, {kKeyHome, 1}, {kKeyEnter, 5}, {kKeyEsc, 1},   {kKeyF1, 1}};

const Keys& keys_of(Place p) {
  static const Keys more_help = {{kKeyEnter, 3}, {kKeyEsc, 3}, {'X', 1}, {kKeyF1, 1}};
  static const Keys help = {{kKeyEnter, 4}, {kKeyEsc, 3}, {'O', 2}, {kKeyF1, 2}, {'H', 1}, {kKeyTab, 1}};
  static const Keys delete_question = {{'O', 3},     {'C', 2},     {kKeyEnter, 2},
                                       {kKeyEsc, 1}, {kKeyTab, 1}, {kKeyF1, 1}};
  static const Keys view = {{'R', 4}, {kKeyEnter, 3}, {'C', 1},   {kKeyEsc, 1},
                            {'H', 1}, {kKeyTab, 1},   {kKeyF1, 1}};
  static const Keys quit = {{'O', 2}, {'C', 3}, {kKeyEnter, 2}, {kKeyEsc, 2}, {kKeyTab, 1}, {kKeyF1, 1}};
  static const Keys setup = {{kKeyUp, 2}, {kKeyDown, 3}, {kKeyLeft, 2},  {kKeyRight, 2}, {'2', 1},   {'4', 1},
                             {'6', 1},    {'8', 1},      {kKeyEnter, 4}, {kKeyEsc, 1},   {kKeyF1, 1}};
  static const Keys pause = {{'C', 4},      {'V', 1},       {'T', 1},     {'Q', 1},   {kKeyUp, 1},
                             {kKeyDown, 1}, {kKeyEnter, 2}, {kKeyEsc, 2}, {kKeyF1, 1}};
  static const Keys level = {{'1', 3},      {'2', 1},       {'3', 1},     {'4', 1},   {'5', 1},
                             {'6', 1},      {'7', 1},       {'8', 1},     {'9', 2},   {kKeyUp, 1},
                             {kKeyDown, 1}, {kKeyEnter, 2}, {kKeyEsc, 1}, {kKeyF1, 1}};
  static const Keys edit_menu = {{'E', 3},      {'L', 2},       {'N', 2},     {'S', 3},   {'R', 2},
                                 {'D', 2},      {'V', 1},       {'M', 1},     {'m', 1},   {kKeyUp, 1},
                                 {kKeyDown, 1}, {kKeyEnter, 1}, {kKeyEsc, 1}, {kKeyF1, 1}};
  static const Keys main_menu = {{'S', 4},       {'L', 2},     {'E', 3},   {'C', 2},    {'V', 1},
                                 {'T', 1},       {'A', 1},     {'Q', 1},   {kKeyUp, 1}, {kKeyDown, 1},
                                 {kKeyEnter, 1}, {kKeyEsc, 1}, {kKeyF1, 1}};
  static const Keys editor = {
      {kKeyRight, 3}, {kKeyLeft, 2}, {kKeyCtrlRight, 1}, {kKeyCtrlLeft, 1}, {kKeyEnter, 3}, {'I', 1},
      {kKeyIns, 1},   {'D', 2},      {kKeyDel, 1},       {'N', 2},          {'P', 1},       {'+', 2},
      {'-', 1},       {'S', 2},      {'V', 1},           {'E', 1},          {kKeyEsc, 1},   {kKeyF1, 1}};
  static const Keys game = {{kKeyLeft, 3}, {'A', 1},     {'4', 1}, {kKeyRight, 3},  {'D', 1},
                            {'6', 1},      {'5', 2},     {'S', 1}, {kKeyCentre, 1}, {' ', 2},
                            {'0', 1},      {kKeyIns, 1}, {'8', 1}, {kKeyUp, 1},     {'P', 1},
                            {kKeyEsc, 1},  {kKeyF1, 1},  {'X', 1}};
  switch (p) {
    case Place::more_help: return more_help;
    case Place::help: return help;
    case Place::disk_error:
    case Place::file_error: return kDiskError;
    case Place::overwrite:
    case Place::save_question: return kQuestion;
    case Place::delete_question: return delete_question;
    case Place::command_error: return kDiskError;
    case Place::save:
    case Place::rename:
    case Place::name_entry: return kName;
    case Place::view: return view;
    case Place::quit: return quit;
    case Place::setup: return setup;
    case Place::pause: return pause;
    case Place::level: return level;
    case Place::load_picker:
    case Place::rename_picker:
    case Place::delete_picker: return kPicker;
    case Place::edit_menu: return edit_menu;
    case Place::main_menu: return main_menu;
    case Place::editor: return editor;
    case Place::game: return game;
    default: return kButtons;
  }
}

// Every key that some screen knows, and some that none does.
int noise(Dice& dice) {
  static const std::vector<int> rare = {kKeyF2,        kKeyEnd,    kKeyShiftTab, kKeyCtrlLeft,
                                        kKeyCtrlRight, kKeyCentre, kKeyDel,      kKeyIns,
                                        kKeyPgUp,      kKeyPgDn,   kKeyHome,     kKeyTab};
  switch (dice.below(4)) {
    case 0: return rare[static_cast<size_t>(dice.below(static_cast<int>(rare.size())))];
    case 1: return dice.between(1, 255);
    case 2: return 256 + dice.between(1, 0x85);
    default: {
      const Keys& keys = keys_of(static_cast<Place>(dice.below(kPlaces)));
      return keys[static_cast<size_t>(dice.below(static_cast<int>(keys.size())))].code;
    }
  }
}

int pick(Dice& dice, const Keys& keys) {
  int total = 0;
  for (const auto& k : keys) total += k.weight;
  int r = dice.below(total);
  for (const auto& k : keys) {
    if (r < k.weight) return k.code;
    r -= k.weight;
  }
  return keys.back().code;
}

struct Options {
  uint64_t seed;
  long keys;
  bool disk_faults;
};

class Monkey : public Robot {
 public:
  Monkey(const Options& o, std::string belt) : options_(o), dice_(o.seed), folder_(std::move(belt)) {}

  int idle(const Screen& screen, int64_t deadline_us) override {
    const Place place = where(screen);
    if (pressed_since_check_) {
      pressed_since_check_ = false;
      check(place, deadline_us);
    }
    note(screen, place);
    const bool key_wait = deadline_us == pc::kNoDeadline;
    // While the program sleeps on a clock, a key comes now and then; in a
    // game often enough to play.
    if (!key_wait && !dice_.chance(1, place == Place::game ? 3 : 30)) return 0;
    if (keys_ == options_.keys) throw Finished{};
    // Now and then the user closes the PC from outside, as a window's close
    // button does; the editor's save question may get a second close.
    const bool asked = place == Place::save_question && closes_this_run_ > 0;
    if (dice_.chance(1, 2500) || (asked && dice_.chance(1, 3))) {
      ++closes_;
      ++closes_this_run_;
      return kClose;
    }
    if (key_wait) host->pass_us(dice_.below(400'000));  // the user's time to think
    const int key = dice_.chance(3, 100) ? noise(dice_) : pick(dice_, keys_of(place));
    ++keys_;
    ++keys_in_[static_cast<int>(place)];
    Run::set_step(keys_);
    last_.push_back({key, place});
    if (last_.size() > 24) last_.pop_front();
    if (options_.disk_faults && dice_.chance(1, 500)) inject_disk_fault(place);
    pressed_since_check_ = true;
    return key;
  }

  // After the program ended: the files it left must load too.  Then, now
  // and then, the user works in DOS before the next start: deletes every
  // tile file (the next start meets a missing file, the pickers an empty
  // folder), or copies the shipped sets back.
  void after_exit(int code) {
    ++exits_;
    // Only a close while the program ends after a first one leaves it at once.
    if (code != 0 && !(code == 1 && closes_this_run_ > 1))
      throw Fault("the program ended with code " + std::to_string(code));
    closes_this_run_ = 0;
    if (std::string f = folder_.check(); !f.empty()) throw Fault(f + " after the program ended");
    switch (dice_.below(8)) {
      case 0:
        for (const std::string& name : tile_files()) ::unlink(name.c_str());
        ++cleared_;
        break;
      case 1:
        for (const auto& [name, bytes] : shipped_) test::GameFolder::write(name, bytes);
        break;
      default: break;
    }
  }

  // The shipped tile sets, to copy back.
  void keep_shipped() {
    for (const std::string& name : tile_files()) shipped_.emplace_back(name, test::GameFolder::read(name));
  }

  void report(FILE* out) const {
    std::fprintf(out, "keys %ld, program starts %ld, exits %ld, games %ld, disk faults injected %ld\n", keys_,
                 exits_ + 1, exits_, games_, injected_);
    std::fprintf(out, "closed from outside %ld times; tile files deleted between runs %ld times\n", closes_,
                 cleared_);
    std::fprintf(out, "folder checks %ld, tile files read %ld, tile files at most %d, now %d\n", checks_,
                 folder_.reads(), most_files_, folder_.tile_files());
    std::fprintf(out, "screens reached (at key, keys pressed there):\n");
    for (int p = 0; p < kPlaces; ++p) {
      if (p == static_cast<int>(Place::unknown) && visits_[p] == 0) continue;
      if (visits_[p] == 0)
        std::fprintf(out, "  %-24s NOT REACHED\n", place_name(static_cast<Place>(p)));
      else
        std::fprintf(out, "  %-24s %9ld %9ld\n", place_name(static_cast<Place>(p)), first_[p], keys_in_[p]);
    }
    std::string seen, missing;
    for (int c = 0; c <= 30; ++c) (help_seen_[c] ? seen : missing) += " " + std::to_string(c);
    std::fprintf(out, "help contexts seen:%s\nhelp contexts not seen:%s\n", seen.c_str(),
                 missing.empty() ? " none" : missing.c_str());
  }

  // Every screen reached, and the help of every context that the run can
  // reach (those of the disk errors need --disk-faults).
  std::string missing() const {
    std::string out;
    for (int p = 0; p < kPlaces; ++p) {
      const auto place = static_cast<Place>(p);
      if (place == Place::unknown || visits_[p] != 0) continue;
      if (!options_.disk_faults &&
          (place == Place::disk_error || place == Place::file_error || place == Place::command_error))
        continue;
      out += std::string(" ") + place_name(place);
    }
    for (int c = 0; c <= 30; ++c) {
      const bool disk = c == 21 || c == 22 || c >= 27;
      if (!help_seen_[c] && (options_.disk_faults || !disk)) out += " help " + std::to_string(c);
    }
    return out;
  }

  void print_last_keys(FILE* out) const {
    std::fprintf(out, "the last keys:");
    for (const auto& [key, place] : last_)
      std::fprintf(out, " %s (%s);", key_name(key).c_str(), place_name(place));
    std::fprintf(out, "\n");
  }

  long keys() const { return keys_; }
  RobotHost* host = nullptr;

 private:
  void check(Place place, int64_t deadline_us) {
    ++checks_;
    const bool key_wait = deadline_us == pc::kNoDeadline;
    if (place == Place::main_menu && key_wait && saved_windows() != 1)
      throw Fault("the main menu waits with " + std::to_string(saved_windows()) + " saved windows");
    // Only a line input shows the cursor.
    const bool typing = place == Place::save || place == Place::rename || place == Place::name_entry;
    if (key_wait && !typing && host->cursor().shape != pc::CursorShape::hidden)
      throw Fault(std::string("the cursor shows in the ") + place_name(place));
    if (std::string f = folder_.check(); !f.empty()) throw Fault(f);
    most_files_ = std::max(most_files_, folder_.tile_files());
    // What memory holds is what the next save writes.
    const std::string memory =
        std::string(reinterpret_cast<const char*>(g_tile_anf.data()), g_tile_anf.size()) +
        std::string(reinterpret_cast<const char*>(g_tf.data()), g_tf.size());
    if (memory != memory_) {
      memory_ = memory;
      if (std::string f = tile_file_fault(memory, folder_.belt()); !f.empty()) throw Fault("in memory, " + f);
    }
    if (std::string f = name_fault(); !f.empty()) throw Fault(f);
  }

  // The current file's name: none, the new set's, or one the program can make.
  static std::string name_fault() {
    const char* name = g_filename.data();
    if (strnlen(name, g_filename.size()) == g_filename.size()) return "the current file's name has no end";
    if (name[0] == '\0' || std::strcmp(name, kUntitled) == 0) return "";
    std::string stp(16, '\0');
    stp[0] = 10;
    std::memcpy(stp.data() + 3, name, std::strlen(name));
    if (setup_file_fault(stp).empty()) return "";
    return std::string("the current file is named \"") + name + "\"";
  }

  void note(const Screen& screen, Place place) {
    const int p = static_cast<int>(place);
    if (visits_[p]++ == 0) first_[p] = keys_;
    if (place == Place::game && previous_ == Place::level) ++games_;
    previous_ = place;
    if (place == Place::help || place == Place::more_help) {
      const int c = help_context(screen);
      if (c >= 0) help_seen_[c] = true;
    }
  }

  // A failure of the operation that the screen on show is about to ask
  // for, most of the time: one that waits for a later command may wait long.
  void inject_disk_fault(Place place) {
    using pc::dos::Op;
    static const Op any[] = {Op::open,  Op::creat,  Op::read,   Op::write,
                             Op::close, Op::remove, Op::rename, Op::findfirst};
    static const int errnos[] = {ENOENT, EACCES, EROFS, ENOSPC, EIO, ENXIO};
    Op op = any[dice_.below(8)];
    if (dice_.chance(3, 4)) {
      switch (place) {
        case Place::delete_question: op = Op::remove; break;
        case Place::rename:
        case Place::rename_picker: op = Op::rename; break;
        case Place::load_picker: op = dice_.chance(1, 2) ? Op::open : Op::read; break;
        case Place::save:
        case Place::overwrite:
        case Place::save_question: op = any[dice_.below(5)]; break;
        case Place::main_menu:
        case Place::edit_menu: op = Op::findfirst; break;
        default: break;
      }
    }
    pc::dos::inject_failure(op, errnos[dice_.below(6)]);
    ++injected_;
  }

  Options options_;
  Dice dice_;
  FolderCheck folder_;
  long keys_ = 0, exits_ = 0, games_ = 0, injected_ = 0, checks_ = 0, cleared_ = 0, closes_ = 0;
  int closes_this_run_ = 0;
  std::vector<std::pair<std::string, std::string>> shipped_;
  int most_files_ = 0;
  std::string memory_;
  bool pressed_since_check_ = false;
  Place previous_ = Place::unknown;
  std::array<long, kPlaces> visits_{};
  std::array<long, kPlaces> first_{};
  std::array<long, kPlaces> keys_in_{};
  std::array<bool, 31> help_seen_{};
  std::deque<std::pair<int, Place>> last_;
};

int run(int argc, char** argv) {
  Run run("fallwerk_monkey", "key", 1'000'000, {"--no-disk-faults"});
  if (!run.parse(argc, argv)) return 2;
  const Options o{run.seed(), run.count(), !run.has("--no-disk-faults")};
  test::GameFolder folder;
  folder.install_shipped();
  Monkey monkey(o, folder.read("FALLWERK.ALL"));
  monkey.keep_shipped();
  RobotHost host(monkey, test::kScriptEpochUs);
  monkey.host = &host;
  try {
    for (;;) monkey.after_exit(run_program(host));
  } catch (const Finished&) {
  } catch (const std::exception& e) {
    return run.fault(e, monkey.keys(), host.screen(), [&](FILE* out) {
      monkey.print_last_keys(out);
      monkey.report(out);
    });
  }
  return run.done(
      host.now_us() - test::kScriptEpochUs, [&](FILE* out) { monkey.report(out); }, monkey.missing());
}

}  // namespace
}  // namespace fw::robust

int main(int argc, char** argv) { return fw::robust::run(argc, argv); }
