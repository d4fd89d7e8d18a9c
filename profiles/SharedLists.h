#pragma once
// Item lists that several profiles put into the setting lists.

#include <string>
#include <vector>

#include "SettingList.h"

using TItemList = std::vector<std::string>;

extern const TItemList StandardVideoSizes;     // "Original Video Size", then 22 sizes
extern const TItemList StandardVideoBitrates;  // "192 Kbps" .. "2500 Kbps"
extern const TItemList HighVideoBitrates;      // "1200 Kbps" .. "3000 Kbps"
// The frame-rate item of today's formats that keeps the source's pictures and their times.
extern const char* const SameAsSourceRate;
extern const TItemList StandardFrameRates;     // "Auto", then six rates
extern const TItemList StandardAudioBitrates;  // "32 Kbps" .. "320 Kbps"
extern const TItemList AmrBitrates;            // the eight AMR-NB modes, in "bps"
extern const TItemList StandardSampleRates;    // "8000 Hz" .. "96000 Hz"
extern const TItemList SpacedSampleRates;      // the same, but "8000  Hz" with two spaces
extern const TItemList AudioChannelItems;      // "Stereo", "Mono"
extern const TItemList AspectRatioItems;       // "Original", "4:3", "16:9"

// Fills the size, video bitrate, frame-rate, audio bitrate and sampling lists with the standard
// lists and chooses nothing; the caller chooses afterwards.
void FillBitrateSizeFrameRate(const TProfileLists& Lists);

// Chooses "Stereo" and "Original", as most profiles do.
void ChooseStereoOriginal(const TProfileLists& Lists);
