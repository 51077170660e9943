#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Puts the licence's SPDX line at the top of every source file that git
# tracks and that lacks one, in its language's comment: after a "#!" line or
# an HTML doctype, which must come first.  Running it again changes nothing,
# so it can follow a merge.  With --check it changes nothing and lists the
# files without the line, failing when there are any.
#
# Usage: tools/spdx.sh [--check] [FOLDER]   (FOLDER: the tree, this one by default)
set -euo pipefail
id="SPDX-License-Identifier: GPL-2.0-or-later"

# The comment that carries the line, by the file's name; nothing for a file
# that is no source of ours: data read byte by byte, JSON, the packaging's
# and the listing's own files (under FSFAP, debian/copyright), a man page
# that only points to another.
comment() {
  case "$1" in
    debian/* | dist/metainfo.xml.in | dist/fallwerk-window.6 | tests/fuzz/corpus/* | tools/hot-code.txt) ;;
    *.cpp | *.h | *.js) echo "// $id" ;;
    *.py | *.sh | *.bash | *.cmake | CMakeLists.txt | */CMakeLists.txt | data/*.txt | *.supp | *.desktop.in | .ci/*)
      echo "# $id" ;;
    *.html) echo "<!-- $id -->" ;;
    *.6 | *.6.in) echo ".\\\" $id" ;;
  esac
}

# Called on the script's last line: the script may add its line to itself,
# and bash reads a script as it runs it.
main() {
  local check=0 missing=0 file line first after new
  if [ "${1:-}" = "--check" ]; then
    check=1
    shift
  fi
  cd "${1:-$(dirname "$0")/..}"
  if ! git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    echo "spdx.sh: $(pwd) is no git work tree" >&2
    return 77  # what the tests take for a skip
  fi
  while IFS= read -r -d '' file; do
    line=$(comment "$file")
    [ -n "$line" ] && [ -f "$file" ] || continue
    head -n 3 "$file" | grep -q "SPDX-License-Identifier:" && continue
    if [ "$check" = 1 ]; then
      echo "$file has no SPDX line" >&2
      missing=1
      continue
    fi
    # After a first line that must stay first; written back into the file
    # itself, which keeps its mode.
    first=$(head -n 1 "$file")
    case "$first" in
      '#!'* | '<!doctype'* | '<!DOCTYPE'*) after=1 ;;
      *) after=0 ;;
    esac
    new=$(mktemp)
    { head -n "$after" "$file"; echo "$line"; tail -n "+$((after + 1))" "$file"; } >"$new"
    cat "$new" >"$file"
    rm -f "$new"
  done < <(git ls-files -z)
  return "$missing"
}

main "$@"; exit
