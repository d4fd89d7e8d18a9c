#!/usr/bin/env bash
# Installs the Debian packages that Vantaro's build, the program and its tests need.
# Idempotent: when every package is already present it only checks and returns.
set -euo pipefail

PACKAGES=(
  # language and build
  g++ cmake ninja-build pkg-config
  # codec libraries
  libavcodec-dev libavformat-dev libavutil-dev libswscale-dev libswresample-dev
  # AMR-NB encoding
  libopencore-amrnb-dev
  # window toolkit
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev
  # preview player (jack keeps apt from removing the jack library mpv pulls in)
  libmpv-dev libjack-jackd2-dev
  # tests
  libgtest-dev libgmock-dev xvfb xauth fonts-dejavu-core
  # test fixtures
  ffmpeg
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
