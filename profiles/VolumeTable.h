#pragma once
// The volume track bar: its eleven positions, the label each shows and the volume each asks the
// engine for (256 leaves the sound unchanged; "100%" asks for 255 and "0%" for 1, as it always has).

#include <cstdint>

struct TVolumeStep {
  int Percent;          // what the label says, without the "%"
  int32_t VolumeValue;  // the conversion's AudioVolume
};

// Position 0 (the top, "200%") to 10 ("0%").
constexpr int VolumeStepCount = 11;
extern const TVolumeStep VolumeSteps[VolumeStepCount];

// The volume value of the position labelled Percent; -1 when no position is.
int32_t VolumeValueForPercent(int Percent);
