#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# tools/spdx.sh on a small tree of its own, with a copy of itself still
# without the line: each kind of file gets the line in its comment, after a
# line that must stay first (the copy too, while it runs); a file that is no
# source of ours is left alone; a second run changes nothing; --check names a
# file without the line and fails, and passes once none lacks it.
set -euo pipefail
tool="$(cd "$(dirname "$0")/../.." && pwd)/tools/spdx.sh"
work=$(mktemp -d)
trap 'rm -rf "$work" "$work.err"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
id="SPDX-License-Identifier: GPL-2.0-or-later"

# file | its first line before | its first lines after ("\n" between lines)
cases=(
  "game/a.cpp|#include <x>|// $id\n#include <x>"
  "game/a.h|// A header.|// $id\n// A header."
  "web/page.js|var x;|// $id\nvar x;"
  "run.sh|#!/usr/bin/env bash|#!/usr/bin/env bash\n# $id"
  "tool.py|#!/usr/bin/env python3|#!/usr/bin/env python3\n# $id"
  "lib.bash|set -u|# $id\nset -u"
  "CMakeLists.txt|project(x)|# $id\nproject(x)"
  "sub/CMakeLists.txt|add_library(y)|# $id\nadd_library(y)"
  "x.cmake|set(A 1)|# $id\nset(A 1)"
  "data/setup.txt|# The setup.|# $id\n# The setup."
  "shell.html|<!doctype html>|<!doctype html>\n<!-- $id -->"
  "dist/x.6.in|.TH X 6|.\\\\\" $id\n.TH X 6"
  "dist/x.desktop.in|[Desktop Entry]|# $id\n[Desktop Entry]"
  "debian/rules|#!/usr/bin/make -f|#!/usr/bin/make -f"
  "dist/metainfo.xml.in|<?xml version=\"1.0\"?>|<?xml version=\"1.0\"?>"
  "README.md|# Title|# Title"
  "web/x.webmanifest|{}|{}"
  "done.cpp|// $id|// $id"
)
cd "$work"
git init -q .
for c in "${cases[@]}"; do
  IFS='|' read -r file first _ <<<"$c"
  mkdir -p "$(dirname "$file")"
  printf '%s\nsecond line\n' "$first" >"$file"
done
chmod +x run.sh
mkdir tools
grep -v "^# $id" "$tool" >tools/spdx.sh
chmod +x tools/spdx.sh
tool="$work/tools/spdx.sh"
git add -A
"$tool" --check "$work" 2>"$work.err" && fail "--check passed a tree without the lines"
grep -q "^game/a.cpp has no SPDX line" "$work.err" || fail "--check did not name game/a.cpp: $(cat "$work.err")"
grep -q "README.md\|debian/rules\|done.cpp" "$work.err" && fail "--check named a file it must not: $(cat "$work.err")"

"$tool" "$work" || fail "the tool failed, the copy of itself in the tree"
[ "$(sed -n 2p tools/spdx.sh)" = "# $id" ] || fail "the tool's copy: $(head -n 3 tools/spdx.sh)"
for c in "${cases[@]}"; do
  IFS='|' read -r file _ after <<<"$c"
  want=$(printf "${after//%/%%}\nsecond line")
  [ "$(cat "$file")" = "$want" ] || fail "$file: got
$(cat "$file")
wanted
$want"
done
[ -x run.sh ] || fail "the script lost its mode"
before=$(find . -path ./.git -prune -o -type f -print0 | sort -z | xargs -0 md5sum)
"$tool" "$work"
[ "$(find . -path ./.git -prune -o -type f -print0 | sort -z | xargs -0 md5sum)" = "$before" ] ||
  fail "a second run changed files"
"$tool" --check "$work" || fail "--check fails after the tool ran"
echo "ok"
