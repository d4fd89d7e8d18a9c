#!/usr/bin/env bash
# Converts a RealMedia archive on a Slurm cluster whose nodes see the archive and the output folder
# at the same paths:
#
#   slurm-submit.sh ARCHIVE OUT PROFILE TASKS [sbatch options...]
#
# It lists the archive's RealMedia files, submits a job array of TASKS tasks (slurm-array.sh), each
# converting its own part of the list, and a job that waits for the whole array and then puts the
# tasks' records together into RECORD (OUT/vantaro-record.tsv): one line per file, as vantaro-cli
# prints them. It prints the two job ids. Submit it again after a failure: what is converted is
# skipped, what was cut short is converted again. VANTARO_CLI is the program on the nodes
# (vantaro-cli); the sbatch options (a partition, a time limit) go to both jobs.
set -euo pipefail

if [ $# -lt 4 ]; then
  sed -n '2,/^set /p' "$0" | sed '$d; s/^# \{0,1\}//' >&2
  exit 2
fi
archive=$(realpath -- "$1") out=$(realpath -- "$2") profile=$3 tasks=$4
shift 4
record=$(realpath -- "${RECORD:-$out/vantaro-record.tsv}")
here=$(dirname -- "$(realpath -- "$0")")
source "$here/common.sh"

# The run's list, the tasks' records and logs live beside the record, in RECORD.run; a new submission
# starts it afresh, so do not submit twice for one record at a time.
run=$record.run
rm -rf -- "$run"
mkdir -p -- "$run"
archive_files "$archive" >"$run/list"

array=$(VANTARO_LIST="$run/list" VANTARO_OUT="$out" VANTARO_ROOT="$archive" VANTARO_PROFILE="$profile" \
  VANTARO_RECORDS="$run" sbatch --parsable --export=ALL --array="1-$tasks" --output="$run/task-%a.log" \
  --job-name=vantaro "$@" "$here/slurm-array.sh")
array=${array%%;*}
# The tasks' records, in the order of their parts, become the record when every task has ended, and
# the run's folder goes; when a task was killed outright its record is missing: the others' stay in
# RECORD.partial, and the folder keeps the tasks' logs.
merge=$(sbatch --parsable --dependency="afterany:$array" --output="$run/merge.log" --job-name=vantaro-record "$@" \
  --wrap "cd $(printf %q "$run") && cat \$(ls part-*.tsv | sort -t- -k2 -n) > $(printf %q "$record.partial") &&
          [ \$(ls part-*.tsv | wc -l) = $tasks ] && mv -f $(printf '%q %q' "$record.partial" "$record") &&
          cd / && rm -rf $(printf %q "$run")")
echo "$array ${merge%%;*}"
