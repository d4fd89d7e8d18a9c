// Lists of the PSP and PS3 profiles.

#include "ListFillers.h"
#include "SharedLists.h"

// Only the exact texts "Small File Size" and "Normal Quality" are told apart; any other Quality
// text takes the high settings, 368 x 208 and 768 Kbps.
void FillPSPLists(const TProfileLists& Lists, const std::string& Quality) {
  const bool Small = Quality == "Small File Size";
  FillAndChoose(Lists.ComboVideoCodec, {"MPEG4", "H264", "XVID"}, "MPEG4");
  FillSingle(Lists.ComboAudioCodec, "mpeg4aac");
  FillAndChoose(Lists.ComboVideoSize, {"160 x 112", "320 x 240", "368 x 208", "480 x 272"},
                Small ? "160 x 112" : "368 x 208");
  // There is one bitrate item for each quality, so the user cannot pick another bitrate for a PSP
  // file.
  FillSingle(Lists.ComboVideoBitrate, Small ? "216 Kbps" : Quality == "Normal Quality" ? "512 Kbps" : "768 Kbps");
  FillAndChoose(Lists.ComboVideoFramerate, {"14.985 fps", "29.97 fps"}, "29.97 fps");
  FillAndChoose(Lists.ComboAudioBitrate, {"32 Kbps", "48 Kbps", "64 Kbps", "96 Kbps", "128 Kbps", "160 Kbps"},
                "64 Kbps");
  FillSingle(Lists.ComboSamplingRate, "24000 Hz");
  ChooseStereoOriginal(Lists);
}

namespace {

// All three PS3 profiles share these fixed codecs, rates and sampling items. Size and VideoBitrate
// must be among Sizes and HighVideoBitrates, or that list is left with nothing chosen.
void FillPS3Family(const TProfileLists& Lists, const TItemList& Sizes, const std::string& Size,
                   const std::string& VideoBitrate) {
  FillSingle(Lists.ComboVideoCodec, "H264");
  FillSingle(Lists.ComboAudioCodec, "mpeg4aac");
  FillAndChoose(Lists.ComboVideoSize, Sizes, Size);
  FillAndChoose(Lists.ComboVideoBitrate, HighVideoBitrates, VideoBitrate);
  FillSingle(Lists.ComboVideoFramerate, "29.97 fps");
  FillAndChoose(Lists.ComboAudioBitrate, StandardAudioBitrates, "96 Kbps");
  FillAndChoose(Lists.ComboSamplingRate, SpacedSampleRates, "44100 Hz");
  ChooseStereoOriginal(Lists);
}

}  // namespace

void FillPS3Lists(const TProfileLists& Lists) {
  FillPS3Family(Lists, {"640 x 480", "720 x 480", "720 x 576"}, "720 x 480", "1200 Kbps");
}

void FillPS3720PLists(const TProfileLists& Lists) { FillPS3Family(Lists, {"1280 x 720"}, "1280 x 720", "2000 Kbps"); }

void FillPS31080PLists(const TProfileLists& Lists) {
  // The only size item, and the one chosen, has 1072 rows rather than 1080.
  FillPS3Family(Lists, {"1920 x 1072"}, "1920 x 1072", "2000 Kbps");
}
