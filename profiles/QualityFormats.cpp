#include "QualityFormats.h"

namespace {

// Presets measured on 640 x 480 pictures with two cores: each converts faster than real time while
// keeping most of its encoder's compression. The VP9 "good" mode at speed 5 with row threads is
// about as fast as x265's "faster". x265's own progress lines are kept out of the log.
// Quality values: Normal is about the picture of the MPEG-4 entry's 1200 kbit/s on old soft sources,
// Best hardly differs from the source, Small is for archives where size counts most.
// clang-format off
const TQualityFormat H264Aac{"libx264", "aac", {18, 21, 23, 27}, "preset=fast", true};
const TQualityFormat H265Opus{"libx265", "libopus", {20, 24, 28, 32},
                              "preset=faster\nx265-params=log-level=error", false};
const TQualityFormat AV1Opus{"libsvtav1", "libopus", {22, 27, 32, 40}, "preset=9", true};
const TQualityFormat VP9Opus{"libvpx-vp9", "libopus", {24, 30, 34, 40}, "deadline=good\ncpu-used=5\nrow-mt=1", false};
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
