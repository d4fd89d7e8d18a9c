#!/usr/bin/env bash
# The GNU parallel recipes (scripts/cluster/) run for real: a private sshd on 127.0.0.1 gives two
# "machines", each logging in to a home of its own. The shared-path recipe converts an archive on
# this machine and machine-a; the file-transfer recipe on machine-a and machine-b, which read the
# files only from the copies parallel sends them. In each, a worker is killed with SIGKILL halfway
# through the long file and the run is repeated: every input ends converted once, its output
# decodes, the record has one line per input, and no temporary file or "-1" copy is left anywhere.
#   tests/cluster/test-parallel.sh [BUILD_DIR]
set -euo pipefail
source "$(dirname "$0")/world.sh"
build=$(cd "$root" && realpath "${1:-build}")
export VANTARO_CLI=$build/cli/vantaro-cli
recipes=$root/scripts/cluster

work=$(mktemp -d)
trap 'stop_sshd "$work/ssh"; [ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT
start_sshd "$work/ssh"
echo "sshd on 127.0.0.1 with machine-a and machine-b"
make_archive "$work/archive"
machines=("$work/ssh/machine-a" "$work/ssh/machine-b")

# Runs RECIPE over the archive into OUT while the worker converting long.rm is killed once its
# temporary output shows up in WATCHED; then runs it again, and checks the result.
run_killed_and_again() {
  local recipe=$1 logins=$2 watched=$3 out=$4
  mkdir -p "$out"
  echo "$recipe with $logins: the long file's worker killed"
  local status=0
  "$recipes/$recipe" "$work/archive" "$out" "$profile" "$logins" 2>"$out.log" &
  local run=$!
  kill_worker_midway "$watched" 'long.mp4.vantaro-*' KILL
  wait "$run" || status=$?
  # notes.rm is not media: the run fails for it alone.
  [ "$status" = 1 ] || fail "$recipe ended with $status: $(cat "$out.log")"
  # GNU parallel tried the killed file again, on the other machine or the same (a later try of a job
  # that holds a file that is not media as well finds it done: Skipped).
  grep -q -P '/talks/long.rm\t(Done|Skipped)\t' "$out/vantaro-record.tsv" ||
    fail "long.rm: $(grep long.rm "$out/vantaro-record.tsv")"
  awk -v d="$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$out/talks/long.mp4")" \
    'BEGIN { exit !(d > 29.5) }' || fail "long.mp4 is not whole after the first run"
  echo "$recipe again"
  "$recipes/$recipe" "$work/archive" "$out" "$profile" "$logins" 2>>"$out.log" || status=$?
  [ "$status" = 1 ] || fail "$recipe ended with $status: $(cat "$out.log")"
  check_complete_run "$work/archive" "$out" "$out/vantaro-record.tsv" "$out" "$work/archive" "${machines[@]}"
  # The second run converted nothing that the first had finished.
  [ "$(grep -c $'\tDone\t' "$out/vantaro-record.tsv" || true)" = 0 ] ||
    fail "the second run converted again: $(grep $'\tDone\t' "$out/vantaro-record.tsv")"
}

# Shared paths: this machine and machine-a write straight into the output folder.
run_killed_and_again parallel-shared.sh 2/:,2/machine-a "$work/shared-out" "$work/shared-out"

# No shared paths: the conversions happen in the machines' working folders.
run_killed_and_again parallel-transfer.sh 2/machine-a,2/machine-b "$work/ssh" "$work/transfer-out"
# The reason of a failed file names it by this machine's path, not the working folder's.
grep -q -F "$work/archive/talks/notes.rm"$'\tFail\t'"$work/archive/talks/notes.rm: " "$work/transfer-out/vantaro-record.tsv" ||
  fail "notes.rm: $(grep notes.rm "$work/transfer-out/vantaro-record.tsv")"
# The machines read copies: nothing of theirs is left.
for machine in "${machines[@]}"; do
  left=$(find "$machine" -mindepth 1 -not -path '*/.parallel' -not -path '*/.parallel/tmp' 2>/dev/null)
  [ -z "$left" ] || fail "left on $(basename "$machine"): $left"
done
echo "GNU parallel recipes: passed"
