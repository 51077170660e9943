// SPDX-License-Identifier: GPL-2.0-or-later
// What an exception nobody catches ends with: the C++ runtime's own handler
// names the exception's type, and for that carries a demangler of some 37 KB
// into the game, which catches every exception it throws.
#include <unistd.h>

#include <cstdlib>

namespace __gnu_cxx {

void __verbose_terminate_handler() {
  static constexpr char kMessage[] = "fallwerk: terminate called\n";
  [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
  std::abort();
}

}  // namespace __gnu_cxx
