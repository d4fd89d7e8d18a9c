# Sourced by the benchmarks: the generated input they all convert.
#
# make_input PATH SECONDS [VIDEO_BITRATE]
#   writes SECONDS of sharp synthetic RealVideo 2 (640x480, 25 fps) with a 440 Hz AC-3 stereo tone,
#   the size and codecs of a good RealMedia file of the 2000s, to PATH (.rm).
make_input() {
  ffmpeg -nostdin -hide_banner -loglevel error -y \
    -f lavfi -i "testsrc2=size=640x480:rate=25" -f lavfi -i "sine=frequency=440:sample_rate=44100" \
    -t "$2" -c:v rv20 -b:v "${3:-1500k}" -c:a ac3 -b:a 128k -ac 2 "$1"
}
