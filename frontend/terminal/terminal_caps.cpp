// SPDX-License-Identifier: GPL-2.0-or-later
#include "frontend/terminal/terminal_caps.h"

#include <fcntl.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "frontend/common/unique_fd.h"
#include "frontend/terminal/palette.h"

namespace fw::term {
namespace {

constexpr int kLegacyMagic = 0432;    // numbers stored as 16 bits
constexpr int kExtendedMagic = 01036;  // numbers stored as 32 bits
constexpr int kHeaderBytes = 12;
constexpr int kMaxColorsIndex = 13;
constexpr int kRepeatCharIndex = 121;
constexpr size_t kMaxEntryBytes = 64 * 1024;

int le16(std::string_view b, size_t at) {
  const auto lo = static_cast<uint8_t>(b[at]);
  const auto hi = static_cast<uint8_t>(b[at + 1]);
  return static_cast<int16_t>(static_cast<uint16_t>(lo | (hi << 8)));
}

int32_t le32(std::string_view b, size_t at) {
  uint32_t v = 0;
  for (size_t i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<uint8_t>(b[at + i])) << (8 * i);
  return static_cast<int32_t>(v);
}

std::optional<std::string> read_small_file(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return std::nullopt;
  std::string data;
  std::array<char, 4096> buf;
  for (;;) {
    const ssize_t n = ::read(fd.get(), buf.data(), buf.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (n == 0) return data;
    data.append(buf.data(), static_cast<size_t>(n));
    if (data.size() > kMaxEntryBytes) return std::nullopt;
  }
}

bool contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }

}  // namespace

EnvLookup process_environment() {
  return [](const char* name) -> const char* { return std::getenv(name); };
}

std::vector<std::string> terminfo_dirs(const EnvLookup& env) {
  std::vector<std::string> dirs;
  const auto set = [&](const char* name) -> std::string_view {
    const char* v = env(name);
    return v ? std::string_view(v) : std::string_view();
  };
  if (const auto t = set("TERMINFO"); !t.empty()) dirs.emplace_back(t);
  if (const auto home = set("HOME"); !home.empty()) dirs.push_back(std::string(home) + "/.terminfo");
  std::string_view list = set("TERMINFO_DIRS");
  while (!list.empty()) {
    const size_t colon = list.find(':');
    const std::string_view dir = list.substr(0, colon);
    if (!dir.empty()) dirs.emplace_back(dir);  // an empty part means the system directories, searched anyway
    if (colon == std::string_view::npos) break;
    list.remove_prefix(colon + 1);
  }
  for (const char* d : {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"}) dirs.emplace_back(d);
  return dirs;
}

std::optional<TerminfoFacts> read_terminfo(std::string_view entry) {
  if (entry.size() < kHeaderBytes) return std::nullopt;
  const int magic = le16(entry, 0);
  size_t number_bytes = 0;
  if (magic == kLegacyMagic) {
    number_bytes = 2;
  } else if (magic == kExtendedMagic) {
    number_bytes = 4;
  } else {
    return std::nullopt;
  }
  const int names_bytes = le16(entry, 2);
  const int booleans = le16(entry, 4);
  const int numbers = le16(entry, 6);
  const int strings = le16(entry, 8);
  if (names_bytes < 0 || booleans < 0 || numbers < 0 || strings < 0) return std::nullopt;
  size_t at = kHeaderBytes + static_cast<size_t>(names_bytes) + static_cast<size_t>(booleans);
  if (at % 2 != 0) ++at;  // the numbers start on an even offset
  if (at + static_cast<size_t>(numbers) * number_bytes > entry.size()) return std::nullopt;
  TerminfoFacts facts;
  if (numbers > kMaxColorsIndex) {
    const size_t n_at = at + kMaxColorsIndex * number_bytes;
    const int32_t value = number_bytes == 2 ? le16(entry, n_at) : le32(entry, n_at);
    facts.max_colors = value < 0 ? -1 : static_cast<int>(value);
  }
  // String offsets follow the numbers; a negative one means absent.
  const size_t s_at = at + static_cast<size_t>(numbers) * number_bytes + kRepeatCharIndex * 2;
  facts.repeat = strings > kRepeatCharIndex && s_at + 2 <= entry.size() && le16(entry, s_at) >= 0;
  return facts;
}

std::optional<TerminfoFacts> find_terminfo(std::string_view term, const std::vector<std::string>& dirs) {
  // A name that could leave the database directory is no terminal name.
  if (term.empty() || contains(term, "/") || term == "." || term == "..") return std::nullopt;
  static constexpr char kHex[] = "0123456789abcdef";
  const auto first = static_cast<uint8_t>(term[0]);
  const std::string letter_dir(1, term[0]);
  const std::string hex_dir{kHex[first >> 4], kHex[first & 15]};
  for (const std::string& dir : dirs) {
    for (const std::string& sub : {letter_dir, hex_dir}) {
      const auto bytes = read_small_file(dir + "/" + sub + "/" + std::string(term));
      if (!bytes) continue;
      if (auto facts = read_terminfo(*bytes)) return facts;
    }
  }
  return std::nullopt;
}

DisplayCaps detect_display(const EnvLookup& env) {
  const char* term_value = env("TERM");
  const std::string_view term = term_value ? term_value : "";
  if (term.empty() || term == "dumb") return {false, ColorMode::ansi16};
  const std::optional<TerminfoFacts> facts = find_terminfo(term, terminfo_dirs(env));
  // An entry without max_colors is a terminal without colours.
  const int max_colors = facts ? facts->max_colors : 256;
  if (max_colors < 8) return {false, ColorMode::ansi16};

  DisplayCaps caps;
  // Most terminals call themselves xterm, and not all of them have REP as
  // xterm's entry does: for those it takes xterm's own answer.
  caps.repeat = facts && facts->repeat && !term.starts_with("xterm");
  caps.linux_console = term == "linux" || term.starts_with("linux-");
  // The Linux console takes SGR 100-107 for the dark backgrounds.
  caps.bright_backgrounds = facts && max_colors >= 16 && !caps.linux_console;
  const char* colorterm_value = env("COLORTERM");
  const std::string_view colorterm = colorterm_value ? colorterm_value : "";
  if (colorterm == "truecolor" || colorterm == "24bit") {
    caps.color_mode = ColorMode::truecolor;
  } else if (contains(term, "256color") || (facts && max_colors >= 256)) {
    caps.color_mode = ColorMode::palette256;
  }
  return caps;
}

namespace {

// Set, asked back, reset.  The colours are unlikely to be what a terminal
// happens to hold already.
constexpr std::string_view kDirectQuestion = "\x1b[38;2;1;2;3m\x1bP$qm\x1b\\";
constexpr std::string_view kIndexedQuestion = "\x1b[38;5;201m\x1bP$qm\x1b\\";
constexpr std::string_view kVersionQuestion = "\x1b[>0q";

// The forms an SGR state (as DECRQSS gives it) may hold those colours in:
// colons as xterm answers, with or without the colour space, or semicolons.
constexpr std::array<std::string_view, 4> kDirectForms = {"38:2::1:2:3", "38:2:0:1:2:3", "38:2:1:2:3",
                                                          "38;2;1;2;3"};
constexpr std::array<std::string_view, 2> kIndexedForms = {"38:5:201", "38;5;201"};

bool holds_any(std::string_view state, std::span<const std::string_view> forms) {
  return std::any_of(forms.begin(), forms.end(), [state](std::string_view f) { return contains(state, f); });
}

// Terminals that name themselves in XTVERSION and all draw 24-bit colour.
constexpr std::array<std::string_view, 3> kDirectColourTerminals = {"kitty(", "foot(", "WezTerm "};

}  // namespace

std::string colour_questions(const DisplayCaps& caps) {
  if (!caps.color_display) return {};
  std::string q(kVersionQuestion);
  if (caps.linux_console || caps.color_mode == ColorMode::truecolor) return q;
  q += kDirectQuestion;
  q += kIndexedQuestion;
  q += "\x1b[0m";
  if (caps.color_mode == ColorMode::ansi16) {
    // BEL, not ST: urxvt answers an ST-ended question with a bare ESC.
    for (int i = 0; i < 16; ++i) q += "\x1b]4;" + std::to_string(i) + ";?\x07";
  }
  return q;
}

ColourSetup settle_colours(const DisplayCaps& caps, const TerminalReports& answers) {
  ColourSetup setup{caps.color_mode, caps.bright_backgrounds, PaletteControl::none};
  const auto at_least = [&setup](ColorMode mode) {
    if (static_cast<int>(mode) > static_cast<int>(setup.color_mode)) setup.color_mode = mode;
  };
  for (const std::string& state : answers.sgr_states) {
    if (holds_any(state, kDirectForms)) at_least(ColorMode::truecolor);
    if (holds_any(state, kIndexedForms)) at_least(ColorMode::palette256);
  }
  const std::string_view version = answers.version;
  for (const std::string_view name : kDirectColourTerminals) {
    if (version.starts_with(name)) at_least(ColorMode::truecolor);
  }
  // tmux keeps 256 colours whatever TERM it was given, and draws them on
  // the terminal it runs in as well as that one can.
  if (version.starts_with("tmux ")) at_least(ColorMode::palette256);

  if (setup.color_mode == ColorMode::ansi16) {
    if (!caps.linux_console) {
      setup.palette = PaletteControl::osc4;
      setup.own_colours = own_colours_from(answers.colours);
    } else if (answers.primary_da_class == 6) {
      // Only the console itself reads ESC ] P: any other terminal would take
      // it for an OSC string that swallows the picture.
      setup.palette = PaletteControl::linux_console;
    }
  } else {
    setup.bright_backgrounds = true;
  }
  return setup;
}

bool names_repeating_terminal(std::string_view version) {
  // Not tmux: it repeats ASCII characters only, and drops REP after any other.
  static constexpr std::array<std::string_view, 4> kRepeating = {"XTerm(", "kitty(", "foot(", "WezTerm "};
  return std::any_of(kRepeating.begin(), kRepeating.end(),
                     [version](std::string_view name) { return version.starts_with(name); });
}

bool remote_link(const EnvLookup& env) {
  for (const char* name : {"SSH_CONNECTION", "SSH_TTY"}) {
    const char* value = env(name);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

bool locale_is_utf8(const EnvLookup& env) {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = env(name);
    if (value == nullptr || *value == '\0') continue;
    // language_territory.codeset@modifier; the codeset's case and dash vary.
    std::string_view v(value);
    const size_t dot = v.find('.');
    if (dot == std::string_view::npos) return false;
    v = v.substr(dot + 1, v.find('@', dot) - dot - 1);
    std::string codeset;
    for (const char c : v) {
      if (c != '-' && c != '_') codeset += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return codeset == "utf8";
  }
  return false;
}

}  // namespace fw::term
