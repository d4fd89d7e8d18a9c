#pragma once
// The formats of today's players, chosen by quality rather than bitrate: for each of their catalogue
// rows the encoders, and what the "Video Quality" steps mean to the row's video encoder.

#include <array>
#include <cstdint>

// The "Video Quality" items of these rows, best first.
constexpr std::array<const char*, 4> QualitySteps = {"Best", "High", "Normal", "Small"};

struct TQualityFormat {
  const char* VideoEncoder;  // "" for a sound-only row
  const char* AudioEncoder;
  // The encoder's constant-quality value (its CRF) for each of QualitySteps.
  std::array<int32_t, 4> QualityValues;
  // The encoder's speed settings, one "name=value" a line: fast enough that a 640 x 480 picture is
  // converted in real time on two cores.
  const char* SpeedOptions;
  bool FastStart;  // MP4: the index at the front, so that players start before the whole file is read
};

// The format of a catalogue row, or null for a row that is not chosen by quality.
const TQualityFormat* FindQualityFormat(int32_t ProfileId);
