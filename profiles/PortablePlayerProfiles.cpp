// Lists of the Archos, Creative Zen Vision and iRiver PMP100 profiles. The Archos AV500 lists are
// the base; the others change a few choices.

#include "ListFillers.h"
#include "SharedLists.h"

void FillArchosAV500Lists(const TProfileLists& Lists) {
  FillSingle(Lists.ComboVideoCodec, "MPEG4");
  FillAndChoose(Lists.ComboAudioCodec, {"mp3", "mp2"}, "mp3");
  FillAndChoose(Lists.ComboVideoBitrate, StandardVideoBitrates, "1200 Kbps");
  FillAndChoose(Lists.ComboVideoSize, {"Auto", "160 x 120", "320 x 240", "480 x 272", "720 x 480", "640 x 480"},
                "480 x 272");
  FillAndChoose(Lists.ComboVideoFramerate, StandardFrameRates, "Auto");
  FillAndChoose(Lists.ComboAudioBitrate, StandardAudioBitrates, "128 Kbps");
  FillAndChoose(Lists.ComboSamplingRate, StandardSampleRates, "48000 Hz");
}

void FillArchosAV700Lists(const TProfileLists& Lists) {
  FillArchosAV500Lists(Lists);
  ChooseItem(Lists.ComboVideoSize, "720 x 480");
  FillAndChoose(Lists.ComboVideoBitrate, {"1000 Kbps", "1200 Kbps", "1500 Kbps", "2000 Kbps", "2500 Kbps"},
                "2000 Kbps");
}

void FillCreativeZenVisionLists(const TProfileLists& Lists) {
  FillArchosAV500Lists(Lists);
  ChooseItem(Lists.ComboVideoSize, "640 x 480");
}

void FillIRiverPMP100Lists(const TProfileLists& Lists) { FillCreativeZenVisionLists(Lists); }
