#!/usr/bin/env bash
# Every offered profile against the ffmpeg program doing the same conversion. For each entry of
# `vantaro-cli --list-profiles`, the profile's engine options (`--profile ... --dry-run`) are written
# as the ffmpeg program's options; the two programs then convert the same generated input in
# alternating pairs, and the median wall time and peak memory of REPEATS runs of each are printed
# with their ratio. Last come the geometric mean of the time ratios over the profiles with video,
# and the worst of them.
#
#   bench/run.sh --all-profiles [SECONDS] [REPEATS] [MATCH]
#       (defaults: 20 s of input, 3 pairs; MATCH keeps the profiles whose name contains it)
#
# Vantaro is timed as people run it: `vantaro-cli --profile`, the window's queue with its probe of
# the input and its check of the output. The ffmpeg program runs with its own thread defaults.
# Profiles with AMR-NB sound have no ffmpeg side: this FFmpeg has no AMR-NB encoder of its own.
# Nothing outside a temporary folder is written.
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/common.sh
seconds=${1:-20}
repeats=${2:-3}
match=${3:-}

prepare_timed_run "$seconds"
mkdir "$work/v" "$work/f"

# The ffmpeg program's options for the engine's named options in Words (a dry-run command without
# its first word and its output file), into the array ffmpeg_options.
translate() {
  ffmpeg_options=()
  while [ $# -gt 0 ]; do
    local name=$1 value=${2:-}
    case $name in
      -i | -ar | -ac | -r | -s | -aspect | -f | -pix_fmt | -crf | -preset | -movflags | -x265-params | \
        -deadline | -cpu-used | -row-mt | -maxrate | -minrate | -bufsize | -target)
        ffmpeg_options+=("$name" "$value") ;;
      -acodec) case $value in
          libfaac) value=aac ;;
          vorbis) value=libvorbis ;;
          libamr_nb) return 1 ;;
        esac
        ffmpeg_options+=(-c:a "$value") ;;
      -vcodec) ffmpeg_options+=(-c:v "$value") ;;
      -ab) ffmpeg_options+=(-b:a "$value") ;;
      -vb | -b) ffmpeg_options+=(-b:v "$value") ;;
      -gop) ffmpeg_options+=(-g "$value") ;;
      -vtag) ffmpeg_options+=(-tag:v "$value") ;;
      -atag) ffmpeg_options+=(-tag:a "$value") ;;
      -vol) [ "$value" = 256 ] || ffmpeg_options+=(-af "volume=$value/256") ;;
      -vn | -an | -sn) ffmpeg_options+=("$name"); shift; continue ;;
      *) echo "no ffmpeg option for $name" >&2; return 1 ;;
    esac
    shift 2
  done
}

# Runs a command once; prints "SECONDS KILOBYTES" of it, or "nan nan" when it failed.
measure_once() {
  if ! /usr/bin/time -f "%e %M" -o "$work/time.txt" "$@" > /dev/null 2> "$work/err.log"; then
    echo "FAILED: $*" >&2; sed -n 1,5p "$work/err.log" >&2; echo "nan nan"; return
  fi
  cat "$work/time.txt"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN{ if (a == a + 0 && b > 0) printf "%.2f", a / b; else print "-" }'; }
megabytes() { awk -v k="$1" 'BEGIN{ if (k == k + 0) printf "%.0f", k / 1024; else print "-" }'; }

printf '%s s of 640x480 RealVideo 2 + AC-3, median of %s alternating pairs, %s cores\n' "$seconds" "$repeats" "$(nproc)"
printf '%-46s %8s %8s %6s %7s %7s\n' profile vantaro ffmpeg ratio "V-MB" "F-MB"
log_sum=0 count=0 worst=0 worst_name=""
while IFS= read -r profile; do
  case $profile in *-----*) continue ;; esac
  [ -z "$match" ] || [[ $profile == *"$match"* ]] || continue
  line=$("$cli" --profile "$profile" --out "$work/v" --overwrite --no-tags --dry-run "$input")
  eval "words=(${line#vantaro-cli })"
  video=yes
  for word in "${words[@]}"; do [ "$word" != -vn ] || video=no; done
  output=${words[-1]}
  ffmpeg_side=yes
  translate "${words[@]:0:${#words[@]}-1}" || ffmpeg_side=no
  vt=() vk=() ft=() fk=()
  for _ in $(seq "$repeats"); do
    read -r t k <<< "$(measure_once "$cli" --profile "$profile" --out "$work/v" --overwrite --no-tags "$input")"
    vt+=("$t") vk+=("$k")
    if [ $ffmpeg_side = yes ]; then
      read -r t k <<< "$(measure_once ffmpeg -nostdin -hide_banner -loglevel error -y "${ffmpeg_options[@]}" \
        "$work/f/$(basename "$output")")"
      ft+=("$t") fk+=("$k")
    fi
  done
  v=$(printf '%s\n' "${vt[@]}" | median) vm=$(printf '%s\n' "${vk[@]}" | median)
  f=- fm=-
  if [ $ffmpeg_side = yes ]; then
    f=$(printf '%s\n' "${ft[@]}" | median) fm=$(printf '%s\n' "${fk[@]}" | median)
  fi
  r=$(ratio "$v" "$f")
  printf '%-46s %8s %8s %6s %7s %7s%s\n' "$profile" "$v" "$f" "$r" "$(megabytes "$vm")" "$(megabytes "$fm")" \
    "$([ $video = yes ] || echo '  (sound only)')"
  if [ $video = yes ] && [ "$r" != - ]; then
    log_sum=$(awk -v s="$log_sum" -v r="$r" 'BEGIN{print s + log(r)}')
    count=$((count + 1))
    if awk -v r="$r" -v w="$worst" 'BEGIN{exit !(r > w)}'; then worst=$r worst_name=$profile; fi
  fi
done < <("$cli" --list-profiles)
if [ "$count" -gt 0 ]; then
  printf 'profiles with video: %d, geometric mean of the ratios %.2f, worst %s (%s)\n' "$count" \
    "$(awk -v s="$log_sum" -v n="$count" 'BEGIN{print exp(s / n)}')" "$worst" "$worst_name"
fi
