// What the terminal in front of us can show, worked out from the environment
// and the compiled terminfo database (read directly: no terminal library).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/terminal/renderer.h"

namespace fw::term {

// An environment variable's value, or nullptr when it is unset.
using EnvLookup = std::function<const char*(const char*)>;

EnvLookup process_environment();

// Where compiled terminfo entries may live, most specific first:
// $TERMINFO, ~/.terminfo, $TERMINFO_DIRS, then the system directories.
std::vector<std::string> terminfo_dirs(const EnvLookup& env);

// max_colors (number 13) of a compiled entry, -1 when the entry leaves it
// out; nullopt when the bytes are no valid entry.
std::optional<int> terminfo_max_colors(std::string_view entry);

// Finds the entry for term in dirs (both the "x/xterm" and the "78/xterm"
// layouts) and reads its max_colors; nullopt when there is no entry.
std::optional<int> find_terminfo_max_colors(std::string_view term,
                                            const std::vector<std::string>& dirs);

struct DisplayCaps {
  bool color_display = true;  // false: the PC has the monochrome adapter
  ColorMode color_mode = ColorMode::ansi16;
  bool operator==(const DisplayCaps&) const = default;
};

DisplayCaps detect_display(const EnvLookup& env);

// True when the locale (after setlocale(LC_CTYPE, "")) encodes UTF-8.
bool locale_is_utf8();

}  // namespace fw::term
