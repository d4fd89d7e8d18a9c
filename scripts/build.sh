#!/usr/bin/env bash
# Configures and builds Vantaro into a build folder (default: build). Extra arguments go to CMake.
#   scripts/build.sh [BUILD_DIR] [-DOPTION=VALUE ...]
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
shift || true
cmake -S . -B "$dir" -G Ninja --log-level=WARNING "$@"
cmake --build "$dir"
