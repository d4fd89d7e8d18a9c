# The world of the cluster tests, sourced by them: an archive to convert, the checks of a finished
# run, and the daemons (a private sshd, munged, slurmctld, slurmd) started on loopback with
# generated keys and configuration in the test's own folder, and stopped again when it ends.
# Everything listens on 127.0.0.1 and names no other host.

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
samples=${VANTARO_REALMEDIA_DIR:-$root/../shared/testdata/realmedia}
# Today's H.264 entry: slow enough on the long clip for a worker to be killed halfway through it.
profile='MP4 - H.264 + AAC'

fail() {
  echo "$(basename "$0"): $*" >&2
  exit 1
}

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# Fills ARCHIVE with RealMedia files in a tree (names with blanks, upper-case extensions, a .ra and
# a .ram pointer), one file that is not media, and long.rm: 30 s of busy 640x480 pictures.
make_archive() {
  local archive=$1
  mkdir -p "$archive/1999/spring lectures" "$archive/talks" "$archive/radio"
  cp "$samples/rv30-cook-176x144.rm" "$archive/1999/spring lectures/Lecture One.RM"
  cp "$samples/ffmpeg-made-rv10-dnet.rm" "$archive/talks/intro.rmvb"
  cp "$samples/cook-44k-event.rm" "$archive/talks/event.rm"
  cp "$samples/dnet-mono-11k.ra" "$archive/radio/news.ra"
  cp "$samples/ffmpeg-made-dnet-stereo.rm" "$archive/radio/stereo.rm"
  printf 'stereo.rm\n' >"$archive/radio/pointer to stereo.ram"
  echo "not media" >"$archive/talks/notes.rm"
  ffmpeg -nostdin -v error -f lavfi -i testsrc2=size=640x480:rate=25 -f lavfi -i sine=frequency=440:sample_rate=44100 \
    -t 30 -c:v rv20 -b:v 1500k -c:a ac3 -b:a 96k "$archive/talks/long.rm"
}

# archive_files, as the recipes list the archive.
source "$root/scripts/cluster/common.sh"

# Waits until a temporary output named PATTERN (a find -name pattern) appears under FOLDER, then
# sends SIGNAL to the process writing it: a worker stopped halfway through a file. SLURM-TERM sends
# SIGTERM to every process of the Slurm task that runs it instead.
kill_worker_midway() {
  local folder=$1 pattern=$2 signal=$3 pid="" temporary
  for _ in $(seq 600); do
    for temporary in $(find "$folder" -name "$pattern" 2>/dev/null); do
      pid=$(writer_of "$temporary")
      [ -z "$pid" ] || break 2
    done
    sleep 0.05
  done
  [ -n "$pid" ] || fail "no worker writing $pattern showed up"
  if [ "$signal" = SLURM-TERM ]; then
    # As scancel and a time limit stop a task: SIGTERM to every process of it.
    local job
    job=$(tr '\0' '\n' <"/proc/$pid/environ" | sed -n 's/^SLURM_JOB_ID=//p')
    scancel --signal=TERM --full "$job"
    echo "  sent SIGTERM to every process of task $job, whose worker writes $(basename "$temporary")"
    return
  fi
  kill -s "$signal" "$pid"
  echo "  sent SIG$signal to the worker writing $(basename "$temporary") (pid $pid)"
}

# The vantaro-cli process that has FILE open, by the links of its open files.
writer_of() {
  local pid link
  for pid in $(pgrep -x vantaro-cli); do
    for link in /proc/"$pid"/fd/*; do
      if [ "$(readlink "$link" 2>/dev/null)" = "$1" ]; then
        echo "$pid"
        return
      fi
    done
  done
}

# The checks after a run is complete: every input of ARCHIVE has exactly one line in RECORD, the
# one that is not media failed and every other one is Done or Skipped with its output, each output
# is in OUT once (no "-1" copy) and decodes without an error and to its full length, and no
# temporary file is left in any of the FOLDERS given after them.
check_complete_run() {
  local archive=$1 out=$2 record=$3
  shift 3
  [ -f "$record" ] || fail "no record $record"
  local inputs lines
  inputs=$(archive_files "$archive")
  lines=$(cut -f1 "$record" | LC_ALL=C sort)
  [ "$inputs" = "$lines" ] || fail "the record does not hold one line per input:
$(diff <(echo "$inputs") <(echo "$lines"))"
  while IFS=$'\t' read -r input outcome detail warning; do
    case $input in
      */notes.rm) [ "$outcome" = Fail ] || fail "notes.rm: $outcome" ;;
      *)
        [[ $outcome == Done || $outcome == Skipped ]] || fail "$input: $outcome $detail"
        [ -z "${warning:-}" ] || fail "$input: $warning"
        [ -f "$detail" ] || fail "$input: no output $detail"
        local errors
        errors=$(ffmpeg -nostdin -v error -i "$detail" -f null - 2>&1) || fail "$detail does not decode"
        [ -z "$errors" ] || fail "$detail: $errors"
        ;;
    esac
  done <"$record"
  local long
  long=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$out/talks/long.mp4")
  awk -v d="$long" 'BEGIN { exit !(d > 29.5) }' || fail "long.mp4 lasts $long s"
  local copies
  copies=$(find "$out" -name '*-[0-9].*')
  [ -z "$copies" ] || fail "numbered copies: $copies"
  local count
  count=$(find "$out" -type f -name '*.mp4' | wc -l)
  [ "$count" = $(($(echo "$inputs" | wc -l) - 1)) ] || fail "$count outputs"
  local left
  left=$(find "$@" -name '*.vantaro-*' -o -name '*.partial' 2>/dev/null)
  [ -z "$left" ] || fail "left behind: $left"
}

# A private sshd on a free port of 127.0.0.1, with a generated host key, and two "machines": ssh
# host names in SSH_CONFIG that log in with keys of their own, each as root into a home folder of
# its own (HOME and the working folder), as on two computers. GNU parallel reaches them through
# PARALLEL_SSH.
start_sshd() {
  local dir=$1 port
  port=$(free_port)
  mkdir -p "$dir" "$dir/machine-a" "$dir/machine-b"
  ssh-keygen -q -t ed25519 -N '' -f "$dir/host_key"
  : >"$dir/authorized_keys"
  local machine
  for machine in machine-a machine-b; do
    ssh-keygen -q -t ed25519 -N '' -f "$dir/$machine.key"
    printf 'environment="HOME=%s",command="cd %s && eval \\"$SSH_ORIGINAL_COMMAND\\"" %s\n' \
      "$dir/$machine" "$dir/$machine" "$(cat "$dir/$machine.key.pub")" >>"$dir/authorized_keys"
  done
  cat >"$dir/sshd_config" <<EOF
Port $port
ListenAddress 127.0.0.1
HostKey $dir/host_key
AuthorizedKeysFile $dir/authorized_keys
PidFile $dir/sshd.pid
PasswordAuthentication no
KbdInteractiveAuthentication no
PermitRootLogin prohibit-password
PermitUserEnvironment yes
UsePAM no
StrictModes no
UseDNS no
EOF
  echo "[127.0.0.1]:$port $(cut -d' ' -f1,2 "$dir/host_key.pub")" >"$dir/known_hosts"
  cat >"$dir/ssh_config" <<EOF
Host machine-a machine-b
  HostName 127.0.0.1
  Port $port
  User $(id -un)
  IdentitiesOnly yes
  UserKnownHostsFile $dir/known_hosts
  StrictHostKeyChecking yes
  BatchMode yes
  LogLevel ERROR
Host machine-a
  IdentityFile $dir/machine-a.key
Host machine-b
  IdentityFile $dir/machine-b.key
EOF
  # sshd wants its privilege separation folder; a machine without a running sshd may lack it.
  [ -d /run/sshd ] || mkdir -p /run/sshd
  /usr/sbin/sshd -f "$dir/sshd_config" -E "$dir/sshd.log" || fail "sshd did not start: $(cat "$dir/sshd.log")"
  export PARALLEL_SSH="ssh -F $dir/ssh_config"
  # GNU parallel's own settings and files: the test's, not the user's.
  export PARALLEL_HOME=$dir/parallel-home
  mkdir -p "$PARALLEL_HOME"
  for _ in $(seq 50); do
    $PARALLEL_SSH machine-a true 2>/dev/null && return 0
    sleep 0.1
  done
  fail "sshd on port $port does not answer: $(cat "$dir/sshd.log")"
}

stop_sshd() {
  local dir=$1
  [ -f "$dir/sshd.pid" ] && kill "$(cat "$dir/sshd.pid")" 2>/dev/null || true
}

# A one-node Slurm cluster on 127.0.0.1: munged with a generated key, slurmctld and slurmd on free
# ports, their state, spool and logs under DIR. Commands reach it through SLURM_CONF.
start_slurm() {
  local dir=$1 controller_port node_port
  controller_port=$(free_port)
  node_port=$(free_port)
  mkdir -p "$dir/munge" "$dir/state" "$dir/spool"
  chmod 700 "$dir/munge"
  mungekey -c -k "$dir/munge/munge.key"
  # --origin: munged would otherwise look its host name up.
  munged --force --key-file="$dir/munge/munge.key" --socket="$dir/munge/socket" --pid-file="$dir/munge/pid" \
    --log-file="$dir/munge/log" --seed-file="$dir/munge/seed" --origin=127.0.0.1 ||
    fail "munged did not start: $(cat "$dir/munge/log")"
  cat >"$dir/slurm.conf" <<EOF
ClusterName=vantaro-test
SlurmctldHost=localhost(127.0.0.1)
SlurmUser=$(id -un)
SlurmdUser=$(id -un)
SlurmctldPort=$controller_port
SlurmdPort=$node_port
AuthType=auth/munge
AuthInfo=socket=$dir/munge/socket
CredType=cred/munge
StateSaveLocation=$dir/state
SlurmdSpoolDir=$dir/spool
SlurmctldPidFile=$dir/slurmctld.pid
SlurmdPidFile=$dir/slurmd.pid
SlurmctldLogFile=$dir/slurmctld.log
SlurmdLogFile=$dir/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
MpiDefault=none
SchedulerType=sched/builtin
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
JobCompType=jobcomp/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
ReturnToService=2
JobRequeue=1
KillWait=5
NodeName=localhost NodeAddr=127.0.0.1 CPUs=$(nproc) State=UNKNOWN
PartitionName=test Nodes=localhost Default=YES MaxTime=INFINITE State=UP
EOF
  export SLURM_CONF=$dir/slurm.conf
  slurmctld -f "$SLURM_CONF" || fail "slurmctld did not start: $(cat "$dir/slurmctld.log")"
  slurmd -f "$SLURM_CONF" -N localhost || fail "slurmd did not start: $(cat "$dir/slurmd.log")"
  for _ in $(seq 100); do
    [ "$(sinfo -h -o %t 2>/dev/null)" = idle ] && return 0
    sleep 0.2
  done
  fail "the node never became idle: $(sinfo 2>&1; tail -n 20 "$dir/slurmctld.log" "$dir/slurmd.log")"
}

# Stops the daemons start_slurm started, by the process ids they wrote, and waits for them to go.
stop_slurm() {
  local dir=$1 pidfile pid
  for pidfile in "$dir/slurmd.pid" "$dir/slurmctld.pid" "$dir/munge/pid"; do
    [ -f "$pidfile" ] || continue
    pid=$(cat "$pidfile")
    kill "$pid" 2>/dev/null || continue
    for _ in $(seq 100); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
  done
}
