// SPDX-License-Identifier: GPL-2.0-or-later
#include "robust/robot.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "game/game.h"
#include "platform/machine.h"
#include "shell/fallwerk.h"
#include "shell/shell.h"
#include "support/script_host.h"
#include "ui/scree.h"

#if defined(__SANITIZE_ADDRESS__) && __has_include(<sanitizer/common_interface_defs.h>)
#include <sanitizer/common_interface_defs.h>
// Drives the program on virtual time and turns a fault or a crash into a report that can be
// repeated. While run_program has the program going, RobotHost answers its sleeps: a wait either
// moves the clock to the deadline or puts one key of the robot into the buffer. Faults travel up
// as exceptions to the tool, which prints them through Run::fault. Crashes cannot, so their report
// reads globals that Run::parse fills before it installs the handlers and that Run::set_step keeps
// up to date.
#define FW_ROBUST_SANITIZED 1
#endif

namespace fw::robust {

namespace {

// A key typed ahead that the program leaves unread this long is a program
// that stopped reading keys.
constexpr int64_t kStuckUs = int64_t{3600} * 1'000'000;

}  // namespace

Screen::Screen(const uint8_t* page0) : page_(page0) {
  // The page holds pairs of character and attribute, so the character of cell i is at byte i * 2.
  // Copying them out gives text() adjacent characters to view.
  for (int i = 0; i < pc::kColumns * pc::kRows; ++i) chars_[i] = static_cast<char>(page0[i * 2]);
}

std::string_view Screen::text(int x, int y, int len) const {
  // Cut at the right edge so that a view never runs on into the next row: in a row of 80, x = 75
  // with len 10 gives 6 characters. The view points into chars_ and must not outlive this Screen.
  const int n = std::max(0, std::min(len, pc::kColumns - x + 1));
  return std::string_view(chars_.data() + (y - 1) * pc::kColumns + x - 1, static_cast<size_t>(n));
}

int Screen::column_of(int y, std::string_view s) const {
  const size_t at = text(1, y, pc::kColumns).find(s);
  return at == std::string::npos ? 0 : static_cast<int>(at) + 1;
}

int Screen::row_with(std::string_view s) const {
  for (int y = 1; y <= pc::kRows; ++y)
    if (column_of(y, s) != 0) return y;
  return 0;
}

std::string Screen::dump() const { return test::dump_screen(page_); }

void RobotHost::present(const uint8_t* page0, pc::RowMask changed, const pc::Cursor& cursor) {
  // The check needs the previous picture in shown_, so it comes before the copy below. Rows count
  // from 0 here and from 1 in the report.
  if (const int y = test::uncounted_row(page0, changed, shown_.data()); y >= 0)
    throw Fault("row " + std::to_string(y + 1) + " changed without being counted");
  std::memcpy(shown_.data(), page0, pc::kPageBytes);
  page0_ = page0;
  cursor_ = cursor;
}

void RobotHost::tone(int freq_hz) {
  // Frequency 0 silences the speaker and is not counted; sounding() stays true until it comes.
  if (freq_hz != 0) ++tones;
  speaker_hz_ = freq_hz;
}

void RobotHost::wait(int64_t deadline_us, pc::KeyboardBuffer& kb) {
  if (deadline_us <= now_us_) return;  // a look at the keyboard, no sleep
  // The robot is asked only once the buffer is empty; until then a wait just lets its time pass.
  if (!kb.empty()) {
    // Typed ahead and not read yet: during a delay, or by the game at its
    // top speed, which reads no keys.
    if (deadline_us == pc::kNoDeadline)
      throw Fault("the program sleeps until a key comes with keys in its buffer");
    // A program that stops reading keys for good is a fault, not a run
    // that goes on for ever.
    if (deadline_us - pressed_us_ > kStuckUs) throw Fault("a key typed ahead stayed unread for an hour");
    now_us_ = deadline_us;
    return;
  }
  // screen() reads through page0_, so the robot cannot be asked before the first present().
  if (page0_ == nullptr) throw Fault("the program sleeps before it has shown anything");
  const int key = robot_.idle(screen(), deadline_us);
  if (key == Robot::kClose) throw pc::CloseRequest{};
  // The clock stays where it is: the key arrives at once, before the deadline. The robot may have
  // moved the clock itself with pass_us(), so pressed_us_ is taken after idle() returns.
  if (key != 0) {
    kb.push(test::ScriptHost::to_bios(key));
    pressed_us_ = now_us_;
    return;
  }
  if (deadline_us == pc::kNoDeadline) throw Fault("the robot pressed no key while the program waits for one");
  now_us_ = deadline_us;
}

int run_program(RobotHost& host) {
  pc::Machine machine(host);
  pc::MachineScope scope(machine);
  // An exception can leave the program with windows still open, so the stack is reset on the way
  // out as well as on the way in. Being declared last, this object is destroyed first, while the
  // machine and its scope still exist.
  struct WindowStack {
    WindowStack() { reset_window_stack(); }
    ~WindowStack() { reset_window_stack(); }
  } stack;
  char path[] = "C:\\FALLWERK\\FALLWERK.EXE";
  char* argv[] = {path, nullptr};
  try {
    fallwerk_main(1, argv);
  } catch (const pc::ProgramExit& e) {
    return e.code;
  } catch (const pc::CloseRequest&) {
    return 1;
  }
}

std::string key_name(int code) {
  switch (code) {
    case 8: return "Backspace";
    case 9: return "Tab";
    case 13: return "Enter";
    case 27: return "Esc";
    case ' ': return "Space";
    case 256 + 0x0F: return "Shift-Tab";
    case 256 + 0x3B: return "F1";
    case 256 + 0x3C: return "F2";
    case 256 + 0x47: return "Home";
    case 256 + 0x48: return "Up";
    case 256 + 0x49: return "PgUp";
    case 256 + 0x4B: return "Left";
    case 256 + 0x4C: return "Centre";
    case 256 + 0x4D: return "Right";
    case 256 + 0x4F: return "End";
    case 256 + 0x50: return "Down";
    case 256 + 0x51: return "PgDn";
    case 256 + 0x52: return "Ins";
    case 256 + 0x53: return "Del";
    case 256 + 0x73: return "Ctrl-Left";
    case 256 + 0x74: return "Ctrl-Right";
    default: break;
  }
  // Codes from 256 up are scan codes, so 256 + 0x44 gives "scan 68". Below that, 65 gives 'A' in
  // quotes, and 0, which a robot returns for no key, gives "char 0".
  if (code >= 256) return "scan " + std::to_string(code - 256);
  if (code > ' ' && code < 127) return std::string("'") + static_cast<char>(code) + "'";
  return "char " + std::to_string(code);
}

// ---- crash reports ---------------------------------------------------------

namespace {

const char* g_tool = "robot";
const char* g_unit = "step";
uint64_t g_seed = 0;
// Volatile because a signal handler reads it at a moment the ordinary code knows nothing of.
volatile uint64_t g_step = 0;

// Only what a signal handler may call.
void write_text(const char* s) {
  if (::write(2, s, std::strlen(s)) < 0) return;
}

void write_number(uint64_t n) {
  // Filled from the end, since the digits come out lowest first: 305 stores 5, 0, 3. The largest
  // 64-bit number has 20 digits, which leaves room for the terminator, and the do loop still
  // writes one digit for 0.
  char digits[24];
  int i = sizeof digits;
  digits[--i] = '\0';
  do {
    digits[--i] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0);
  write_text(digits + i);
}

void tell_where() {
  write_text("\n");
  write_text(g_tool);
  write_text(": crashed at ");
  write_text(g_unit);
  write_text(" ");
  write_number(g_step);
  write_text(" of seed ");
  write_number(g_seed);
  write_text("\n");
}

void on_signal(int sig) {
  // After the report the default action is restored and the signal raised again, so that the
  // process ends by the signal that struck it.
  tell_where();
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

}  // namespace

Run::Run(const char* tool, const char* unit, long count, std::vector<std::string> switches)
    : tool_(tool), unit_(unit), count_(count), switches_(std::move(switches)) {
  // Added here so that every tool knows the switch without listing it.
  switches_.emplace_back("--require-all");
}

bool Run::parse(int argc, char** argv) {
  // The unit names its own flag: "game" makes --games.
  const std::string count_flag = std::string("--") + unit_ + "s";
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // A flag that needs a value but comes last fails this test and ends in the usage message.
    if (a == "--seed" && i + 1 < argc) {
      seed_ = std::strtoull(argv[++i], nullptr, 10);
    } else if (a == count_flag && i + 1 < argc) {
      count_ = std::strtol(argv[++i], nullptr, 10);
    } else if (std::find(switches_.begin(), switches_.end(), a) != switches_.end()) {
      set_.push_back(a);
    } else {
      std::string usage = std::string("usage: ") + tool_ + " [--seed N] [" + count_flag + " N]";
      for (const auto& flag : switches_) usage += " [" + flag + "]";
      std::fprintf(stderr, "%s\n", usage.c_str());
      return false;
    }
  }
  // Set before the handlers go in, so that a crash report names this run and not the defaults.
  g_tool = tool_;
  g_unit = unit_;
  g_seed = seed_;
#ifdef FW_ROBUST_SANITIZED
  // The sanitizers catch the faults themselves and call this before they end
  // the process; their own handlers stay in place.
  __sanitizer_set_death_callback(tell_where);
  const int signals[] = {SIGABRT};
#else
  const int signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
#endif
  for (int sig : signals) ::signal(sig, on_signal);
  std::printf("%s\n", command(count_).c_str());
  return true;
}

bool Run::has(std::string_view flag) const { return std::find(set_.begin(), set_.end(), flag) != set_.end(); }

std::string Run::command(long step) const {
  std::string out =
      std::string(tool_) + " --seed " + std::to_string(seed_) + " --" + unit_ + "s " + std::to_string(step);
  // The repeated run stops at the faulty step and may well miss things the full run would reach,
  // so --require-all is left out.
  for (const auto& flag : set_)
    if (flag != "--require-all") out += " " + flag;
  return out;
}

void Run::set_step(long step) { g_step = static_cast<uint64_t>(step); }

int Run::fault(const std::exception& e, long step, const Screen& screen,
               const std::function<void(FILE*)>& tell) const {
  // Output still held for stdout goes out first and so stands before the report when both streams
  // share a terminal.
  std::fflush(stdout);
  std::fprintf(stderr, "\n%s: FAULT at %s %ld of seed %llu: %s\n", tool_, unit_, step,
               static_cast<unsigned long long>(seed_), e.what());
  std::fprintf(stderr, "again: %s\n", command(step).c_str());
  std::fprintf(stderr, "the screen:\n%s", screen.dump().c_str());
  tell(stderr);
  return 1;
}

int Run::done(int64_t virtual_us, const std::function<void(FILE*)>& tell, const std::string& missed) const {
  // An hour is 3.6e9 microseconds, so 5.4e9 prints as 1.5.
  std::printf("virtual time %.1f hours\n", static_cast<double>(virtual_us) / 3.6e9);
  tell(stdout);
  // No blank follows the colon in the format because the list in missed brings one before each
  // entry.
  if (has("--require-all") && !missed.empty()) {
    std::fprintf(stderr, "%s: never reached:%s\n", tool_, missed.c_str());
    return 1;
  }
  std::printf("no fault found\n");
  return 0;
}

}  // namespace fw::robust
