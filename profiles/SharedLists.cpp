/*
 * Defines the item lists that several profiles share, and two steps that fill and choose in them.
 * The items are the exact texts shown and matched by ChooseItem, so a changed spelling in a list
 * or in a profile's chosen text leaves that list with nothing chosen.
 */
#include "SharedLists.h"

const TItemList StandardVideoSizes = {
    "Original Video Size", "128 x 96 (SQCIF)", "160 x 120 (QVGA)", "176 x 120", "176 x 144 (QCIF)", "192 x 144",
    "208 x 176",           "220 x 176",        "240 x 180",        "320 x 200", "320 x 240 (VGA)",  "352 x 240",
    "352 x 288 (CIF)",     "480 x 272",        "480 x 360",        "480 x 480", "480 x 576",        "624 x 352",
    "640 x 352",           "640 x 480",        "704 x 576 (4CIF)", "720 x 480", "720 x 576"};

// The MOV, MP4, MPEG and WMV profiles choose their default bitrates in this list through
// FillStandardLists, so those choices must stay among these items.
const TItemList StandardVideoBitrates = {"192 Kbps",  "200 Kbps",  "216 Kbps",  "384 Kbps",  "512 Kbps",
                                         "640 Kbps",  "768 Kbps",  "1000 Kbps", "1200 Kbps", "1500 Kbps",
                                         "1600 Kbps", "2000 Kbps", "2500 Kbps"};

const TItemList HighVideoBitrates = {"1200 Kbps", "1500 Kbps", "2000 Kbps", "2500 Kbps", "3000 Kbps"};

const char* const SameAsSourceRate = "Same as source";
const TItemList StandardFrameRates = {"Auto",     "14.985 fps", "15.0 fps", "23.975 fps",
                                      "25.0 fps", "29.97 fps",  "30.0 fps"};

const TItemList StandardAudioBitrates = {"32 Kbps",  "40 Kbps",  "48 Kbps",  "64 Kbps",  "80 Kbps",
                                         "96 Kbps",  "112 Kbps", "128 Kbps", "160 Kbps", "192 Kbps",
                                         "224 Kbps", "256 Kbps", "320 Kbps"};

const TItemList AmrBitrates = {"4750 bps", "5150 bps", "5900 bps",  "6700 bps",
                               "7400 bps", "7950 bps", "10200 bps", "12200 bps"};

const TItemList StandardSampleRates = {"8000 Hz",  "16000 Hz", "22050 Hz", "32000 Hz",
                                       "44100 Hz", "48000 Hz", "54000 Hz", "96000 Hz"};

// Differs from StandardSampleRates only in the first item's two spaces; a profile that fills this
// list must choose "8000  Hz" with both spaces.
const TItemList SpacedSampleRates = {"8000  Hz", "16000 Hz", "22050 Hz", "32000 Hz",
                                     "44100 Hz", "48000 Hz", "54000 Hz", "96000 Hz"};

const TItemList AudioChannelItems = {"Stereo", "Mono"};

const TItemList AspectRatioItems = {"Original", "4:3", "16:9"};

// The video codec, audio codec, channel and aspect lists are left as they are.
void FillBitrateSizeFrameRate(const TProfileLists& Lists) {
  Lists.ComboVideoSize.Fill(StandardVideoSizes);
  Lists.ComboVideoBitrate.Fill(StandardVideoBitrates);
  Lists.ComboVideoFramerate.Fill(StandardFrameRates);
  Lists.ComboAudioBitrate.Fill(StandardAudioBitrates);
  Lists.ComboSamplingRate.Fill(StandardSampleRates);
}

// Neither list is refilled: both keep the items PrepareSettingLists put there, and ChooseItem
// finds them by text.
void ChooseStereoOriginal(const TProfileLists& Lists) {
  ChooseItem(Lists.ComboAudioChannels, "Stereo");
  ChooseItem(Lists.ComboAspectRatio, "Original");
}
