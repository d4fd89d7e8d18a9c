#!/usr/bin/env bash
# Cluster benchmark: what spreading an archive over machines costs over a local queue. FILES equal
# short RealMedia files are converted through the shared-path GNU parallel recipe over two local
# "machines" (a private sshd on 127.0.0.1, two conversions at a time on each), and by one
# `vantaro-cli --profile ... --jobs 2` on the same files; it prints the best wall time of each and
# their ratio. The difference is what ssh, GNU parallel and a vantaro-cli per file add.
#
#   bench/cluster.sh [FILES] [SECONDS] [REPEATS] [PROFILE]
#       (defaults: 40 files of 5 s, best of 3 runs, "AVI - Audio Video Interleave (*.avi)")
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/common.sh
source tests/cluster/world.sh
files=${1:-40}
seconds=${2:-5}
repeats=${3:-3}
profile=${4:-AVI - Audio Video Interleave (*.avi)}
prepare_timed_run "$seconds"
trap 'stop_sshd "$work/ssh"; rm -rf "$work"' EXIT
start_sshd "$work/ssh"
mkdir -p "$work/archive"
for n in $(seq "$files"); do cp "$input" "$work/archive/episode$n.rm"; done

# Best wall time (s) of a command that converts the archive into a fresh output folder.
best_of() {
  local best=""
  for _ in $(seq "$repeats"); do
    rm -rf "$work/out" && mkdir "$work/out"
    local start end t
    start=$(date +%s.%N)
    "$@" > /dev/null
    end=$(date +%s.%N)
    t=$(awk "BEGIN{printf \"%.2f\", $end - $start}")
    if [ -z "$best" ] || awk "BEGIN{exit !($t < $best)}"; then best=$t; fi
  done
  echo "$best"
}

queue=$(best_of "$cli" --profile "$profile" --out "$work/out" --jobs 2 "$work/archive")
recipe=$(best_of env VANTARO_CLI="$cli" scripts/cluster/parallel-shared.sh "$work/archive" "$work/out" "$profile" \
  "${LOGINS:-2/machine-a,2/machine-b}")
printf '%s files of %s s, %s, %s cores\n' "$files" "$seconds" "$profile" "$(nproc)"
printf '%-40s %8s\n' "vantaro-cli --jobs 2 (s)" "$queue" "parallel recipe, 2 machines x 2 (s)" "$recipe"
printf '%-40s %8s\n' "ratio" "$(awk "BEGIN{printf \"%.2f\", $recipe / $queue}")"
