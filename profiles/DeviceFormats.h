#pragma once
// What the files of a device profile must say for the device to take them: the container variant
// that writes the device's brand, the H.264 profile the device decodes, and 4:2:0 pictures. No
// level is named here: the engine declares the lowest level the stream fits (VideoLevels.h).

#include <cstdint>

#include "TaskOptions.h"

struct TDeviceFormat {
  const char* Device;   // whose files they are: "iPod", "Apple TV", "PSP" ...
  const char* Muxer;    // "ipod" (brand "M4V "), "psp" (brand "MSNV"), "" for the extension's own container
  int32_t H264Profile;  // 66 Baseline, 77 Main (FFmpeg's profile numbers); 0 leaves the encoder's own
};

// The device of a catalogue row, or null for a row that is no device profile (the general video
// and audio formats, the placeholders, the BlackBerry AMR sound row).
const TDeviceFormat* FindDeviceFormat(int32_t ProfileId);

// Adds what the row's device needs to the options the row's builder wrote: the container variant
// (FileFormat), and for a video output 4:2:0 pictures and, with libx264, the device's H.264 profile
// (as lines of ExtOptions). Rows that are no device profile are left as they are.
void ApplyDeviceFormat(int32_t ProfileId, TOutputOptions& OutputOptions);
