#!/bin/sh
# Runs a test that needs a real X display with OpenGL: the desktop's own when there is one,
# otherwise a private Xvfb server (Mesa draws OpenGL there in software).
#   tests/app/with-display.sh COMMAND [ARGUMENT...]
if [ -n "${DISPLAY:-}" ]; then
  exec "$@"
fi
exec xvfb-run -a -s "-screen 0 1280x1024x24" "$@"
