// SPDX-License-Identifier: GPL-2.0-or-later
// The texts of the help windows (UTF-8; turn them into code page 437 to show).
#pragma once

namespace fw {

// Index: help context 1..31.  Contexts 17, 18, 21 and 22 are built from the
// pieces below and have no entry of their own (nullptr).
extern const char* const kHelpText[32];
extern const char* const kHelpPickText;  // "%s": the verb of the file command
extern const char* const kHelpKeyText;   // follows contexts 8, 17 and 18
extern const char* const kHelpDiskText;  // "%s": the verb of the file command

}  // namespace fw
