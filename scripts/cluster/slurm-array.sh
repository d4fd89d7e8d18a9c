#!/usr/bin/env bash
# One task of a Slurm job array converting a list of RealMedia files: task K of N converts the K-th
# part of the list (vantaro-cli --shard K/N), so the tasks need nothing from each other. Submit it
# with slurm-submit.sh, which also puts the tasks' records together.
#
# It reads VANTARO_LIST (the list, one file a line), VANTARO_OUT, VANTARO_ROOT (the folder whose tree
# is kept under VANTARO_OUT), VANTARO_PROFILE, VANTARO_RECORDS (a folder for the tasks' records),
# VANTARO_TRIES (how often a task may be requeued, 3) and VANTARO_CLI (vantaro-cli).
#
# A task stopped by a signal (scancel --signal=TERM --full, a node shutting down) or failing for a
# fault that may pass (the output folder missing, the disk full) ends with 75; it then requeues itself,
# and its next run converts what it had not finished: outputs are written through temporary files
# and renamed when whole, and --skip-existing passes over what is done. Each run writes the task's
# record anew, so the last run's record says what became of each of its files.
#SBATCH --requeue
#SBATCH --open-mode=append
set -uo pipefail

# A signal reaches every process of the task: this script waits for vantaro-cli to end its files and
# say what became of them, and then requeues the task. (At its time limit Slurm ends the task itself;
# it is not requeued then.)
trap : TERM INT HUP

index=${SLURM_ARRAY_TASK_ID:?run this as a job array} count=${SLURM_ARRAY_TASK_COUNT:?}
part="$VANTARO_RECORDS/part-$index.tsv"
"${VANTARO_CLI:-vantaro-cli}" --profile "$VANTARO_PROFILE" --out "$VANTARO_OUT" --keep-tree "$VANTARO_ROOT" \
  --skip-existing --files-from "$VANTARO_LIST" --shard "$index/$count" >"$part.partial"
status=$?
# vantaro-cli gave every file its line unless it was killed outright (SIGKILL, out of memory): then
# the part stays ".partial", and the record is not put together.
case $status in 0 | 1 | 75) mv -f -- "$part.partial" "$part" ;; esac
if [ "$status" = 75 ] && [ "${SLURM_RESTART_COUNT:-0}" -lt "${VANTARO_TRIES:-3}" ]; then
  echo "task $index: stopped or a temporary fault; requeued" >&2
  scontrol requeue "$SLURM_JOB_ID"
fi
exit "$status"
