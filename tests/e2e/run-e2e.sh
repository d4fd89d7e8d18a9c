#!/usr/bin/env bash
# The window's end-to-end test: starts the built program on a private display and drives it
# through the accessibility bus.
#   tests/e2e/run-e2e.sh VANTARO_BINARY [unittest arguments, e.g. -k stop]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# In the sanitizer build: Qt's X11 plugin hands strndup strings from libxcb that end at their length,
# not at a NUL, and strict_string_checks takes that for a read past the end although strndup stops at
# its bound. Every other check stays as the caller set it.
if [ -n "${ASAN_OPTIONS:-}" ]; then
  export ASAN_OPTIONS="$ASAN_OPTIONS:strict_string_checks=0"
fi
# -B: no byte-code files in the source tree.
exec "$here/desktop-session.sh" /usr/bin/python3 -B "$here/test_window.py" "$@"
