#include "DeviceFormats.h"

namespace {

// Apple's players read the iPod variant of MP4, the PSP its own; both keep the ".mp4" name.
const TDeviceFormat Phone{"3GPP phone", ""};
const TDeviceFormat IPod{"iPod", "ipod"};
const TDeviceFormat AppleTV{"Apple TV", "ipod"};
const TDeviceFormat IPodTouch{"iPod Touch", "ipod"};
const TDeviceFormat IPhone{"iPhone", "ipod"};
const TDeviceFormat Zune{"Zune", ""};
const TDeviceFormat PSP{"PSP", "psp"};
const TDeviceFormat PS3{"PS3", ""};
const TDeviceFormat Archos{"Archos", ""};
const TDeviceFormat ZenVision{"Creative Zen Vision", ""};
const TDeviceFormat IRiver{"iRiver PMP100", ""};
const TDeviceFormat BlackBerry{"BlackBerry", ""};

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
}
