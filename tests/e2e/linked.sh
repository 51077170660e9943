#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The game as a player's desktop gets it: against the shared C library,
# which every other process has in memory already, with the little it uses
# of the C++ runtime inside it, so that the loader looks through no shared
# C++ library at each start, and without the runtime's demangler.
#
# Usage: linked.sh path/to/build/fallwerk
set -uo pipefail
game=$1
fail() {
  echo "FAIL: $*"
  exit 1
}
needed=$(readelf -d "$game" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p') || fail "readelf"
if grep -q 'libasan' <<<"$needed"; then
  echo "SKIP: the sanitizers' build links their runtimes"
  exit 77
fi
# A fully static build (-DFALLWERK_FULLY_STATIC=ON) needs nothing.
if [ -n "$needed" ]; then
  grep -qx 'libc.so.6' <<<"$needed" || fail "not linked against the shared C library: $needed"
  grep -E 'libstdc\+\+|libgcc_s' <<<"$needed" && fail "loads the shared C++ runtime: $needed"
fi
grep -q '__cxa_demangle' < <(nm "$game" 2>/dev/null) && fail "carries the C++ runtime's demangler"
echo "PASS"
