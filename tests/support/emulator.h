// SPDX-License-Identifier: GPL-2.0-or-later
// The emulated PC with a scripted host, made current for one test.
#pragma once

#include <cstdint>
#include <string>

#include "platform/machine.h"
#include "support/script_host.h"

namespace fw::test {

class Emulator {
 public:
  // The window stack belongs to the program, not to the machine: each
  // emulator starts with it empty and leaves it so.
  Emulator();
  ~Emulator();

  ScriptHost host;
  pc::Machine machine;

  uint8_t ch(int x, int y) { return cell(x, y)[0]; }
  uint8_t attr(int x, int y) { return cell(x, y)[1]; }
  // len characters of row y from column x, as code page 437 bytes.
  std::string text(int x, int y, int len);
  // Row y, trailing blanks cut.
  std::string row(int y);
  // The whole visible screen as 25 lines (UTF-8).
  std::string screen() { return dump_screen(machine.page(0)); }
  // A copy of page 0.
  std::string page0() { return std::string(reinterpret_cast<const char*>(machine.page(0)), pc::kPageBytes); }

  // Runs the whole program until it ends; its exit code, or -1 (and a test
  // failure naming the screen) when the script ran out first.
  int run_program(const char* path = "C:\\FALLWERK\\FALLWERK.EXE");
  // Runs the program until it waits for a key that the script does not
  // have; false (and a test failure) when it ended instead.
  bool run_until_waiting(const char* path = "C:\\FALLWERK\\FALLWERK.EXE");

  // Runs body (a routine of the program) until it returns; false and a test
  // failure when the script ran out first.
  template <typename Body>
  bool call(Body body) {
    try {
      body();
      return true;
    } catch (const ScriptExhausted& e) {
      report(e.what());
      return false;
    }
  }
  // Runs body until it waits for a key that the script does not have; false
  // and a test failure when it returned first.
  template <typename Body>
  bool call_until_waiting(Body body) {
    try {
      body();
    } catch (const ScriptExhausted&) {
      return true;
    }
    report("the routine returned, but it was expected to wait for a key");
    return false;
  }

 private:
  uint8_t* cell(int x, int y) { return machine.page(0) + ((y - 1) * pc::kColumns + (x - 1)) * 2; }
  static void report(const std::string& what);
  pc::MachineScope scope;
};

}  // namespace fw::test
