#!/usr/bin/env bash
# Queue benchmark: four equal RealMedia files converted with a device profile through the queue,
# one at a time and then two at a time (vantaro-cli --profile ... --jobs N, the window's
# "Simultaneous conversions"), and the ratio of the two wall times.
#
#   bench/queue.sh [SECONDS] [REPEATS] [PROFILE]
#       (defaults: 30 s of input per file, best of 3 runs, "AVI - Audio Video Interleave (*.avi)")
#
# Inputs are written by the script itself into a temporary folder; nothing outside it is written.
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/common.sh
seconds=${1:-30}
repeats=${2:-3}
profile=${3:-AVI - Audio Video Interleave (*.avi)}

scripts/install-deps.sh
scripts/build.sh build > /dev/null
cli=$PWD/build/cli/vantaro-cli

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
make_input "$work/episode1.rm" "$seconds"
for n in 2 3 4; do cp "$work/episode1.rm" "$work/episode$n.rm"; done
mkdir "$work/out"

# Best wall time (s) of the queue with N conversions at once.
best_of() {
  local best=""
  for _ in $(seq "$repeats"); do
    local start end t
    start=$(date +%s.%N)
    "$cli" --profile "$profile" --out "$work/out" --overwrite --jobs "$1" "$work"/episode[1-4].rm > /dev/null
    end=$(date +%s.%N)
    t=$(awk "BEGIN{printf \"%.2f\", $end - $start}")
    if [ -z "$best" ] || awk "BEGIN{exit !($t < $best)}"; then best=$t; fi
  done
  echo "$best"
}

one=$(best_of 1)
two=$(best_of 2)
printf 'four %s s files, %s, %s cores\n' "$seconds" "$profile" "$(nproc)"
printf '%-22s %8s\n' "one at a time (s)" "$one" "two at a time (s)" "$two"
printf '%-22s %8s\n' "ratio" "$(awk "BEGIN{printf \"%.2f\", $two / $one}")"
