#!/usr/bin/env bash
# The Slurm recipe (scripts/cluster/slurm-submit.sh) on a real one-node cluster: munged, slurmctld
# and slurmd on 127.0.0.1 with a generated key and configuration. The archive is converted by a
# job array of three tasks, three times:
#  1. the worker converting the long file is killed with SIGKILL: its task fails, the record is not
#     put together, and its temporary output stays (its writer is gone);
#  2. submitted again, every process of the task converting it gets SIGTERM (as scancel and a time
#     limit stop it): the worker ends with 75, the task requeues itself and finishes the file; the
#     record has one line per input, every output decodes, no temporary file, record part or "-1"
#     copy is left;
#  3. submitted once more: everything is skipped.
#   tests/cluster/test-slurm.sh [BUILD_DIR]
set -euo pipefail
source "$(dirname "$0")/world.sh"
build=$(cd "$root" && realpath "${1:-build}")
export VANTARO_CLI=$build/cli/vantaro-cli
submit=$root/scripts/cluster/slurm-submit.sh

work=$(mktemp -d)
trap 'stop_slurm "$work/slurm"; [ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT
start_slurm "$work/slurm"
echo "one-node Slurm cluster on 127.0.0.1: $(sinfo -h -o '%P %D %t')"
make_archive "$work/archive"
out=$work/out
record=$out/vantaro-record.tsv
mkdir -p "$out"

# Waits until the cluster has no job left; a task that requeued itself waits out the two minutes
# Slurm holds a requeued job back, unless it is released at once here.
wait_for_jobs() {
  local waited=0
  while [ -n "$(squeue -h -o %i)" ]; do
    local held
    held=$(squeue -h -t PD -o '%i %r' | awk '$2 == "BeginTime" { print $1 }')
    for job in $held; do
      echo "  task $job requeued; released now"
      scontrol update JobId="$job" StartTime=now
    done
    sleep 0.5
    waited=$((waited + 1))
    [ "$waited" -lt 600 ] || fail "jobs still there after 5 minutes: $(squeue)"
  done
}

echo "1. the long file's worker killed with SIGKILL"
"$submit" "$work/archive" "$out" "$profile" 3 >/dev/null
kill_worker_midway "$out" 'long.mp4.vantaro-*' KILL
wait_for_jobs
[ ! -e "$record" ] || fail "a record was put together without the killed task's lines"
[ -f "$record.partial" ] || fail "no record of the other tasks"
# The killed worker's temporary file may stay or be swept by a later task writing into the same
# folder; either way nothing cut short stands under the final name.
[ ! -e "$out/talks/long.mp4" ] || fail "the killed worker's cut-short output was placed"

echo "2. again; the long file's task stopped with SIGTERM, as scancel and a time limit stop it"
"$submit" "$work/archive" "$out" "$profile" 3 >/dev/null
kill_worker_midway "$out" 'long.mp4.vantaro-*' SLURM-TERM
wait_for_jobs
check_complete_run "$work/archive" "$out" "$record" "$out" "$work/archive"
grep -q $'/talks/long.rm\tDone\t' "$record" || fail "long.rm: $(grep long.rm "$record")"
[ ! -e "$record.run" ] || fail "the run's folder stayed: $(ls "$record.run")"

echo "3. once more: nothing to do"
"$submit" "$work/archive" "$out" "$profile" 3 >/dev/null
wait_for_jobs
check_complete_run "$work/archive" "$out" "$record" "$out" "$work/archive"
[ "$(cut -f2 "$record" | sort | uniq -c | awk '{ print $2 "=" $1 }' | tr '\n' ' ')" = "Fail=1 Skipped=7 " ] ||
  fail "the third run did more than skip: $(cat "$record")"
echo "Slurm recipe: passed"
