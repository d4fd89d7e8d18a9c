#!/usr/bin/env bash
# Conversion benchmark: runs a fixed set of conversions with vantaro-cli and with the ffmpeg program
# at the same codec settings (once with ffmpeg's own thread defaults, once with -threads 1) and
# prints wall time and peak memory side by side.
#
#   bench/run.sh [SECONDS] [REPEATS]     (defaults: 60 s of input, best of 3 runs)
#   bench/run.sh --all-profiles [SECONDS] [REPEATS] [MATCH]
#       every offered profile against the ffmpeg program with the profile's options (all-profiles.sh)
#
# Inputs are written by the script itself (RealVideo 2 640x480 25 fps with AC-3 audio, in .rm) into
# a temporary folder; nothing outside it is written.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${1:-}" = --all-profiles ]; then
  shift
  exec bench/all-profiles.sh "$@"
fi
. bench/common.sh
seconds=${1:-60}
repeats=${2:-3}

prepare_timed_run "$seconds"

# name | vantaro-cli options | ffmpeg options | output extension
conversions=(
  "avi-mpeg4-mp3|-vcodec mpeg4 -b 1200000 -acodec libmp3lame -ab 128000 -ar 44100 -ac 2|-c:v mpeg4 -b:v 1200k -c:a libmp3lame -b:a 128k -ar 44100 -ac 2|avi"
  "flv|-vcodec flv -b 800000 -acodec libmp3lame -ab 64000 -ar 22050 -ac 2|-c:v flv -b:v 800k -c:a libmp3lame -b:a 64k -ar 22050 -ac 2|flv"
  "wmv|-vcodec wmv2 -b 1000000 -acodec wmav2 -ab 128000 -ar 44100 -ac 2|-c:v wmv2 -b:v 1000k -c:a wmav2 -b:a 128k -ar 44100 -ac 2|wmv"
  "mpeg1-mp2|-vcodec mpeg1video -b 1150000 -acodec mp2 -ab 224000 -ar 44100 -ac 2|-c:v mpeg1video -b:v 1150k -c:a mp2 -b:a 224k -ar 44100 -ac 2|mpg"
  "mp4-x264-aac|-vcodec libx264 -b 1000000 -acodec libfaac -ab 128000 -ar 44100 -ac 2|-c:v libx264 -b:v 1000k -c:a aac -b:a 128k -ar 44100 -ac 2|mp4"
  "mp3|-vn -acodec libmp3lame -ab 192000 -ar 44100 -ac 2|-vn -c:a libmp3lame -b:a 192k -ar 44100 -ac 2|mp3"
)

# Best wall time (s) and the peak resident memory (kB) of that run, as "TIME KB".
measure() {
  local best="" best_kb=""
  for _ in $(seq "$repeats"); do
    if ! /usr/bin/time -f "%e %M" -o "$work/time.txt" "$@" > /dev/null 2> "$work/err.log"; then
      echo "FAILED: $*" >&2; sed -n 1,5p "$work/err.log" >&2; echo "nan nan"; return
    fi
    local t kb
    read -r t kb < "$work/time.txt"
    if [ -z "$best" ] || awk "BEGIN{exit !($t < $best)}"; then best=$t; best_kb=$kb; fi
  done
  echo "$best $best_kb"
}

ratio() { awk "BEGIN{ if ($2 > 0) printf \"%.2f\", $1 / $2; else print \"-\" }"; }

# The main comparison is the ffmpeg program as people run it, with its own thread defaults; the
# -threads 1 run shows the cost per conversion on one core.
printf '%-14s %9s %9s %6s %9s %6s %9s %9s %6s\n' conversion vantaro ffmpeg ratio ffmpeg-t1 ratio "vant-MB" "ff-t1-MB" ratio
log_sum=0; log_sum_t1=0; count=0
for entry in "${conversions[@]}"; do
  IFS='|' read -r name vopts fopts ext <<< "$entry"
  # shellcheck disable=SC2086
  read -r vt vkb <<< "$(measure "$cli" -i "$input" $vopts "$work/v.$ext")"
  # shellcheck disable=SC2086
  read -r dt _ <<< "$(measure ffmpeg -nostdin -hide_banner -loglevel error -y -i "$input" $fopts "$work/f.$ext")"
  # shellcheck disable=SC2086
  read -r ft fkb <<< "$(measure ffmpeg -nostdin -hide_banner -loglevel error -y -threads 1 -i "$input" $fopts -threads 1 "$work/f1.$ext")"
  printf '%-14s %9s %9s %6s %9s %6s %9s %9s %6s\n' "$name" "$vt" "$dt" "$(ratio "$vt" "$dt")" "$ft" "$(ratio "$vt" "$ft")" \
    "$(awk "BEGIN{printf \"%.1f\", $vkb/1024}")" "$(awk "BEGIN{printf \"%.1f\", $fkb/1024}")" "$(ratio "$vkb" "$fkb")"
  if awk "BEGIN{exit !($vt > 0 && $dt > 0 && $ft > 0)}"; then
    log_sum=$(awk "BEGIN{print $log_sum + log($vt / $dt)}")
    log_sum_t1=$(awk "BEGIN{print $log_sum_t1 + log($vt / $ft)}")
    count=$((count + 1))
  fi
done
if [ "$count" -gt 0 ]; then
  printf '%-14s %9s %9s %6s %9s %6s\n' "geometric mean" "" "" "$(awk "BEGIN{printf \"%.2f\", exp($log_sum / $count)}")" \
    "" "$(awk "BEGIN{printf \"%.2f\", exp($log_sum_t1 / $count)}")"
fi
