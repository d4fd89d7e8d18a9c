#!/usr/bin/env bash
# Converts a RealMedia archive on several machines that see the archive and the output folder at
# the same paths (a shared mount), GNU parallel handing a few files at a time to each over ssh:
#
#   parallel-shared.sh ARCHIVE OUT PROFILE SSHLOGINS
#
# ARCHIVE is the folder tree to convert; OUT receives the outputs in the same tree; PROFILE is an
# output format as `vantaro-cli --list-profiles` prints it (or the start of exactly one); SSHLOGINS
# are GNU parallel's: "2/:,2/me@box1,2/me@box2" runs two conversions at a time on this machine (":")
# and on each of two others. Each machine writes its output through a temporary file of its own and
# gives it its name only when it is whole, so an interrupted run leaves no half file under a final
# name. A file whose machine failed or lost its connection is tried again on another (3 tries).
#
# The record of the run, one line per file as vantaro-cli prints them (FILE, Done and the output,
# Skipped, Fail and the reason, or Abort), is RECORD (OUT/vantaro-record.tsv); it is given its name
# when the run ends, so a record is never the half of one. Run the same command again after an
# interruption: what is converted is skipped, what was cut short is converted again.
#
# Each job converts FILES_PER_JOB files (4): starting a job over ssh costs about what converting a
# short file does, so archives of many files go faster in fours; with a few long files, 1 shares
# them out more evenly at the end of the run. VANTARO_CLI is the program on the machines
# (vantaro-cli); PARALLEL_SSH is the ssh command GNU parallel uses. Exit status 0 when every file was converted or skipped, 1 otherwise.
set -euo pipefail

if [ $# -ne 4 ]; then
  sed -n '2,/^set /p' "$0" | sed '$d; s/^# \{0,1\}//' >&2
  exit 2
fi
archive=$(realpath -- "$1") out=$(realpath -- "$2") profile=$3 logins=$4
record=${RECORD:-$out/vantaro-record.tsv}
cli=${VANTARO_CLI:-vantaro-cli}

# One ssh connection to each machine for the whole run.
source "$(dirname -- "$0")/common.sh"
sockets=$(mktemp -d)
trap 'close_shared_connections "$sockets"; rm -rf -- "$sockets"' EXIT
open_shared_connections "$sockets" "$logins"

status=0
archive_files "$archive" |
  parallel -n "${FILES_PER_JOB:-4}" --quote --sshlogin "$logins" --retries 3 \
    "$cli" --profile "$profile" --out "$out" --keep-tree "$archive" --skip-existing -- \
    >"$record.partial" || status=1
mv -f -- "$record.partial" "$record"
exit "$status"
