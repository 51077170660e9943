// SPDX-License-Identifier: GPL-2.0-or-later
// A broken promise ends the fuzzing run at once, with what was broken, so
// libFuzzer keeps the input that broke it.  Unlike assert() it holds in
// every build type.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace fw::fuzz {

// Puts back what a target changed for the run that libFuzzer goes on with
// (the folder it writes the breaking input into); nullptr for nothing.
inline void (*g_before_abort)() = nullptr;

inline void require(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "broken: %s\n", what);
  if (g_before_abort != nullptr) g_before_abort();
  std::abort();
}

}  // namespace fw::fuzz
