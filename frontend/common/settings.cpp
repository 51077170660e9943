// SPDX-License-Identifier: GPL-2.0-or-later
#include "frontend/common/settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

#include "frontend/common/unique_fd.h"
#include "frontend/common/vga_palette.h"

namespace fw::settings {
namespace {

// Turns the settings file and single name and value pairs into the fields of Settings, with a line
// for the player about whatever was not taken as written. read_file loads the file whole and gives
// it to take_text, which cuts it into lines and passes each known name to take. A later value
// replaces an earlier one, so the source that is to win must be taken last. A KeyCode below kExt
// is a character; a key without one is kExt plus its scan code.
constexpr KeyCode kExt = 256;

// Read both ways, by key_code from name to code and by key_name from code to name, so each code
// should have one name: the first match wins.
struct Name {
  std::string_view name;
  KeyCode code;
};
// clang-format off
constexpr std::array<Name, 24> kKeyNames{{
    {"Left", kExt + 0x4B}, {"Right", kExt + 0x4D}, {"Up", kExt + 0x48}, {"Down", kExt + 0x50},
    {"Home", kExt + 0x47}, {"End", kExt + 0x4F}, {"PgUp", kExt + 0x49}, {"PgDn", kExt + 0x51},
    {"Ins", kExt + 0x52}, {"Del", kExt + 0x53}, {"Space", ' '}, {"Enter", 13}, {"Tab", 9},
    {"Backspace", 8}, {"Esc", 27},
    {"F2", kExt + 0x3C}, {"F3", kExt + 0x3D}, {"F4", kExt + 0x3E}, {"F5", kExt + 0x3F},
    {"F6", kExt + 0x40}, {"F7", kExt + 0x41}, {"F8", kExt + 0x42}, {"F9", kExt + 0x43}, {"F10", kExt + 0x44},
}};
// clang-format on

struct ActionKeys {
  // The rows of kActionKeys must keep the order of Settings::keys, since one action number indexes
  // both.
  std::string_view setting;
  std::string_view does;          // for a key given twice
  KeyCode own;                    // what the game reads for an extra key
  std::array<KeyCode, 3> always;  // the keys it has always had; 0: none
};
// clang-format off
constexpr std::array<ActionKeys, kActions> kActionKeys{{
    {"keys-left", "moves left", '4', {'4', 'A', kExt + 0x4B}},
    {"keys-right", "moves right", '6', {'6', 'D', kExt + 0x4D}},
    {"keys-turn", "turns", '5', {'5', 'S', kExt + 0x4C}},
    {"keys-drop", "drops", '0', {'0', ' ', kExt + 0x52}},
    {"keys-pause", "pauses", 'P', {'P', 27, 0}},
    {"keys-level-up", "raises the level", '8', {'8', kExt + 0x48, 0}},
}};
// clang-format on

constexpr std::array<std::string_view, kPalettes> kPaletteNames{"vga", "deuteranopia", "protanopia",
                                                                "tritanopia", "high-contrast"};
// In ascending order, which take relies on when two delays are equally near.
constexpr std::array<int, 4> kDelaysMs{250, 500, 750, 1000};
// In bytes; read_file checks it after each chunk, so a huge file is given up early.
constexpr size_t kLargestFile = 64 * 1024;

// A carriage return goes from the end only, so that files with CRLF line ends read the same.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// Folds ASCII letters only, whatever the locale.
bool same_letters(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return (x >= 'A' && x <= 'Z' ? x + 32 : x) == (y >= 'A' && y <= 'Z' ? y + 32 : y);
         });
}

// A whole number, or nothing.
bool whole(std::string_view s, int& out) {
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  // The end must be reached, so "50x" is refused, as is a number too large for int. out may have
  // been written even then: go by the result, not by out.
  return ec == std::errc() && end == s.data() + s.size() && !s.empty();
}

// A number with at most one decimal place ("10.9"), in tenths.
bool tenths(std::string_view s, int& out) {
  const size_t dot = s.find('.');
  int units = 0;
  // The limit keeps units * 10 far from overflow. Whatever lies past it counts as no number, so
  // repeat-rate=1001 gets the fallback and not the highest rate. ".5" is refused too, having no
  // digits before the point.
  if (!whole(s.substr(0, dot), units) || units < 0 || units > 1000) return false;
  int tenth = 0;
  if (dot != std::string_view::npos) {
    const std::string_view frac = s.substr(dot + 1);
    if (frac.size() != 1 || frac[0] < '0' || frac[0] > '9') return false;
    tenth = frac[0] - '0';
  }
  // "10.9" gives 10 * 10 + 9 = 109, "30" gives 300.
  out = units * 10 + tenth;
  return true;
}

// The reverse of tenths, without a needless ".0": 109 is "10.9", 300 is "30".
std::string tenths_text(int t) {
  return std::to_string(t / 10) + (t % 10 != 0 ? "." + std::to_string(t % 10) : "");
}

// A number into field: out of low..high the nearest, no number (n null) the
// fallback; what was wrong and what was taken, or "".
std::string within(int& field, const int* n, int low, int high, int fallback, std::string_view takes,
                   std::string (*shown)(int)) {
  // The field always ends up usable. A volume of 150 becomes 100 and returns "takes 0 to 100 (%);
  // 100 taken".
  field = n != nullptr ? std::clamp(*n, low, high) : fallback;
  if (n != nullptr && field == *n) return {};
  return std::string(takes) + "; " + shown(field) + " taken";
}

// The key a name stands for; 0 for none.
KeyCode key_code(std::string_view name) {
  for (const Name& n : kKeyNames)
    if (same_letters(n.name, name)) return n.code;
  // What is not a named key must be a single visible ASCII character; the blank can only be given
  // as "Space".
  if (name.size() != 1 || name[0] <= ' ' || name[0] > '~') return 0;
  const char c = name[0];
  // Letters are kept in upper case, as in kActionKeys, so that the comparisons in take_keys find
  // them.
  return c >= 'a' && c <= 'z' ? c - 32 : c;
}

// What an action's key list takes, the others' lists as they stand.
std::string take_keys(Settings& settings, int action, std::string_view value) {
  std::vector<KeyCode> taken;
  std::string problems;
  const auto tell = [&](std::string_view what) {
    problems += problems.empty() ? "" : "; ";
    problems += what;
  };
  size_t at = 0;
  while (at < value.size()) {
    const size_t end = std::min(value.find_first_of(" \t,", at), value.size());
    const std::string_view word = value.substr(at, end - at);
    at = end + 1;
    if (word.empty()) continue;
    const KeyCode code = key_code(word);
    // Asked before the test for unknown keys: F1 is not in kKeyNames, and its code of 0 would have
    // it reported as no key at all.
    if (code == '?' || same_letters(word, "F1")) {
      tell(std::string(word) + " is help");
      continue;
    }
    if (code == 0) {
      tell("no key \"" + std::string(word) + "\"");
      continue;
    }
    // The keys an action has always had keep their meaning.
    std::string_view other;
    // An action's own fixed keys are refused as well: keys-left=a is told "A moves left already".
    // The zeros that fill up the always lists match nothing, since code is not 0 here.
    for (int a = 0; a < kActions && other.empty(); ++a) {
      const ActionKeys& k = kActionKeys[a];
      const bool always = std::find(k.always.begin(), k.always.end(), code) != k.always.end();
      // The action's own extra keys do not count, because this list is about to replace them.
      // Between two actions the one set first keeps the key.
      const bool extra = a != action && std::find(settings.keys[a].begin(), settings.keys[a].end(), code) !=
                                            settings.keys[a].end();
      if (always || extra) other = k.does;
    }
    if (!other.empty()) {
      tell(key_name(code) + " " + std::string(other) + " already");
      continue;
    }
    // A key named twice, as in "x X", is kept once and not reported.
    if (std::find(taken.begin(), taken.end(), code) == taken.end()) taken.push_back(code);
  }
  // Replaces the old list, even when no word was accepted: an empty value clears the action's
  // extra keys.
  settings.keys[action] = taken;
  if (problems.empty()) return {};
  std::string kept;
  // Names what is left after the refusals: "x F1" for an action gives "F1 is help; X taken".
  for (const KeyCode k : taken) kept += (kept.empty() ? "" : " ") + key_name(k);
  return problems + "; " + (kept.empty() ? "no key" : kept) + " taken";
}

}  // namespace

void use_palette(Palette palette) { vga::g_palette = static_cast<int>(palette); }

// kPaletteNames must stay in the order of the Palette enum; take makes the opposite cast from
// index to Palette.
std::string_view palette_name(Palette palette) { return kPaletteNames[static_cast<int>(palette)]; }

std::string key_name(KeyCode code) {
  for (const Name& n : kKeyNames)
    if (n.code == code) return std::string(n.name);
  // Meant for codes that key_code returns: those without a name in the table are printing
  // characters and fit a char.
  return std::string(1, static_cast<char>(code));
}

// Pairs each extra key with the key the game reads for its action: X given to keys-drop yields 'X'
// and '0'.
std::vector<std::pair<KeyCode, KeyCode>> Settings::game_keys() const {
  std::vector<std::pair<KeyCode, KeyCode>> out;
  for (int a = 0; a < kActions; ++a)
    for (const KeyCode k : keys[a]) out.emplace_back(k, kActionKeys[a].own);
  return out;
}

// Must know the same names as take. take_text asks here first, so a setting added to take alone
// would be left out of the file's.
bool is_setting(std::string_view name) {
  if (name == "palette" || name == "repeat-delay" || name == "repeat-rate" || name == "volume") return true;
  return std::any_of(kActionKeys.begin(), kActionKeys.end(),
                     [&](const ActionKeys& k) { return k.setting == name; });
}

// Returns "" when the value was taken as it stands, else what was wrong and what was set instead.
std::string take(Settings& settings, std::string_view name, std::string_view value) {
  value = trim(value);
  int n = 0;
  if (name == "palette") {
    for (int i = 0; i < kPalettes; ++i) {
      if (same_letters(value, kPaletteNames[i])) {
        settings.palette = static_cast<Palette>(i);
        return {};
      }
    }
    // A bad name sets the default and does not keep what an earlier line chose.
    settings.palette = Palette::vga;
    return "takes vga, deuteranopia, protanopia, tritanopia or high-contrast; vga taken";
  }
  if (name == "repeat-delay") {
    // The second trim lets "500 ms" through as well as "500ms".
    if (value.ends_with("ms")) value = trim(value.substr(0, value.size() - 2));
    if (!whole(value, n)) {
      settings.repeat_delay_ms = 500;
      return "takes 250, 500, 750 or 1000 (ms); 500 taken";
    }
    int best = kDelaysMs[0];
    // The nearest delay wins, and on a tie the shorter, since only a smaller distance replaces
    // best: 600 becomes 500, and 375, which is 125 from both 250 and 500, becomes 250.
    for (const int d : kDelaysMs)
      if (std::abs(d - n) < std::abs(best - n)) best = d;
    settings.repeat_delay_ms = best;
    return best == n ? "" : "takes 250, 500, 750 or 1000 (ms); " + std::to_string(best) + " taken";
  }
  if (name == "repeat-rate") {
    const bool number = tenths(value, n);
    return within(settings.repeat_rate_tenths, number ? &n : nullptr, 20, 300, 109,
                  "takes 2 to 30 (a second, as 10.9)", tenths_text);
  }
  if (name == "volume") {
    if (value.ends_with('%')) value = trim(value.substr(0, value.size() - 1));
    const bool number = whole(value, n);
    return within(settings.volume_percent, number ? &n : nullptr, 0, 100, 100, "takes 0 to 100 (%)",
                  [](int v) { return std::to_string(v); });
  }
  for (int a = 0; a < kActions; ++a)
    if (kActionKeys[a].setting == name) return take_keys(settings, a, value);
  return "no such setting";
}

std::vector<std::string> take_text(Settings& settings, std::string_view text) {
  std::vector<std::string> notices;
  int line_number = 0;
  while (!text.empty()) {
    // The last line may lack its newline; both uses of min keep the cut within the text.
    const size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    // Counted before blank and comment lines are skipped, so the number in a notice is the line's
    // place in the file.
    ++line_number;
    // A # starts a comment wherever it stands, so in the file it cannot be given as a key.
    line = trim(line.substr(0, line.find('#')));
    if (line.empty()) continue;
    const std::string where = "line " + std::to_string(line_number) + ": ";
    // Splits at the first =, so that = itself can be a key: "keys-drop = =" has the value "=".
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
      notices.push_back(where + "\"" + std::string(line) + "\" is no \"name = value\"; left out");
      continue;
    }
    const std::string_view name = trim(line.substr(0, eq));
    const std::string_view value = trim(line.substr(eq + 1));
    if (!is_setting(name)) {
      notices.push_back(where + "no setting is called \"" + std::string(name) + "\"; left out");
      continue;
    }
    if (std::string problem = take(settings, name, value); !problem.empty())
      notices.push_back(where + std::string(name) + " = " + std::string(value) + ": " + problem);
  }
  return notices;
}

std::string file_path(const std::function<const char*(const char*)>& env, const std::string& home) {
  const char* xdg = env("XDG_CONFIG_HOME");
  // XDG's rule: a relative path there is no path.
  if (xdg != nullptr && xdg[0] == '/') return std::string(xdg) + "/fallwerk/fallwerk.conf";
  // An empty path means there is nowhere to look for a file.
  if (home.empty()) return {};
  return home + "/.config/fallwerk/fallwerk.conf";
}

// Settings change only once the whole file has been read; a failure on the way leaves them as the
// caller passed them.
std::vector<std::string> read_file(Settings& settings, const std::string& path) {
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    // Kept at once, because the stat below may overwrite errno.
    const int err = errno;
    // A file out of reach (another user's home, as after su) is none of
    // this player's; one that is there and cannot be read is told.
    struct stat st {};
    // stat needs no right to read the file itself, only to pass through its folders. If it
    // succeeds after EACCES, the file is there but closed to the player, and that is reported.
    if (err == ENOENT || err == ENOTDIR || (err == EACCES && ::stat(path.c_str(), &st) != 0)) return {};
    return {path + ": " + std::strerror(err) + "; the settings are the defaults"};
  }
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return {path + ": " + std::strerror(errno) + "; the settings are the defaults"};
    if (n == 0) break;
    text.append(buffer, static_cast<size_t>(n));
    if (text.size() > kLargestFile) return {path + ": larger than 64 KB, no settings file; not read"};
  }
  std::vector<std::string> notices = take_text(settings, text);
  for (std::string& notice : notices) notice = path + " " + notice;
  return notices;
}

// Repeats by hand the names, ranges and defaults that take and the tables above hold, so a change
// there needs one here.
std::string_view help_text() {
  return "Settings (in $XDG_CONFIG_HOME/fallwerk/fallwerk.conf, else\n"
         "~/.config/fallwerk/fallwerk.conf, as name = value lines, # for comments;\n"
         "each may be given as --name=value, which counts over the file):\n"
         "  palette=NAME       the 16 colours: vga (the default), deuteranopia,\n"
         "                     protanopia, tritanopia or high-contrast\n"
         "  repeat-delay=MS    a held key repeats after 250, 500 (the default), 750 or\n"
         "                     1000 ms\n"
         "  repeat-rate=N      and then N times a second, 2 to 30 (10.9); in the window,\n"
         "                     the web page and a terminal that reports key releases\n"
         "                     (kitty's protocol): others repeat keys as they do\n"
         "  volume=PERCENT     the sound's volume, 0 to 100 (100); the setup's Sound\n"
         "                     switches it on and off\n"
         "  keys-left=KEYS, keys-right=, keys-turn=, keys-drop=, keys-pause=,\n"
         "  keys-level-up=     more keys for the game's actions, besides their own:\n"
         "                     letters, digits, signs, Left Right Up Down Home End\n"
         "                     PgUp PgDn Ins Del Space Enter Tab Backspace Esc F2-F10,\n"
         "                     separated by blanks or commas; only the game reads them\n";
}

}  // namespace fw::settings
