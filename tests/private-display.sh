#!/usr/bin/env bash
# Runs a command on a private X display: an Xvfb server of its own (1280x1024, 24 bits; Mesa draws
# OpenGL there in software), stopped when the command ends. Returns the command's exit status.
#   tests/private-display.sh COMMAND [ARGUMENT...]
#
# The X server picks its own free display number (-displayfd) rather than xvfb-run -a guessing one
# from lock files: two runs starting together, or one starting while another's server is still
# going away, would otherwise share a display and lose it when the other run ends.
set -uo pipefail

session=$(mktemp -d)
xvfb=""
cleanup() {
  if [ -n "$xvfb" ]; then
    kill "$xvfb" 2>/dev/null
    wait "$xvfb" 2>/dev/null
  fi
  rm -rf "$session"
}
trap cleanup EXIT

# -noreset: by default the server resets whenever its last client leaves (at-spi-bus-launcher,
# a test's own X connection), and a program connecting during the reset is dropped before its
# setup is answered ("could not connect to display"); the reset also clears the root window's
# accessibility-bus address.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$session/display" 2>"$session/xvfb.log" &
xvfb=$!
# The number is written once the server accepts connections.
for _ in $(seq 100); do
  grep -q '^[0-9][0-9]*$' "$session/display" 2>/dev/null && break
  if ! kill -0 "$xvfb" 2>/dev/null; then
    echo "private-display.sh: Xvfb did not start:" >&2
    cat "$session/xvfb.log" >&2
    exit 1
  fi
  sleep 0.1
done
if ! grep -q '^[0-9][0-9]*$' "$session/display"; then
  echo "private-display.sh: Xvfb gave no display number within 10 s" >&2
  exit 1
fi
export DISPLAY=":$(cat "$session/display")"
# In the sanitizer build: Qt's X11 plugin hands strndup strings from libxcb that end at their length,
# not at a NUL, and strict_string_checks takes that for a read past the end although strndup stops at
# its bound. Every other check stays as the caller set it.
if [ -n "${ASAN_OPTIONS:-}" ]; then
  export ASAN_OPTIONS="$ASAN_OPTIONS:strict_string_checks=0"
  # A program's leak check runs before its display closes (see tests/lsan.supp).
  export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$(cd "$(dirname "$0")" && pwd)/lsan.supp"
fi
"$@"
