// SPDX-License-Identifier: GPL-2.0-or-later
// What the benchmarks that print a table of peers share: a command's first
// line, a quoted shell word, the versions of the programs, a figure with its
// decimals, the machine's load and each figure's median over the rounds.
#pragma once

#include <array>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "measure.h"

namespace bench {

// What a command prints on its first line; empty if it fails.
inline std::string first_line_of(const std::string& command) {
  const std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen((command + " 2>/dev/null").c_str(), "r"), &pclose);
  std::array<char, 256> line{};
  if (!pipe || !std::fgets(line.data(), static_cast<int>(line.size()), pipe.get())) return "";
  std::string text = line.data();
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

inline std::string shell_quoted(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// The commit the binary was built from (its folder in a git checkout), and
// an installed Debian package's version; "?" where unknown.
inline std::string fallwerk_version(const std::string& binary) {
  const std::string folder = binary.substr(0, binary.rfind('/'));
  const std::string commit = first_line_of("git -C " + shell_quoted(folder) + " describe --always --dirty");
  return commit.empty() ? "?" : "git " + commit;
}

inline std::string package_version(const std::string& package) {
  const std::string version = first_line_of("dpkg-query -W -f='${Version}' " + package);
  return version.empty() ? "?" : version;
}

inline std::string format(const std::optional<double>& value, int decimals) {
  if (!value) return "–";
  std::array<char, 32> text{};
  std::snprintf(text.data(), text.size(), "%.*f", decimals, *value);
  return text.data();
}

// Other work on the machine skews every figure: the load averages over the
// last 1 and 5 minutes.
inline std::string load() {
  std::ifstream loadavg("/proc/loadavg");
  std::string one_minute, five_minutes;
  if (!(loadavg >> one_minute >> five_minutes)) return "unknown";
  return one_minute + " (1 min), " + five_minutes + " (5 min)";
}

// Each figure's median over the rounds that have it.
template <size_t N>
std::array<std::optional<double>, N> medians(
    const std::vector<std::array<std::optional<double>, N>>& rounds) {
  std::array<std::optional<double>, N> result;
  for (size_t figure = 0; figure < N; ++figure) {
    std::vector<double> values;
    for (const auto& round : rounds) {
      if (round[figure]) values.push_back(*round[figure]);
    }
    if (!values.empty()) result[figure] = median(values);
  }
  return result;
}

}  // namespace bench
