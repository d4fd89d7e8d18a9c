#!/usr/bin/env bash
# Builds Vantaro's Debian package from a build folder (default: build), building what is not built
# yet, and prints the package's path.
#   scripts/package.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
# A sanitizer build's programs need their runtime and stop at the first report: no package of those.
if grep -Eqs '^VANTARO_(SANITIZE|TSAN):BOOL=ON$' "$dir/CMakeCache.txt"; then
  echo "package.sh: $dir is a sanitizer build; package a normal one (scripts/build.sh build)" >&2
  exit 1
fi
scripts/build.sh "$dir" >&2
rm -f "$dir"/package/vantaro_*.deb
(cd "$dir" && cpack -G DEB >&2)
ls "$(realpath "$dir")"/package/vantaro_*.deb
