// SPDX-License-Identifier: GPL-2.0-or-later
#include "frontend/common/account.h"

#include <pwd.h>
#include <unistd.h>

#include <array>
#include <cstdlib>

namespace fw::cli {

// Asks the password database for the effective user's login name and falls back on the
// environment, an empty name counting as none in either place.
std::string account_name() {
  passwd entry{};
  passwd* found = nullptr;
  std::array<char, 4096> buffer{};
  // A result of 0 with found null means no entry.
  if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_name != nullptr && found->pw_name[0] != '\0')
    return found->pw_name;
  for (const char* variable : {"LOGNAME", "USER"}) {
    if (const char* value = std::getenv(variable); value != nullptr && value[0] != '\0') return value;
  }
  return {};
}

}  // namespace fw::cli
