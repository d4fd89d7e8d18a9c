#!/usr/bin/env bash
# Writes a picture of the Vantaro window with FILEs in its list, taken on a private display.
#   scripts/screenshot.sh [--play | --convert] OUT.png [FILE...]
# --play selects the first file and plays it in the preview before the picture is taken; --convert
# converts the files two at a time and takes it while two rows convert, and OUT-reason.png with a
# failed row's reason showing.
# Uses build/app/vantaro (built first when missing) or the program named by VANTARO_BIN.
set -euo pipefail
if [ $# -lt 1 ] || { { [ "$1" = --play ] || [ "$1" = --convert ]; } && [ $# -lt 2 ]; }; then
  echo "usage: scripts/screenshot.sh [--play | --convert] OUT.png [FILE...]" >&2
  exit 2
fi
root=$(cd "$(dirname "$0")/.." && pwd)
bin=${VANTARO_BIN:-$root/build/app/vantaro}
if [ -z "${VANTARO_BIN:-}" ] && [ ! -x "$bin" ]; then
  "$root/scripts/build.sh" build
fi
exec "$root/tests/e2e/desktop-session.sh" /usr/bin/python3 -B "$root/tests/e2e/screenshot.py" "$bin" "$@"
