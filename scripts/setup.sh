#!/usr/bin/env bash
# Installs every Debian package the build, the program, the tests and the benchmarks need.
# Safe to run again: when everything is present it only checks and returns.
set -euo pipefail

packages=(
  build-essential cmake pkg-config git
  qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-webengine-dev qt6-webengine-dev-tools libqt6svg6
  qt6-image-formats-plugins
  libgmime-3.0-dev libglib2.0-dev libgsf-1-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  clang libclang-rt-14-dev
  pst-utils pff-tools libemail-outlook-message-perl libemail-address-perl python3-olefile python3-pypff
  xvfb xauth x11-utils imagemagick desktop-file-utils xdg-utils xdotool
  python3 dovecot-core shared-mime-info
  fonts-dejavu-core fonts-noto-color-emoji fonts-noto-cjk fonts-tlwg-loma-ttf
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "setup: these packages are missing and installing them needs root: ${missing[*]}" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
