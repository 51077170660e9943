#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Installs the Debian packages named as arguments that are not installed yet,
# saying so, with how far it has got where there is a terminal to see it.
set -euo pipefail
missing=()
for pkg in "$@"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$pkg")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing Debian packages: ${missing[*]}" >&2
sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive

# apt's status lines (dlstatus:pkg:percent:text, pmstatus:...) as one line
# that counts up; dpkg's own chatter is dropped, its errors go to stderr.
progress() {
  local kind pkg percent rest shown=0
  while IFS=: read -r kind pkg percent rest; do
    case $kind in
      dlstatus) printf '\r  downloading %3.0f%% ' "$percent" >&2 ;;
      pmstatus) printf '\r  installing  %3.0f%% ' "$percent" >&2 ;;
      *) continue ;;
    esac
    shown=1
  done
  [ "$shown" = 0 ] || printf '\r  done              \n' >&2
}

"${sudo[@]}" apt-get update -qq
if [ -t 2 ]; then
  "${sudo[@]}" apt-get install -y -qq --no-install-recommends -o APT::Status-Fd=1 "${missing[@]}" | progress
else
  "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
