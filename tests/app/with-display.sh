#!/bin/sh
# Runs a test that needs a real X display with OpenGL: the desktop's own when there is one,
# otherwise a private Xvfb server (Mesa draws OpenGL there in software).
#   tests/app/with-display.sh COMMAND [ARGUMENT...]
# In the sanitizer build: Qt's X11 plugin hands strndup strings from libxcb that end at their length,
# not at a NUL, and strict_string_checks takes that for a read past the end although strndup stops at
# its bound. Every other check stays as the caller set it.
# The leak check runs before the display closes (see tests/lsan.supp).
if [ -n "${ASAN_OPTIONS:-}" ]; then
  export ASAN_OPTIONS="$ASAN_OPTIONS:strict_string_checks=0"
  export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$(cd "$(dirname "$0")/.." && pwd)/lsan.supp"
fi
if [ -n "${DISPLAY:-}" ]; then
  exec "$@"
fi
exec xvfb-run -a -s "-screen 0 1280x1024x24" "$@"
