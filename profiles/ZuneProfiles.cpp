// Lists of the Zune profiles.

#include "ListFillers.h"
#include "SharedLists.h"

namespace {

struct TZuneDefaults {
  TItemList VideoCodecs;  // the first is chosen
  const char* AudioCodec;
  const char* VideoBitrate;
  bool AnyFrameRate;  // the standard rates with "Auto", else 29.97 fps only
  const char* SamplingRate;
};

void FillZuneLists(const TProfileLists& Lists, const TZuneDefaults& Zune) {
  FillAndChoose(Lists.ComboVideoCodec, Zune.VideoCodecs, Zune.VideoCodecs.front());
  FillSingle(Lists.ComboAudioCodec, Zune.AudioCodec);
  // The first size keeps the trailing space the player's lists always showed.
  FillAndChoose(Lists.ComboVideoSize, {"320 x 240 ", "640 x 480"}, "320 x 240 ");
  FillAndChoose(Lists.ComboVideoBitrate, {"256 Kbps", "512 Kbps", "768 Kbps", "1200 Kbps", "1500 Kbps", "2000 Kbps"},
                Zune.VideoBitrate);
  if (Zune.AnyFrameRate)
    FillAndChoose(Lists.ComboVideoFramerate, StandardFrameRates, "Auto");
  else
    FillSingle(Lists.ComboVideoFramerate, "29.97 fps");
  FillAndChoose(Lists.ComboAudioBitrate, StandardAudioBitrates, "128 Kbps");
  FillAndChoose(Lists.ComboSamplingRate, SpacedSampleRates, Zune.SamplingRate);
  ChooseStereoOriginal(Lists);
}

}  // namespace

void FillZuneMpeg4Lists(const TProfileLists& Lists) {
  FillZuneLists(Lists, {{"MPEG4", "H264"}, "mpeg4aac", "1500 Kbps", false, "44100 Hz"});
}

void FillZuneWMVLists(const TProfileLists& Lists) {
  FillZuneLists(Lists, {{"WMV2"}, "wmav2", "1200 Kbps", true, "48000 Hz"});
}

void FillZuneAVCLists(const TProfileLists& Lists) {
  FillZuneLists(Lists, {{"H264"}, "mpeg4aac", "1500 Kbps", false, "44100 Hz"});
}
