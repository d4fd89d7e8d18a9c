#!/usr/bin/env bash
# The window's end-to-end test: starts the built program on a private display and drives it
# through the accessibility bus.
#   tests/e2e/run-e2e.sh VANTARO_BINARY [unittest arguments, e.g. -k stop]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# -B: no byte-code files in the source tree.
exec "$here/desktop-session.sh" /usr/bin/python3 -B "$here/test_window.py" "$@"
