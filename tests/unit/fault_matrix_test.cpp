// SPDX-License-Identifier: GPL-2.0-or-later
// Every file step of the program against every failure a disk gives, at
// each stage of the step, with each answer the user has: the window and its
// help, and afterwards every file on disk byte for byte the old one or the
// new one.  The program runs whole, from its start, driven by keys.
#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "files/file.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "shell/fallwerk.h"
#include "shell/shell.h"
#include "support/emulator.h"
#include "support/game_folder.h"
#include "support/tile_set.h"
#include "ui/key.h"

namespace fw {
namespace {

using pc::dos::Op;
using test::Emulator;
using test::GameFolder;

// The stages of a file step.  A renaming or a removal is one change of the
// folder: that is its commit.
enum class Phase { open, read, write, commit };
constexpr Phase kPhases[] = {Phase::open, Phase::read, Phase::write, Phase::commit};
const char* phase_name(Phase p) {
  static const char* const names[] = {"open", "read", "write", "commit"};
  return names[static_cast<int>(p)];
}

constexpr int kErrnos[] = {ENOENT, EACCES, EROFS, ENOSPC, EIO, ENXIO};

// What a step does to the disk.
enum Kind {
  kReads = 1,
  kCreates = 2,   // writes a file that is not there yet
  kRewrites = 4,  // writes a file that is there
  kRenames = 8,
  kRemoves = 16,
  kLists = 32,  // searches the folder for tile files
};
constexpr int kWrites = kCreates | kRewrites;
constexpr int kFolder = kRenames | kRemoves;

struct Rule {
  int kinds;
  Phase phase;
  std::vector<int> errnos;  // empty: all of them
  const char* why;
};

// The combinations that cannot happen.
const Rule kCannotHappen[] = {
    {kReads, Phase::write, {}, "a step that reads writes nothing"},
    {kReads, Phase::commit, {}, "a step that reads commits nothing: closing it changes no byte"},
    {kWrites, Phase::read, {}, "a step that writes reads nothing"},
    {kFolder, Phase::open, {}, "a renaming or a removal opens no file"},
    {kFolder, Phase::read, {}, "a renaming or a removal reads no file"},
    {kFolder, Phase::write, {}, "a renaming or a removal writes no file"},
    {kReads, Phase::open, {EROFS}, "opening to read asks for no write access"},
    {kReads, Phase::open, {ENOSPC}, "opening a file that is there takes no room"},
    {kReads, Phase::read, {ENOENT, EACCES}, "a read on an open handle looks up no name, checks no right"},
    {kWrites, Phase::write, {ENOENT, EACCES}, "a write on an open handle looks up no name, checks no right"},
    {kReads, Phase::read, {EROFS, ENOSPC}, "a read neither writes nor takes room"},
    {kRemoves, Phase::commit, {ENOSPC}, "removing a name takes no room"},
    {kLists, Phase::read, {}, "a search reads the folder as it starts"},
    {kLists, Phase::write, {}, "a search writes nothing"},
    {kLists, Phase::commit, {}, "a search commits nothing"},
    {kLists, Phase::open, {EROFS, ENOSPC}, "listing a folder neither writes nor takes room"},
};

// Where the user cannot answer Retry and then see the step succeed.
const Rule kNoRetry[] = {
    {kFolder, Phase::commit, {}, "OK only: a failed renaming or removal is told, not retried"},
    {kCreates, Phase::open, {ENOENT}, "a create fails so only when the folder is gone for good"},
    {kWrites, Phase::commit, {ENOENT}, "the new copy went with its folder: no retry brings it back"},
    {kRewrites, Phase::open, {ENOSPC}, "nothing asked: where no copy fits, the file is written in place"},
};

template <size_t N>
const char* find_rule(const Rule (&rules)[N], int kind, Phase phase, int errno_value) {
  for (const Rule& r : rules) {
    if ((r.kinds & kind) == 0 || r.phase != phase) continue;
    if (r.errnos.empty()) return r.why;
    for (int e : r.errnos)
      if (e == errno_value) return r.why;
  }
  return nullptr;
}

// A line of each help window that no other help window has.
std::string help_line(int hilfe) {
  switch (hilfe) {
    case 21: return "FALLWERK is unable to rename the specified file.";
    case 22: return "FALLWERK is unable to delete the specified file.";
    case 27: return "to much files open";
    case 28: return "Be sure that a disk is inserted.";
    case 29: return "write-protected by removing the tab.";
    case 30: return "Maybe you inserted an unformatted disk.";
    default: return "(no such help)";
  }
}

struct Text {
  int x, y;
  std::string text;
};

// The window a failure brings up: its texts, its buttons and its help.
struct Window {
  std::vector<Text> texts;
  int hilfe = 0;  // 0: no window
};

std::string tile_set_with_new_colour() {
  std::string file = GameFolder::tile_file(4);
  file[2 + 1] = 0x0E;  // slot 0's colour
  return file;
}

// First place at width 10: ANNA with 10000.
constexpr char kNewScore[13] = "ANNA      \x10\x27";

std::string tile_set_with_new_score() {
  std::string file = GameFolder::tile_file(4);
  std::memcpy(file.data() + kTileSetBytes + 5 * 60, kNewScore, 12);
  return file;
}

std::string fresh_tables() {
  std::string tables;
  for (int entry = 0; entry < 50; ++entry) tables += std::string(10, '.') + std::string(2, '\0');
  return tables;
}

std::string memory() { return test::memory_file(); }

// Where two byte strings part, in words; empty when they are the same.
std::string difference(const std::string& got, const std::string& want) {
  if (got == want) return "";
  size_t at = 0;
  while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
  return std::to_string(got.size()) + " bytes, not " + std::to_string(want.size()) +
         "; first difference at byte " + std::to_string(at);
}

std::string differences(const std::map<std::string, std::string>& got,
                        const std::map<std::string, std::string>& want) {
  std::string out;
  for (const auto& [name, bytes] : want) {
    auto it = got.find(name);
    if (it == got.end()) {
      out += name + " is gone; ";
    } else if (const std::string d = difference(it->second, bytes); !d.empty()) {
      out += name + ": " + d + "; ";
    }
  }
  for (const auto& [name, bytes] : got)
    if (want.count(name) == 0) out += name + " was left behind; ";
  return out;
}

bool waits_in(Emulator& e, const char* text) { return e.screen().find(text) != std::string::npos; }

// How a run of the program ended.
struct Ending {
  bool ended = false;
  std::string out;  // its standard output
};

struct Step {
  const char* name;
  int kind;
  const char* file;  // as its windows name it
  // The keys that lead to the step; the failure is armed as the last one is
  // typed, when the user's change (if any) is made too.  Without keys it is
  // armed at the start, after skip_open opens and skip_read reads.
  std::vector<int> keys = {};
  int skip_open = 0;
  int skip_read = 0;
  int skip_close = 0;
  std::function<void()> change = nullptr;
  std::vector<int> then = {};  // after the answer, to where the program waits or ends
  std::string written = "";    // what the step writes into file
  // Where the program is after the answer, and what it holds; done: the
  // step went through (Retry).
  std::function<void(Emulator&, const Ending&, bool done)> check;
};

void in_main_menu(Emulator& e, const Ending& r) {
  EXPECT_FALSE(r.ended);
  EXPECT_TRUE(waits_in(e, "Start game")) << e.screen();
}

void in_edit_menu(Emulator& e, const Ending& r) {
  EXPECT_FALSE(r.ended);
  EXPECT_TRUE(waits_in(e, "New tiles")) << e.screen();
}

// After a failed start the program ends with an empty line.
void ended_empty(const Ending& r) {
  EXPECT_TRUE(r.ended);
  EXPECT_EQ(r.out, "\n\n");
}

// The edit menu's Save under the name NEW: the steps of kind it takes.
Step save_as_new(const char* name, int kind) {
  return {.name = name,
          .kind = kind,
          .file = "NEW.TIL",
          .keys = {kKeyEnter, 'E', 'S', 'N', 'E', 'W', kKeyEnter},
          .written = GameFolder::tile_file(4).substr(0, kTileSetBytes) + fresh_tables(),
          .check = [](Emulator& e, const Ending& r, bool done) {
            in_edit_menu(e, r);
            EXPECT_STREQ(g_filename.data(), done ? "NEW.TIL" : "TEST.TIL");
          }};
}

// A game has put a score into a table; Load tiles writes it back before its
// picker opens, once it has read that the file is still as it was loaded:
// the steps of kind it takes, after skip opens and closes.
Step score_write_back_step(const char* name, int kind, int skip) {
  return {.name = name,
          .kind = kind,
          .file = "TEST.TIL",
          .keys = {kKeyEnter, 'L'},
          .skip_open = skip,
          .skip_close = skip,
          .change =
              [] {
                std::memcpy(g_tf.data() + 5 * 60, kNewScore, 12);
                g_ct = 1;
              },
          .then = {kKeyEsc},
          .written = tile_set_with_new_score(),
          .check =
              [](Emulator& e, const Ending& r, bool) {
                in_main_menu(e, r);
                EXPECT_EQ(g_ct, 1);
              }};
}

const std::vector<Step>& steps() {
  static const std::vector<Step> all = {
      {.name = "PictureFileAtStart",
       .kind = kReads,
       .file = "FALLWERK.API",
       .then = {kKeyEnter},
       .check =
           [](Emulator& e, const Ending& r, bool done) {
             if (!done) return ended_empty(r);
             in_main_menu(e, r);
             const std::string pictures = GameFolder::picture_file();
             for (int page = 2; page <= 3; ++page) {
               // Row 1 carries the program's path.
               const std::string rows(reinterpret_cast<const char*>(e.machine.page(page)) + 160, 3840);
               EXPECT_EQ(difference(rows, pictures.substr((page - 2) * 4000 + 160, 3840)), "") << page;
             }
           }},
      {.name = "SetupFileAtStart",
       .kind = kReads,
       .file = "FALLWERK.STP",
       .skip_open = 1,
       .skip_read = 2,
       .then = {kKeyEnter},
       .check =
           [](Emulator& e, const Ending& r, bool done) {
             in_main_menu(e, r);
             using Setup = std::array<uint8_t, 3>;
             const Setup want = done ? Setup{12, 4, 0} : Setup{10, 0, 1};
             EXPECT_EQ(g_stp, want);
             EXPECT_STREQ(g_filename.data(), done ? "TEST.TIL" : "");
           }},
      {.name = "BeltAtStart",
       .kind = kReads,
       .file = "FALLWERK.ALL",
       .skip_open = 2,
       .skip_read = 4,
       .then = {kKeyEnter},
       .check =
           [](Emulator& e, const Ending& r, bool done) {
             if (!done) return ended_empty(r);
             in_main_menu(e, r);
             const std::string belt(reinterpret_cast<const char*>(g_all.data()), kBeltBytes);
             EXPECT_EQ(difference(belt, GameFolder::belt_file()), "");
           }},
      {.name = "RememberedTileFileAtStart",
       .kind = kReads,
       .file = "TEST.TIL",
       .keys = {kKeyEnter},
       .check =
           [](Emulator& e, const Ending& r, bool done) {
             in_main_menu(e, r);
             EXPECT_STREQ(g_filename.data(), "TEST.TIL");
             if (done) {
               EXPECT_EQ(difference(memory(), GameFolder::tile_file(4)), "");
               EXPECT_EQ(e.text(55, 6, 8), "TEST.TIL");
             } else {
               EXPECT_EQ(g_tile_anf[0], 0);
               EXPECT_EQ(e.text(55, 6, 8), std::string(8, 'M'));
             }
           }},
      {.name = "Load",
       .kind = kReads,
       .file = "B.TIL",
       .keys = {kKeyEnter, 'L', kKeyEnter},
       .check =
           [](Emulator& e, const Ending& r, bool done) {
             in_main_menu(e, r);
             EXPECT_EQ(difference(memory(), done ? GameFolder::tile_file(3, 200) : GameFolder::tile_file(4)),
                       "");
             EXPECT_STREQ(g_filename.data(), done ? "B.TIL" : "TEST.TIL");
           }},
      save_as_new("SaveUnderANewName", kCreates),
      // A tile's colour was changed in the editor; the edit menu's Save
      // writes the set over its file.
      {.name = "SaveInPlace",
       .kind = kRewrites,
       .file = "TEST.TIL",
       .keys = {kKeyEnter, 'E', 'S', kKeyEnter},
       .change = [] { g_tile_anf[2 + 1] = 0x0E; },
       .written = tile_set_with_new_colour(),
       .check =
           [](Emulator& e, const Ending& r, bool) {
             in_edit_menu(e, r);
             EXPECT_STREQ(g_filename.data(), "TEST.TIL");
           }},
      {.name = "Rename",
       .kind = kRenames,
       .file = "B.TIL",
       .keys = {kKeyEnter, 'E', 'R', kKeyEnter, 'C', kKeyEnter},
       .check = [](Emulator& e, const Ending& r, bool) { in_edit_menu(e, r); }},
      {.name = "Delete",
       .kind = kRemoves,
       .file = "B.TIL",
       .keys = {kKeyEnter, 'E', 'D', kKeyEnter, 'O'},
       .check = [](Emulator& e, const Ending& r, bool) { in_edit_menu(e, r); }},
      // The search for a tile file of the name typed, before Save writes
      // it; finding none is no failure.
      save_as_new("SearchBeforeSave", kLists),
      score_write_back_step("ScoreWriteBackLooksFirst", kReads, 0),
      score_write_back_step("ScoreWriteBack", kRewrites, 1),
      // The width was changed in the setup dialog; the quit confirmation
      // writes the setup.
      {.name = "SetupAtExit",
       .kind = kRewrites,
       .file = "FALLWERK.STP",
       .keys = {kKeyEnter, 'Q', kKeyEnter},
       .change =
           [] {
             g_stp = {7, 0, 1};
           },
       .written = GameFolder::setup_file(7, 0, 1, "TEST.TIL"),
       .check =
           [](Emulator&, const Ending& r, bool) {
             EXPECT_TRUE(r.ended);
             EXPECT_EQ(r.out, "So long...\n\n");
           }},
  };
  return all;
}

Window window_for(const Step& s, Phase phase, int errno_value) {
  if (s.kind & kRenames)
    return {{{28, 11, "Can't rename B.TIL"}, {28, 12, "to C.TIL."}, {39, 15, " OK "}}, 21};
  if (s.kind & kRemoves) return {{{35, 11, "Can't delete"}, {37, 12, "B.TIL"}, {39, 15, " OK "}}, 22};
  const Text disk_buttons{31, 16, " Retry  Abort  Help "};
  if (s.kind & kLists) {
    // Nothing found is no error; a folder that cannot be listed is the disk's.
    if (errno_value == ENOENT) return {};
    if (errno_value == EACCES) errno_value = EIO;
  }
  switch (errno_value) {
    case EROFS: return {{{28, 12, "Disk C: is write-protected"}, disk_buttons}, 29};
    case ENXIO: return {{{32, 12, "Drive C: not ready"}, disk_buttons}, 28};
    case EIO: return {{{32, 12, "Error on drive C:"}, disk_buttons}, 30};
    default: break;
  }
  if ((s.kind & kRewrites) && phase == Phase::open && errno_value == ENOSPC) return {};
  static const char* const verbs[] = {"open", "read", "write", "close"};
  const std::string verb =
      (s.kind & kCreates) && phase == Phase::open ? "creat" : verbs[static_cast<int>(phase)];
  return {{{32, 11, "Unable to " + verb},
           {32, 12, std::string("file ") + s.file},
           {31, 15, " Retry  Abort  Help "}},
          27};
}

// The failure, as the disk gives it: where a new copy takes no room, the
// copy of the old bytes into it is what fails.
void arm(const Step& s, Phase phase, int errno_value) {
  Op op = Op::close;
  int skip = 0;
  switch (phase) {
    case Phase::open:
      op = s.kind & kLists         ? Op::findfirst
           : s.kind & kCreates     ? Op::creat
           : errno_value == ENOSPC ? Op::fill_shadow
                                   : Op::open;
      skip = s.skip_open;
      break;
    case Phase::read:
      op = Op::read;
      skip = s.skip_read;
      break;
    case Phase::write: op = Op::write; break;
    case Phase::commit:
      op = s.kind & kRenames ? Op::rename : s.kind & kRemoves ? Op::remove : Op::close;
      skip = s.skip_close;
      break;
  }
  pc::dos::inject_failure(op, errno_value, 1, skip);
}

// The standard game folder with B.TIL beside TEST.TIL (the picker's first
// name), and a setup other than the built-in one.
void prepare(GameFolder& folder) {
  folder.install();
  folder.write("FALLWERK.STP", GameFolder::setup_file(12, 4, 0, "TEST.TIL"));
  folder.write("B.TIL", GameFolder::tile_file(3, 200));
}

std::map<std::string, std::string> files(const GameFolder& folder) {
  std::map<std::string, std::string> out;
  const std::string names = folder.listing();
  for (size_t at = 0; at < names.size();) {
    size_t end = names.find(' ', at);
    if (end == std::string::npos) end = names.size();
    const std::string name = names.substr(at, end - at);
    out[name] = folder.read(name);
    at = end + 1;
  }
  return out;
}

// One run of the program in a fresh folder: the keys to the step with the
// failure armed, then more keys; the files as the program left them.
struct Outcome {
  Ending run;
  std::map<std::string, std::string> before;
  std::map<std::string, std::string> after;
};

template <typename Look>
Outcome run_case(const Step& s, Phase phase, int errno_value, const std::vector<int>& more, Look look) {
  GameFolder folder;
  prepare(folder);
  Outcome o;
  o.before = files(folder);
  {
    Emulator e;
    if (s.keys.empty()) arm(s, phase, errno_value);
    for (int k : s.keys) e.host.key(k);
    if (!s.keys.empty()) {
      e.host.when_typed([&] {
        if (s.change) s.change();
        arm(s, phase, errno_value);
      });
    }
    for (int k : more) e.host.key(k);
    char path[] = "C:\\FALLWERK\\FALLWERK.EXE";
    char* argv[] = {path, nullptr};
    try {
      fallwerk_main(1, argv);
    } catch (const pc::ProgramExit&) {
      o.run.ended = true;
    } catch (const test::ScriptExhausted&) {
    }
    o.run.out = e.machine.stdout_text();
    look(e, o.run);
  }
  // A commit given up leaves its copy until the machine is gone.
  o.after = files(folder);
  test::forget_game();
  return o;
}

void PrintTo(const Step& s, std::ostream* os) { *os << s.name; }

class FaultMatrix : public ::testing::TestWithParam<Step> {};

TEST_P(FaultMatrix, TheRightWindowAndHelpAndTheOldFileOrTheNew) {
  const Step& s = GetParam();
  for (Phase phase : kPhases) {
    for (int errno_value : kErrnos) {
      SCOPED_TRACE(::testing::Message() << phase_name(phase) << " " << strerrorname_np(errno_value));
      if (find_rule(kCannotHappen, s.kind, phase, errno_value)) continue;
      const Window w = window_for(s, phase, errno_value);

      if (w.hilfe != 0) {
        run_case(s, phase, errno_value, {}, [&](Emulator& e, const Ending& r) {
          EXPECT_FALSE(r.ended);
          for (const Text& t : w.texts)
            EXPECT_EQ(e.text(t.x, t.y, static_cast<int>(t.text.size())), t.text) << e.screen();
        });
        run_case(s, phase, errno_value, {kKeyF1}, [&](Emulator& e, const Ending&) {
          EXPECT_TRUE(waits_in(e, help_line(w.hilfe).c_str())) << e.screen();
        });
      }

      struct Answer {
        const char* name;
        int key;  // 0: nothing is asked
        bool done;
      };
      std::vector<Answer> answers;
      if (w.hilfe == 0) {
        answers.push_back({"none asked", 0, true});
      } else if (s.kind & kFolder) {
        answers.push_back({"OK", kKeyEnter, false});
      } else {
        if (!find_rule(kNoRetry, s.kind, phase, errno_value)) answers.push_back({"Retry", 'R', true});
        answers.push_back({"Abort", 'A', false});
      }
      for (const Answer& a : answers) {
        SCOPED_TRACE(a.name);
        std::vector<int> more;
        if (a.key != 0) more.push_back(a.key);
        more.insert(more.end(), s.then.begin(), s.then.end());
        const Outcome o = run_case(s, phase, errno_value, more, [&](Emulator& e, const Ending& r) {
          if (a.key == 0) {
            EXPECT_EQ(e.screen().find("Error"), std::string::npos) << e.screen();
          }
          s.check(e, r, a.done);
        });
        auto expected = o.before;
        if (a.done && !s.written.empty()) expected[s.file] = s.written;
        EXPECT_EQ(differences(o.after, expected), "");
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryFileStep, FaultMatrix, ::testing::ValuesIn(steps()),
                         [](const ::testing::TestParamInfo<Step>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace fw
