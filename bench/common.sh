# Sourced by the benchmarks: the generated input they all convert, and the set-up they share.
#
# make_input PATH SECONDS [VIDEO_BITRATE]
#   writes SECONDS of sharp synthetic RealVideo 2 (640x480, 25 fps) with a 440 Hz AC-3 stereo tone,
#   the size and codecs of a good RealMedia file of the 2000s, to PATH (.rm).
make_input() {
  ffmpeg -nostdin -hide_banner -loglevel error -y \
    -f lavfi -i "testsrc2=size=640x480:rate=25" -f lavfi -i "sine=frequency=440:sample_rate=44100" \
    -t "$2" -c:v rv20 -b:v "${3:-1500k}" -c:a ac3 -b:a 128k -ac 2 "$1"
}

# prepare_timed_run SECONDS
#   installs what the project and /usr/bin/time need, builds, and sets cli (the built vantaro-cli, or
#   the one VANTARO_BENCH_CLI names, to time another build against this one), work (a temporary
#   folder removed when the script exits) and input (SECONDS of make_input in it).
prepare_timed_run() {
  scripts/install-deps.sh > /dev/null
  command -v /usr/bin/time > /dev/null || { apt-get install -y -qq --no-install-recommends time > /dev/null; }
  if [ -n "${VANTARO_BENCH_CLI:-}" ]; then
    cli=$VANTARO_BENCH_CLI
  else
    scripts/build.sh build > /dev/null
    cli=$PWD/build/cli/vantaro-cli
  fi
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  input=$work/input.rm
  make_input "$input" "$1"
}
