/*
 * Maps a track-bar label's percent to its engine volume by a linear search of the eleven steps; a
 * percent not listed, such as 50, gives -1.
 */
#include "VolumeTable.h"

const TVolumeStep VolumeSteps[VolumeStepCount] = {{200, 600}, {180, 450}, {160, 400}, {140, 350},
                                                  {120, 300}, {100, 255}, {80, 200},  {60, 150},
                                                  {40, 100},  {20, 50},   {0, 1}};

int32_t VolumeValueForPercent(int Percent) {
  for (const TVolumeStep& Step : VolumeSteps)
    if (Step.Percent == Percent) return Step.VolumeValue;
  return -1;
}
