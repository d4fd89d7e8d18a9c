// Lists of today's video formats, chosen by quality rather than bitrate.

#include "ListFillers.h"
#include "QualityFormats.h"
#include "SharedLists.h"

void FillQualityVideoLists(const TProfileLists& Lists, const std::string& VideoCodec, const std::string& AudioCodec) {
  FillSingle(Lists.ComboVideoCodec, VideoCodec);
  FillSingle(Lists.ComboAudioCodec, AudioCodec);
  FillAndChoose(Lists.ComboVideoBitrate, TItemList(QualitySteps.begin(), QualitySteps.end()), "Normal");
  FillAndChoose(Lists.ComboVideoSize, StandardVideoSizes, "Original Video Size");
  // RealVideo often carries fewer pictures than its header's rate (RMVB a varying number): the source's
  // own pictures at their own times, none added.
  TItemList FrameRates = {SameAsSourceRate};
  FrameRates.insert(FrameRates.end(), StandardFrameRates.begin(), StandardFrameRates.end());
  FillAndChoose(Lists.ComboVideoFramerate, FrameRates, SameAsSourceRate);
  // Opus keeps its 48 kHz; AAC-LC at 128 kbit/s and 48 kHz as the players of today expect.
  if (AudioCodec == "opus") {
    FillAndChoose(Lists.ComboAudioBitrate, StandardAudioBitrates, "96 Kbps");
    FillSingle(Lists.ComboSamplingRate, "48000 Hz");
  } else {
    FillAndChoose(Lists.ComboAudioBitrate, StandardAudioBitrates, "128 Kbps");
    FillAndChoose(Lists.ComboSamplingRate, StandardSampleRates, "48000 Hz");
  }
  ChooseStereoOriginal(Lists);
}
