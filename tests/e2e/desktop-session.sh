#!/usr/bin/env bash
# Runs a command the way a desktop runs a program that a screen reader can read: on a private X
# display (tests/private-display.sh), in a D-Bus session of its own, with the accessibility bus
# started. Returns the command's exit status.
#   tests/e2e/desktop-session.sh COMMAND [ARGUMENT...]
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)

case "${1:-}" in
  --inside)
    # Inside the D-Bus session: the accessibility bus, then the command.
    shift
    /usr/libexec/at-spi-bus-launcher --launch-immediately &
    launcher=$!
    "$@"
    status=$?
    kill "$launcher" 2>/dev/null
    wait "$launcher" 2>/dev/null
    exit $status
    ;;
  --on-display)
    # On the private display: a private runtime folder, as a login session has, so that nothing
    # lands in a shared one; then the D-Bus session.
    shift
    runtime=$(mktemp -d)
    trap 'rm -rf "$runtime"' EXIT
    export XDG_RUNTIME_DIR="$runtime"
    chmod 700 "$XDG_RUNTIME_DIR"
    dbus-run-session -- "$here/desktop-session.sh" --inside "$@"
    exit $?
    ;;
esac

exec "$here/../private-display.sh" "$here/desktop-session.sh" --on-display "$@"
