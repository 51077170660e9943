// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/emulator.h"

#include <gtest/gtest.h>

#include "shell/fallwerk.h"
#include "ui/scree.h"

namespace fw::test {

// Runs the shell's entry point inside the test process and turns the way it stops into a result:
// ProgramExit carries an exit code, ScriptExhausted means the scripted input ran out. The window
// stack is reset before and after each instance, so windows left by one test don't reach the next.
Emulator::Emulator() : machine(host), scope(machine) { reset_window_stack(); }

Emulator::~Emulator() { reset_window_stack(); }

std::string Emulator::text(int x, int y, int len) {
  std::string out;
  for (int i = 0; i < len; ++i) out += static_cast<char>(ch(x + i, y));
  return out;
}

std::string Emulator::row(int y) {
  // Columns count from 1, and a blank row comes back as an empty string.
  std::string out = text(1, y, pc::kColumns);
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

void Emulator::report(const std::string& what) { ADD_FAILURE() << what; }

int Emulator::run_program(const char* path) {
  char* argv[] = {const_cast<char*>(path), nullptr};
  try {
    fallwerk_main(1, argv);
  } catch (const pc::ProgramExit& e) {
    return e.code;
  } catch (const ScriptExhausted& e) {
    report(e.what());
  }
  // Reached when the script ran out, already reported as a failure, or when fallwerk_main returned
  // normally.
  return -1;
}

bool Emulator::run_until_waiting(const char* path) {
  char* argv[] = {const_cast<char*>(path), nullptr};
  try {
    fallwerk_main(1, argv);
  } catch (const pc::ProgramExit& e) {
    report("the program ended (exit code " + std::to_string(e.code) + ") instead of waiting for a key:\n" +
           screen());
    return false;
  } catch (const ScriptExhausted&) {
    // Running out of input is the success case here, unlike in run_program.
    return true;
  }
  return false;
}

}  // namespace fw::test
