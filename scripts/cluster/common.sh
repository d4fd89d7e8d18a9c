# Sourced by the recipes: the archive's files, and one ssh connection to each machine for a whole
# run, shared by all of its files, since a key exchange for each file costs more than converting a
# short one.

# archive_files ARCHIVE
#   the RealMedia files in ARCHIVE's tree, as vantaro-cli finds them in a folder, sorted, one a line.
archive_files() {
  find "$1" -type f \( -iname '*.rm' -o -iname '*.rmvb' -o -iname '*.ra' -o -iname '*.ram' \) | LC_ALL=C sort -u
}

# open_shared_connections FOLDER SSHLOGINS
#   makes GNU parallel's ssh command (PARALLEL_SSH, else ssh) share connections through sockets in
#   FOLDER, and opens one to each machine before the run, one after another, so that the run's first
#   files do not all race to open their own.
open_shared_connections() {
  export PARALLEL_SSH="${PARALLEL_SSH:-ssh} -o ControlMaster=auto -o ControlPath=$1/%r@%n:%p -o ControlPersist=60"
  parallel --nonall -j1 --sshlogin "$2" true 2>/dev/null || true
}

# close_shared_connections FOLDER
close_shared_connections() {
  local socket
  for socket in "$1"/*; do
    [ -S "$socket" ] && ssh -o ControlPath="$socket" -O exit shared 2>/dev/null || true
  done
}
