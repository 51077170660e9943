// SPDX-License-Identifier: GPL-2.0-or-later
// The name of the account the program runs for: what a score whose name
// entry was closed unanswered is entered under.
#pragma once

#include <string>

namespace fw::cli {

// The login name of the effective user, else $LOGNAME or $USER; "" when
// none is known.
std::string account_name();

}  // namespace fw::cli
