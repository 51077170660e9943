#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Removes what `cmake --install` put in place, by the list it left in the
# build folder, and FALLWERK's own folders that are then empty.  The
# players' game folders stay.  DESTDIR is honoured as the install did.
#   scripts/uninstall.sh [BUILD_DIR | MANIFEST]     (default: build/)
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
manifest="${1:-$top/build}"
[ -d "$manifest" ] && manifest="$manifest/install_manifest.txt"
if [ ! -f "$manifest" ]; then
  echo "uninstall.sh: no $manifest: nothing was installed from there" >&2
  exit 1
fi
while IFS= read -r file || [ -n "$file" ]; do  # the list ends without a newline
  [ -n "$file" ] || continue
  file="${DESTDIR:-}$file"
  if [ -e "$file" ] || [ -L "$file" ]; then
    rm -f -- "$file"
    echo "-- Removed: $file"
  fi
  dir=$(dirname -- "$file")
  if [ "$(basename -- "$dir")" = fallwerk ] && [ -d "$dir" ]; then
    rmdir --ignore-fail-on-non-empty -- "$dir"
  fi
done <"$manifest"
