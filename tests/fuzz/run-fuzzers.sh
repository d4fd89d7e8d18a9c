#!/usr/bin/env bash
# Runs the libFuzzer targets of a VANTARO_FUZZ build, each for SECONDS (default 15), as many at a
# time as the machine has cores (each target is one process on one core), or only the TARGETs named
# (RamPointer, Options, Probe, Convert).
#   tests/fuzz/run-fuzzers.sh BUILD_DIR [SECONDS] [TARGET...]
# Each target starts from its committed seeds, the inputs of faults fixed earlier and, for the media
# targets, the real samples (cut to the target's longest input); what it learns is kept in
# BUILD_DIR/fuzz-corpus/TARGET for the next run. A fault stops the run with its input saved as
# BUILD_DIR/fuzz-artifacts/TARGET-crash-... and the exit status 1; each target's log is
# BUILD_DIR/fuzz-artifacts/TARGET.log.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?usage: run-fuzzers.sh BUILD_DIR [SECONDS] [TARGET...]}" && pwd)
seconds=${2:-15}
shift $(( $# >= 2 ? 2 : 1 ))
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(RamPointer Options Probe Convert)
samples=${VANTARO_REALMEDIA_DIR:-$here/../../../shared/testdata/realmedia}

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
mkdir -p "$build/fuzz-artifacts"

# Runs one target; its exit status is libFuzzer's.
fuzz() {
  local target=$1 max_len seeds
  seeds=("$here/corpus/$target" "$here/regressions/$target")
  case $target in
    RamPointer|Options) max_len=4096 ;;
    Probe) max_len=65536; seeds=("$here/corpus/Media" "$here/regressions/$target") ;;
    Convert) max_len=32768; seeds=("$here/corpus/Media" "$here/regressions/$target") ;;
  esac
  case $target in Probe|Convert) [ -d "$samples" ] && seeds+=("$samples") ;; esac
  local work="$build/fuzz-corpus/$target"
  mkdir -p "$work"
  # Run from the build folder, so that anything a target writes beside its scratch folder lands there.
  (cd "$build" && "$build/tests/fuzz/Fuzz$target" "$work" "${seeds[@]}" \
     -max_total_time="$seconds" -max_len="$max_len" -timeout=30 -rss_limit_mb=3072 -malloc_limit_mb=512 \
     -artifact_prefix="$build/fuzz-artifacts/$target-" -print_final_stats=1) >"$build/fuzz-artifacts/$target.log" 2>&1
}

for target in "${targets[@]}"; do
  case $target in
    RamPointer|Options|Probe|Convert) ;;
    *) echo "unknown fuzz target: $target" >&2; exit 2 ;;
  esac
done

at_once=${VANTARO_FUZZ_JOBS:-$(nproc)}
declare -A pids
failed=()
# Waits for the target started first among those running and notes whether it found a fault.
collect() {
  local target=$1 status=0
  wait "${pids[$target]}" || status=$?
  unset "pids[$target]"
  local log="$build/fuzz-artifacts/$target.log"
  echo "== Fuzz$target for ${seconds}s (log: $log)"
  if [ "$status" -ne 0 ]; then
    grep -v -E '^#[0-9]+' "$log" | tail -n 60 >&2
    echo "Fuzz$target found a fault (exit status $status); the input is in $build/fuzz-artifacts/" >&2
    failed+=("$target")
  else
    grep -E '^(Done|stat::number_of_executed_units|stat::peak_rss_mb)' "$log" || true
  fi
}
running=()
for target in "${targets[@]}"; do
  if [ ${#running[@]} -ge "$at_once" ]; then
    collect "${running[0]}"
    running=("${running[@]:1}")
  fi
  fuzz "$target" &
  pids[$target]=$!
  running+=("$target")
done
for target in "${running[@]}"; do collect "$target"; done
[ ${#failed[@]} -eq 0 ] || exit 1
