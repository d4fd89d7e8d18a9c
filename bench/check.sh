#!/usr/bin/env bash
# The cost of checking each output by decoding it: the same conversions with the check (the
# default) and with --no-check, and the ratio of their wall times. A queue of ten files, where the
# check of one file runs beside the next one's conversion, and single files, where nothing hides it.
#
#   bench/check.sh [SECONDS] [REPEATS]
#       (defaults: 10 s of 640x480 input per file, best of 3 runs)
#
# Inputs are written by the script itself into a temporary folder; nothing outside it is written.
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/common.sh
seconds=${1:-10}
repeats=${2:-3}

scripts/install-deps.sh > /dev/null
scripts/build.sh build > /dev/null
cli=$PWD/build/cli/vantaro-cli

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
make_input "$work/episode01.rm" "$seconds"
for n in 02 03 04 05 06 07 08 09 10; do cp "$work/episode01.rm" "$work/episode$n.rm"; done
mkdir "$work/out"

# Best wall time (s) of PROFILE over FILES, with the extra options given.
best_of() {
  local profile=$1 options=$2
  shift 2
  local best=""
  for _ in $(seq "$repeats"); do
    local start end t
    start=$(date +%s.%N)
    # shellcheck disable=SC2086
    "$cli" --profile "$profile" --out "$work/out" --overwrite $options "$@" > /dev/null
    end=$(date +%s.%N)
    t=$(awk "BEGIN{printf \"%.2f\", $end - $start}")
    if [ -z "$best" ] || awk "BEGIN{exit !($t < $best)}"; then best=$t; fi
  done
  echo "$best"
}

avi="AVI - Audio Video Interleave (*.avi)"
h264="MP4 - H.264 + AAC, plays everywhere (*.mp4)"
printf '%s s files of 640x480, %s cores, best of %s\n' "$seconds" "$(nproc)" "$repeats"
printf '%-34s %9s %9s %7s\n' "conversion" "check (s)" "none (s)" "ratio"
row() {
  local name=$1 profile=$2
  shift 2
  local with without
  with=$(best_of "$profile" "" "$@")
  without=$(best_of "$profile" --no-check "$@")
  printf '%-34s %9s %9s %7s\n' "$name" "$with" "$without" "$(awk "BEGIN{printf \"%.3f\", $with / $without}")"
}
row "queue of ten, MPEG-4 AVI" "$avi" "$work"/episode*.rm
row "one file, MPEG-4 AVI" "$avi" "$work/episode01.rm"
row "one file, H.264 + AAC MP4" "$h264" "$work/episode01.rm"
