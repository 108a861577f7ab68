#!/usr/bin/env bash
# Installs the Debian 12 packages this project builds and tests with, but only
# those that are missing, so a machine that already has them is left alone.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config
  qtbase5-dev libqt5svg5-dev qttools5-dev qttools5-dev-tools qttranslations5-l10n
  libboost-dev libboost-date-time-dev
  libpng-dev
  libacl1-dev acl
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  fonts-roboto-unhinted libgs-common
  fonts-wqy-microhei
  xvfb xauth
  dosfstools fusefat
  e2fsprogs btrfs-progs xfsprogs mount
  bindfs
  sudo
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing missing packages: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
