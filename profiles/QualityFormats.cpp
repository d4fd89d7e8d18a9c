#include "QualityFormats.h"

namespace {

// Presets measured on sharp 640 x 480 pictures with two cores shared with other work: each still
// converts faster than real time. VP9's "good" mode is not, even at its fastest speed, so VP9 uses
// the real-time mode. x265's own progress lines are kept out of the log, and it encodes one frame at
// a time (its rows still in parallel): with frame threads its files differ from run to run on a
// busy machine (4 of 10 pairs of runs at once on two cores), and an archive compares checksums.
// That costs a fifth of its time on two cores (3.6 s against 3.0 for the benchmarks' ten seconds of
// 640 x 480); the other encoders give the same bytes with all their threads.
// Quality values: at Normal the real RealVideo 3 sample keeps at least the SSIM of the MPEG-4
// entry's 1200 kbit/s in a fifth to a quarter of its size (bench/quality.sh); Best hardly differs
// from the source, Small is for archives where size counts most.
// clang-format off
const TQualityFormat H264Aac{"libx264", "aac", {18, 21, 23, 27}, "preset=fast", true};
const TQualityFormat H265Opus{"libx265", "libopus", {16, 18, 20, 26},
                              "preset=faster\nx265-params=log-level=error:frame-threads=1", false};
const TQualityFormat AV1Opus{"libsvtav1", "libopus", {22, 27, 32, 40}, "preset=9", true};
const TQualityFormat VP9Opus{"libvpx-vp9", "libopus", {20, 26, 30, 38},
                             "deadline=realtime\ncpu-used=5\nrow-mt=1", false};
const TQualityFormat OpusAudio{"", "libopus", {0, 0, 0, 0}, "", false};
// clang-format on

}  // namespace

const TQualityFormat* FindQualityFormat(int32_t ProfileId) {
  switch (ProfileId) {
    case 71:
      return &H264Aac;
    case 72:
      return &H265Opus;
    case 73:
      return &AV1Opus;
    case 74:
      return &VP9Opus;
    case 75:
      return &OpusAudio;
    default:
      return nullptr;
  }
}
