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
  # the run record: SHA-256 from OpenSSL's libcrypto, JSON from nlohmann-json
  libssl-dev nlohmann-json3-dev
  # window toolkit
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev
  # preview player (jack keeps apt from removing the jack library mpv pulls in)
  libmpv-dev libjack-jackd2-dev
  # tests
  libgtest-dev libgmock-dev xvfb xauth fonts-dejavu-core
  # test fixtures, and the locales the tests switch to (see LOCALES below)
  ffmpeg locales
  # a second reader of the outputs, as a user's player sees them (the device profiles' tests)
  mediainfo
  # a third reader: GStreamer's gst-discoverer and the decoders its players use (today's formats)
  gstreamer1.0-plugins-base-apps gstreamer1.0-libav gstreamer1.0-plugins-good gstreamer1.0-plugins-bad
  # the fuzz targets: clang with libFuzzer
  clang-14 libclang-rt-14-dev
  # the layout check (tests/layers/check-format.sh)
  clang-format-14
  # the window's end-to-end test and scripts/screenshot.sh: a D-Bus session with the accessibility
  # bus, Debian's Python bindings for it and for X, screenshots, and xdg-open for the links the
  # window opens; Mesa draws the preview's OpenGL under Xvfb
  dbus at-spi2-core python3-pyatspi python3-xlib imagemagick xdg-utils libgl1-mesa-dri
  # the Debian package: CPack's dependency list (dpkg-shlibdeps, file); its test's checks of the
  # package, the manual pages, the AppStream data and the desktop entry
  dpkg-dev file lintian man-db appstream desktop-file-utils
  # the archive-across-machines recipes and their tests: GNU parallel over a private sshd, and a
  # one-node Slurm cluster (its daemons and munge, which signs its messages)
  openssh-server openssh-client rsync parallel slurm-wlm slurm-client munge
)

# Services whose packages start them on installation; the tests start private ones of their own.
DAEMONS=(openssh-server slurm-wlm munge)

# One query for all packages: the check is what runs every time.
installed=" $(dpkg-query -W -f='${Package}:${db:Status-Abbrev}\n' "${PACKAGES[@]}" 2>/dev/null |
  sed -n 's/:ii *$//p' | tr '\n' ' ' || true) "
missing=()
for p in "${PACKAGES[@]}"; do
  [[ "$installed" == *" $p "* ]] || missing+=("$p")
done

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  # Installing a daemon must not leave it running (an sshd on port 22, a Slurm controller): a
  # policy that refuses every service start, only while apt runs and only where none is set.
  policy=/usr/sbin/policy-rc.d
  own_policy=0 daemon=0
  for d in "${DAEMONS[@]}"; do [[ " ${missing[*]} " != *" $d "* ]] || daemon=1; done
  if [ "$daemon" = 1 ] && [ ! -e "$policy" ]; then
    printf '#!/bin/sh\nexit 101\n' | $SUDO tee "$policy" >/dev/null
    $SUDO chmod 755 "$policy"
    own_policy=1
  fi
  $SUDO apt-get update -qq
  status=0
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" || status=$?
  if [ "$own_policy" = 1 ]; then $SUDO rm -f "$policy"; fi
  [ "$status" = 0 ] || exit "$status"
fi

# The tests read numbers under locales with a decimal comma (de_DE, fr_FR) and a point (en_GB); a
# locale that is not generated would leave them in the C locale without a word.
LOCALES=(de_DE.UTF-8 fr_FR.UTF-8 en_GB.UTF-8)
have=" $(locale -a 2>/dev/null | tr '\n' ' ') "
generate=()
for l in "${LOCALES[@]}"; do
  [[ "$have" == *" ${l%.UTF-8}.utf8 "* ]] || generate+=("$l")
done
if [ ${#generate[@]} -gt 0 ]; then
  echo "Generating locales: ${generate[*]}"
  for l in "${generate[@]}"; do
    $SUDO sed -i "s/^# *\($l UTF-8\)\$/\1/" /etc/locale.gen
  done
  $SUDO locale-gen >/dev/null
fi
