// SPDX-License-Identifier: GPL-2.0-or-later
// What the terminal in front of us can show, worked out from the environment
// and the compiled terminfo database (read directly: no terminal library).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/terminal/key_decoder.h"
#include "frontend/terminal/renderer.h"
#include "frontend/terminal/terminal_port.h"

namespace fw::term {

// An environment variable's value, or nullptr when it is unset.
using EnvLookup = std::function<const char*(const char*)>;

EnvLookup process_environment();

// Where compiled terminfo entries may live, most specific first:
// $TERMINFO, ~/.terminfo, $TERMINFO_DIRS, then the system directories.
std::vector<std::string> terminfo_dirs(const EnvLookup& env);

// What FALLWERK reads of a compiled entry: max_colors (number 13), -1
// when the entry leaves it out, and whether it has repeat_char (string 121).
struct TerminfoFacts {
  int max_colors = -1;
  bool repeat = false;
  bool operator==(const TerminfoFacts&) const = default;
};

// nullopt when the bytes are no valid entry.
std::optional<TerminfoFacts> read_terminfo(std::string_view entry);

// Finds the entry for term in dirs (both the "x/xterm" and the "78/xterm"
// layouts) and reads it; nullopt when there is no entry.
std::optional<TerminfoFacts> find_terminfo(std::string_view term, const std::vector<std::string>& dirs);

// What the environment and terminfo say of the terminal.
struct DisplayCaps {
  bool color_display = true;  // false: the PC has the monochrome adapter
  ColorMode color_mode = ColorMode::ansi16;
  bool bright_backgrounds = false;  // 16 colours: terminfo promises 16 backgrounds
  bool linux_console = false;       // TERM names the Linux console
  bool repeat = false;              // REP (CSI n b), as terminfo says
  bool operator==(const DisplayCaps&) const = default;
};

DisplayCaps detect_display(const EnvLookup& env);

// Questions that let the terminal show it can do more than the environment
// says: its name and version (XTVERSION: its colours, REP) and, short of
// 24-bit colour, whether it keeps a 24-bit and a 256-colour SGR (DECRQSS);
// where the palette may be set, its 16 colours as they are (OSC 4), to give
// them back at the exit.  The Linux console gets no DCS or OSC, which it
// would print.
std::string colour_questions(const DisplayCaps& caps);

// How the picture is drawn, settled from the environment and the answers.
struct ColourSetup {
  ColorMode color_mode = ColorMode::ansi16;
  bool bright_backgrounds = false;
  PaletteControl palette = PaletteControl::none;
  std::string own_colours;  // for ScreenModes
  bool operator==(const ColourSetup&) const = default;
};

ColourSetup settle_colours(const DisplayCaps& caps, const TerminalReports& answers);

// Whether a terminal that answered XTVERSION with version repeats
// characters with REP.
bool names_repeating_terminal(std::string_view version);

// Whether the terminal is at the far end of an ssh link (SSH_CONNECTION or
// SSH_TTY set), where the bytes of one key may come far apart.
bool remote_link(const EnvLookup& env);

// True when the locale the environment names for characters (LC_ALL, else
// LC_CTYPE, else LANG) encodes UTF-8.  Read from the names alone: the C
// library's locale data would cost more memory than the whole game.
bool locale_is_utf8(const EnvLookup& env);

}  // namespace fw::term
