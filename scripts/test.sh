#!/usr/bin/env bash
# Sets up, builds and runs every test: once in a normal build, then once more built with
# AddressSanitizer and UndefinedBehaviorSanitizer, where any report fails the run.
# VANTARO_SKIP_SANITIZE=1 skips the second pass for a quick local check. Last, the fuzz targets are
# built with clang and each runs for a short while (VANTARO_FUZZ_SECONDS each, 15 by default;
# VANTARO_SKIP_FUZZ=1 skips them).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

jobs=$(nproc)
scripts/build.sh build
ctest --test-dir build --output-on-failure -j "$jobs"

if [ "${VANTARO_SKIP_SANITIZE:-0}" != 1 ]; then
  scripts/build.sh build-sanitize -DVANTARO_SANITIZE=ON
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build-sanitize --output-on-failure -j "$jobs"
fi

if [ "${VANTARO_SKIP_FUZZ:-0}" != 1 ]; then
  CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -G Ninja --log-level=WARNING -DVANTARO_FUZZ=ON
  cmake --build build-fuzz --target fuzzers
  tests/fuzz/run-fuzzers.sh build-fuzz "${VANTARO_FUZZ_SECONDS:-15}"
fi
