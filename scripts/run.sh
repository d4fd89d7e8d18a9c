#!/usr/bin/env bash
# Sets up, builds and starts Vantaro's window. Arguments go to the program (files to add).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh build
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: Vantaro's window needs a graphical desktop. Use build/cli/vantaro-cli for" \
       "conversions without one (vantaro-cli --help)." >&2
  exit 1
fi
exec build/app/vantaro "$@"
