#!/usr/bin/env bash
# Sets up, builds and starts Vantaro. Arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh build
if [ -x build/app/vantaro ]; then
  exec build/app/vantaro "$@"
fi
# Until the window is built, the command-line front end stands in for it.
exec build/cli/vantaro-cli "${@:---help}"
