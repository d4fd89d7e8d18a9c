#!/usr/bin/env bash
# Quality benchmark for today's formats: converts the same inputs with the "MP4 - MPEG4 Video"
# default and with each entry chosen by quality at "Normal", through vantaro-cli --profile, and
# prints for each the file size, the SSIM of its pictures against the source's (the ffmpeg
# program's ssim filter) and the conversion's speed as a multiple of real time.
#
#   bench/quality.sh [REAL_SAMPLE] [SECONDS]
#
# REAL_SAMPLE defaults to the RealVideo 3 sample of the shared test data; the generated input is
# SECONDS (default 10) of sharp synthetic 640x480 RealVideo 2 at 25 fps with AC-3, written into a
# temporary folder. Nothing outside that folder is written.
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/common.sh
real=${1:-/work/shared/testdata/realmedia/rv30-cook-176x144.rm}
seconds=${2:-10}

scripts/build.sh build > /dev/null
cli=$PWD/build/cli/vantaro-cli

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
generated=$work/generated-640x480.rm
make_input "$generated" "$seconds" 3000k

profiles=(
  "MP4 - MPEG4 Video (*.mp4)"
  "MP4 - H.264 + AAC, plays everywhere (*.mp4)"
  "MKV - H.265 + Opus, smallest (*.mkv)"
  "MP4 - AV1 + Opus (*.mp4)"
  "WebM - VP9 + Opus (*.webm)"
)

# Seconds of the first video stream of a file, as the ffmpeg program decodes it.
video_seconds() {
  ffprobe -v error -select_streams v:0 -show_entries format=duration -of csv=p=0 "$1"
}

# The SSIM ("All") of the output's pictures against the source's, frame by frame.
ssim() {
  ffmpeg -nostdin -hide_banner -i "$1" -i "$2" -lavfi "[0:v][1:v]ssim" -f null - 2>&1 |
    sed -n 's/.*SSIM .* All:\([0-9.]*\).*/\1/p' | tail -1
}

for input in "$real" "$generated"; do
  duration=$(video_seconds "$input")
  echo "$(basename "$input") (${duration} s)"
  printf '  %-46s %10s %7s %8s %7s\n' entry bytes size ssim speed
  reference_bytes=""
  for profile in "${profiles[@]}"; do
    out=$work/out
    rm -rf "$out" && mkdir "$out"
    start=$(date +%s.%N)
    "$cli" --profile "$profile" --out "$out" "$input" > "$work/cli.log" 2>&1 || {
      echo "  FAILED: $profile" >&2; tail -3 "$work/cli.log" >&2; continue; }
    elapsed=$(awk -v s="$start" -v e="$(date +%s.%N)" 'BEGIN{print e - s}')
    file=$(find "$out" -type f | head -1)
    bytes=$(stat -c %s "$file")
    [ -n "$reference_bytes" ] || reference_bytes=$bytes
    printf '  %-46s %10d %6.2fx %8s %6.1fx\n' "$profile" "$bytes" \
      "$(awk -v b="$bytes" -v r="$reference_bytes" 'BEGIN{print b / r}')" "$(ssim "$file" "$input")" \
      "$(awk -v d="$duration" -v t="$elapsed" 'BEGIN{print d / t}')"
  done
done
echo "size: against the MP4 - MPEG4 Video default; speed: seconds of input per second of conversion"
