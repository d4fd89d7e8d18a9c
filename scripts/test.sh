#!/usr/bin/env bash
# Sets up, builds and runs every test: once in a normal build, with the Debian package made from it
# installed, tried and removed, the recipes for several machines run over GNU parallel and Slurm,
# then once more built with clang's AddressSanitizer and UndefinedBehaviorSanitizer (the repeating
# tables left out, see below), where any report fails the run. The fuzz targets are linked from the
# sanitizer build's objects and each runs for a short while last (VANTARO_FUZZ_SECONDS each, 15 by
# default; VANTARO_SKIP_FUZZ=1 skips them). VANTARO_SKIP_SANITIZE=1 skips the sanitizer build and
# the fuzz run for a quick local check.
set -euo pipefail
cd "$(dirname "$0")/.."

# Each step says how long it took, so that a slow run shows where its time went.
step() {
  local name=$1 start=$SECONDS
  shift
  "$@"
  echo "== $name: $((SECONDS - start)) s"
}

step "install check" scripts/install-deps.sh

jobs=$(nproc)
step "build" scripts/build.sh build
step "tests" ctest --test-dir build --output-on-failure -j "$jobs"
# The Debian package is installed into this machine and removed again, so it runs alone, after the
# tests that use the build folder's programs.
step "package" tests/package/test-package.sh build
# The recipes for archives across machines, run on real engines started here and stopped again: GNU
# parallel over a private sshd, and a one-node Slurm cluster.
step "GNU parallel recipes" tests/cluster/test-parallel.sh build
step "Slurm recipe" tests/cluster/test-slurm.sh build

if [ "${VANTARO_SKIP_SANITIZE:-0}" != 1 ]; then
  fuzz=ON
  [ "${VANTARO_SKIP_FUZZ:-0}" != 1 ] || fuzz=OFF
  CC=clang-14 CXX=clang++-14 \
    step "sanitizer build" scripts/build.sh build-sanitize -DVANTARO_SANITIZE=ON -DVANTARO_FUZZ=$fuzz
  # The sanitizers look for memory and undefined-behaviour faults in this project's code; the codec
  # libraries themselves are not instrumented. The tables that repeat, for a second larger input or
  # a second property, a conversion the profile table already makes with every offered profile
  # under them (the generated-clip rows, the sync, device-header and quality-entry tables) run in
  # the normal build only, which keeps a CI run within its time.
  repeated='^(Offered/ProfileCommand[.].*Generated|Offered/ProfileSync[.]|EveryDeviceProfile/|Entries/QualityFormats[.])'
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1 \
  LSAN_OPTIONS=suppressions=$PWD/tests/lsan-libraries.supp \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    step "sanitizer tests" ctest --test-dir build-sanitize --output-on-failure -j "$jobs" -E "$repeated"
  if [ "$fuzz" = ON ]; then
    step "fuzzing" tests/fuzz/run-fuzzers.sh build-sanitize "${VANTARO_FUZZ_SECONDS:-15}"
  fi
fi
