#!/usr/bin/env bash
# Installs the Debian 12 packages Murmora builds and runs with.
# Quiet and quick when everything is already there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libiksemel-dev libssl-dev libsqlite3-dev sqlite3 openssl libcurl4-openssl-dev
  qt6-base-dev qt6-multimedia-dev libqt6svg6 qt6-translations-l10n fonts-wqy-zenhei fonts-arphic-uming
  libgtest-dev libgmock-dev libbenchmark-dev
  xdg-utils
  libx11-dev libxss-dev
  xvfb xdotool x11-utils xclip pulseaudio iproute2
)

# One query for all of them: a query per package takes seconds on a busy
# machine. dpkg-query exits non-zero when it knows a name not at all (and
# prints nothing for it), so its status is not looked at: a package counts
# as there only when a line says it is installed (one line per
# architecture; any one will do).
listing=$(dpkg-query -W -f='${Package} ${db:Status-Status}\n' "${packages[@]}" 2>/dev/null || true)
declare -A installed=()
while read -r name state; do
  if [ "$state" = installed ]; then installed[$name]=1; fi
done <<<"$listing"
missing=()
for p in "${packages[@]}"; do
  if [ -z "${installed[$p]:-}" ]; then missing+=("$p"); fi
done
if [ ${#missing[@]} -eq 0 ]; then exit 0; fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
