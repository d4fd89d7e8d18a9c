// Lists of the iPod, iPod Touch, iPhone and Apple TV profiles.

#include "ListFillers.h"
#include "SharedLists.h"

namespace {

// Video bitrate items shared by every FillPlayerLists caller; each VideoBitrate passed in, from
// 512 to 1500 Kbps, is one of these items, while the Apple TV H.264 profile uses its own longer
// list.
const TItemList PlayerVideoBitrates = {"512 Kbps", "800 Kbps", "1200 Kbps", "1500 Kbps", "2500 Kbps"};

// What the MPEG-4 players share: one frame size, AAC audio, any frame rate, 44100 Hz.
void FillPlayerLists(const TProfileLists& Lists, const TItemList& VideoCodecs, const std::string& Size,
                     const std::string& VideoBitrate, const std::string& AudioBitrate) {
  // The first codec in VideoCodecs becomes the default, so the list must hold at least one item;
  // the iPod family and the iPhone get "MPEG4", with "H264" as the alternative.
  FillAndChoose(Lists.ComboVideoCodec, VideoCodecs, VideoCodecs.front());
  FillSingle(Lists.ComboAudioCodec, "mpeg4aac");
  FillSingle(Lists.ComboVideoSize, Size);
  FillAndChoose(Lists.ComboVideoBitrate, PlayerVideoBitrates, VideoBitrate);
  FillAndChoose(Lists.ComboAudioBitrate, StandardAudioBitrates, AudioBitrate);
  FillAndChoose(Lists.ComboVideoFramerate, StandardFrameRates, "Auto");
  FillAndChoose(Lists.ComboSamplingRate, StandardSampleRates, "44100 Hz");
}

// The iPod and the iPod Touch differ only in their normal size and bitrates; only their wide
// screen variant resets the channel and aspect choices.
struct TIPodDefaults {
  // These items are chosen in Normal mode; Extra mode uses only NormalAudioBitrate, pairing it
  // with 640 x 480 at 1500 Kbps.
  const char* NormalSize;
  const char* NormalVideoBitrate;
  const char* NormalAudioBitrate;
};

void FillIPodFamily(const TProfileLists& Lists, const std::string& Mode, const TIPodDefaults& Normal) {
  const TItemList Codecs = {"MPEG4", "H264"};
  // The match is exact: any Mode other than "Wide Screen" or "Extra", including "Normal" and
  // unknown text, takes the normal branch.
  if (Mode == "Wide Screen") {
    FillPlayerLists(Lists, Codecs, "720 x 406", "1500 Kbps", "128 Kbps");
    ChooseStereoOriginal(Lists);
  } else if (Mode == "Extra") {
    FillPlayerLists(Lists, Codecs, "640 x 480", "1500 Kbps", Normal.NormalAudioBitrate);
  } else {
    FillPlayerLists(Lists, Codecs, Normal.NormalSize, Normal.NormalVideoBitrate, Normal.NormalAudioBitrate);
  }
}

}  // namespace

void FillIPodLists(const TProfileLists& Lists, const std::string& Mode) {
  FillIPodFamily(Lists, Mode, {"320 x 240", "512 Kbps", "64 Kbps"});
}

void FillIPodTouchLists(const TProfileLists& Lists, const std::string& Mode) {
  FillIPodFamily(Lists, Mode, {"480 x 320", "1200 Kbps", "80 Kbps"});
}

void FillIPhoneLists(const TProfileLists& Lists, const std::string& Size) {
  // Only the exact item "480 x 320" counts as small and gets 1200/80 Kbps; any other size, such as
  // "640 x 480", gets 1500/128 Kbps and still becomes the single size item.
  const bool Small = Size == "480 x 320";
  FillPlayerLists(Lists, {"MPEG4", "H264"}, Size, Small ? "1200 Kbps" : "1500 Kbps", Small ? "80 Kbps" : "128 Kbps");
  ChooseStereoOriginal(Lists);
}

void FillAppleTVLists(const TProfileLists& Lists, const std::string& Quality) {
  // "Normal" gives 1200/96 Kbps, while "Good" or any other text gives 1500/128 Kbps; MPEG4 is the
  // only codec offered.
  const bool Normal = Quality == "Normal";
  FillPlayerLists(Lists, {"MPEG4"}, "640 x 480", Normal ? "1200 Kbps" : "1500 Kbps", Normal ? "96 Kbps" : "128 Kbps");
  ChooseStereoOriginal(Lists);
}

void FillAppleTVH264Lists(const TProfileLists& Lists, const std::string& Size) {
  // HD applies only to exactly "1280 x 720" and chooses 2500 Kbps at 23.975 fps; "640 x 480"
  // chooses 2000 Kbps and any other size 1200 Kbps, both at 29.97 fps.
  const bool HD = Size == "1280 x 720";
  FillSingle(Lists.ComboVideoCodec, "H264");
  FillSingle(Lists.ComboAudioCodec, "mpeg4aac");
  FillSingle(Lists.ComboVideoSize, Size);
  FillAndChoose(Lists.ComboVideoBitrate,
                {"512 Kbps", "800 Kbps", "1200 Kbps", "1500 Kbps", "2000 Kbps", "2500 Kbps", "4000 Kbps", "7000 Kbps"},
                HD                    ? "2500 Kbps"
                : Size == "640 x 480" ? "2000 Kbps"
                                      : "1200 Kbps");
  FillAndChoose(Lists.ComboAudioBitrate, StandardAudioBitrates, "64 Kbps");
  FillAndChoose(Lists.ComboVideoFramerate, StandardFrameRates, HD ? "23.975 fps" : "29.97 fps");
  // Unlike the MPEG-4 players' 44100 Hz, this profile defaults to 48000 Hz, with 64 Kbps audio.
  FillAndChoose(Lists.ComboSamplingRate, StandardSampleRates, "48000 Hz");
  ChooseStereoOriginal(Lists);
}
