#include "DeviceFormats.h"

#include <string>

namespace {

constexpr int32_t Baseline = 66;  // FF_PROFILE_H264_BASELINE: x264 writes Constrained Baseline
constexpr int32_t Main = 77;      // FF_PROFILE_H264_MAIN

// Apple's players read the iPod variant of MP4, the PSP its own; both keep the ".mp4" name. The
// players' and phones' H.264 is Baseline, the Apple TV's Main; the PSP decodes Main. The PS3 takes
// High, the encoder's own; the Archos, Creative and iRiver players take no H.264 and name none.
const TDeviceFormat Phone{"3GPP phone", "", Baseline};
const TDeviceFormat IPod{"iPod", "ipod", Baseline};
const TDeviceFormat AppleTV{"Apple TV", "ipod", Main};
const TDeviceFormat IPodTouch{"iPod Touch", "ipod", Baseline};
const TDeviceFormat IPhone{"iPhone", "ipod", Baseline};
const TDeviceFormat Zune{"Zune", "", Baseline};
const TDeviceFormat PSP{"PSP", "psp", Main};
const TDeviceFormat PS3{"PS3", "", 0};
const TDeviceFormat Archos{"Archos", "", 0};
const TDeviceFormat ZenVision{"Creative Zen Vision", "", 0};
const TDeviceFormat IRiver{"iRiver PMP100", "", 0};
const TDeviceFormat BlackBerry{"BlackBerry", "", Baseline};

void AddExtOption(TOutputOptions& OutputOptions, const std::string& Line) {
  if (!OutputOptions.ExtOptions.empty()) OutputOptions.ExtOptions += '\n';
  OutputOptions.ExtOptions += Line;
}

}  // namespace

const TDeviceFormat* FindDeviceFormat(int32_t ProfileId) {
  if (ProfileId == 0 || ProfileId == 1) return &Phone;
  if (ProfileId >= 3 && ProfileId <= 6) return &IPod;
  if (ProfileId >= 7 && ProfileId <= 12) return &AppleTV;
  if (ProfileId >= 13 && ProfileId <= 15) return &IPodTouch;
  if (ProfileId >= 18 && ProfileId <= 20) return &IPhone;
  if (ProfileId >= 49 && ProfileId <= 51) return &Zune;
  if (ProfileId >= 53 && ProfileId <= 56) return &PSP;
  if (ProfileId >= 58 && ProfileId <= 61) return &PS3;
  if (ProfileId == 63 || ProfileId == 64) return &Archos;
  if (ProfileId == 65) return &ZenVision;
  if (ProfileId == 66) return &IRiver;
  if (ProfileId >= 67 && ProfileId <= 69) return &BlackBerry;
  return nullptr;
}

void ApplyDeviceFormat(int32_t ProfileId, TOutputOptions& OutputOptions) {
  const TDeviceFormat* Device = FindDeviceFormat(ProfileId);
  if (!Device) return;
  if (*Device->Muxer) OutputOptions.FileFormat = Device->Muxer;
  if (OutputOptions.DisableVideo) return;
  AddExtOption(OutputOptions, "pix_fmt=yuv420p");
  // "vprofile": the codec context's profile for the video encoder only (an audio encoder would take
  // 66 as a profile of its own).
  if (Device->H264Profile != 0 && OutputOptions.VideoCodec == "libx264")
    AddExtOption(OutputOptions, "vprofile=" + std::to_string(Device->H264Profile));
}
