// SPDX-License-Identifier: GPL-2.0-or-later
// Help windows: one for each place where the program waits for the user.
#pragma once

namespace fw {

constexpr int kHelpContexts = 31;

// Shows the help window of context posi (1..31; 0 is the general help) and
// returns when the user has closed it, with the screen as it was.
void help(int posi);
void help_on_help();

}  // namespace fw
