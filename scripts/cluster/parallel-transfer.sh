#!/usr/bin/env bash
# Converts a RealMedia archive on machines that do not see it: GNU parallel copies one file at a time
# to a machine over ssh (rsync), converts it there in a working folder of its own, brings the output
# back into the same tree under the output folder, and removes both copies from the machine:
#
#   parallel-transfer.sh ARCHIVE OUT PROFILE SSHLOGINS
#
# ARCHIVE, OUT and PROFILE are as for parallel-shared.sh; SSHLOGINS name machines reached by ssh
# ("2/me@box1,2/me@box2"; this machine joins as one of them, me@localhost). This machine first
# decides which files are still to convert, as --skip-existing does: files whose output is whole
# are skipped, one cut short is converted again. The outputs come back through rsync, which writes
# a temporary file and renames it, so an interrupted run leaves no half file under a final name; a
# machine that fails or loses its connection has the file tried again on another (3 tries). A file
# whose output needs a "-1" name (another file of its folder has the same name and another
# extension), and a .ram pointer file, are converted on this machine afterwards.
#
# The record of the run (as for parallel-shared.sh, with this machine's paths) is RECORD
# (OUT/vantaro-record.tsv). VANTARO_CLI is the program, on this machine and on the others
# (vantaro-cli); PARALLEL_SSH is the ssh command GNU parallel uses. Exit status 0 when every file was
# converted or skipped, 1 otherwise.
set -euo pipefail

if [ $# -ne 4 ]; then
  sed -n '2,/^set /p' "$0" | sed '$d; s/^# \{0,1\}//' >&2
  exit 2
fi
archive=$(realpath -- "$1") out=$(realpath -- "$2") profile=$3 logins=$4
record=${RECORD:-$out/vantaro-record.tsv}
cli=${VANTARO_CLI:-vantaro-cli}
source "$(dirname -- "$0")/common.sh"
work=$(mktemp -d)
trap 'close_shared_connections "$work/sockets"; rm -rf -- "$work"' EXIT

# What each file would become here: FILE, then Skipped or Pending, then the output's path.
archive_files "$archive" >"$work/files"
"$cli" --profile "$profile" --out "$out" --keep-tree "$archive" --skip-existing --plan --files-from "$work/files" \
  >"$work/plan"

# The skipped files' lines go to the record as they are. A pending file goes to a machine as
# ARCHIVE/./FOLDER/NAME (the part after "/./" is its path in the machine's working folder) with the
# output to bring back into OUT, FOLDER/BASE.EXT. A file stays here where the plan gave the output
# another name, and a .ram pointer, whose clip would not travel with it.
awk -F '\t' -v archive="$archive/" -v out="$out/" -v remote="$work/remote" -v here="$work/here" -v skipped="$work/record" '
  $2 == "Skipped" { print > skipped; next }
  {
    input = substr($1, length(archive) + 1); output = substr($3, length(out) + 1)
    base = input; sub(/\.[^./]*$/, "", base)
    extension = output; sub(/.*\./, "", extension)
    if (index($1, archive) != 1 || output != base "." extension || taken[output]++ || tolower($1) ~ /\.ram$/) {
      print $1 > here; next
    }
    print archive "./" input "\t" output > remote
  }' "$work/plan"
touch "$work/record" "$work/remote" "$work/here"

# One ssh connection to each machine for the whole run.
mkdir "$work/sockets"
open_shared_connections "$work/sockets" "$logins"
# rsync 3.2.4 and later protect the names GNU parallel already quoted for the remote shell, so a name
# with a blank would not come back; the old way of passing names is what parallel expects.
export RSYNC_OLD_ARGS=1
status=0
# On the machine the file is FOLDER/NAME in a fresh working folder ("..."), converted in place. GNU
# parallel quotes what it puts in place of {...}; the program's own words are quoted here.
command=$(printf '%q ' "$cli" --profile "$profile" --out . --keep-tree . --overwrite --)
(cd "$out" && parallel --colsep '\t' --sshlogin "$logins" --retries 3 --workdir ... \
  --transferfile {1} --return {2} --cleanup \
  "$command" '{=1 s:.*/\./:: =}' \
  <"$work/remote" >"$work/converted") || status=1
# (rsync says it found no output to bring back for a file that failed: there is none.)
# Its lines name the machine's paths; the record names this machine's.
awk -F '\t' -v OFS='\t' -v archive="$archive/" -v out="$out/" '
  {
    if ($2 == "Fail" && index($3, $1 ": ") == 1) $3 = archive $3
    else if ($2 != "Fail" && $3 != "not converted") $3 = out $3
    $1 = archive $1; print
  }' \
  "$work/converted" >>"$work/record"

if [ -s "$work/here" ]; then
  "$cli" --profile "$profile" --out "$out" --keep-tree "$archive" --skip-existing --files-from "$work/here" \
    >>"$work/record" || status=1
fi
mv -f -- "$work/record" "$record"
exit "$status"
