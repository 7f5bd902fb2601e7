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
  xvfb xdotool xclip pulseaudio
)

missing=()
for p in "${packages[@]}"; do
  # The status is taken whole: a pipe into grep -q could break under
  # pipefail and count an installed package as missing.
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
