// Lists of the BlackBerry profiles.

#include "ListFillers.h"
#include "SharedLists.h"

namespace {

// The MPEG-4 and AVI profiles use this list as it is; the 3GP profile copies it behind an "Auto"
// item.
const TItemList MobileFrameRates = {"11 fps", "15 fps", "20 fps", "24 fps", "25 fps"};
// The 3GP and AMR profiles both choose its first item through front().
const TItemList PhoneSamplingRates = {"8000  Hz", "16000 Hz"};

// The MPEG-4 and AVI profiles share everything but their codecs and sizes.
void FillBlackBerryVideoLists(const TProfileLists& Lists, const TItemList& Sizes, const std::string& Size) {
  // Fills the bitrate, size, frame rate and sampling lists with shared defaults (300 Kbps video,
  // 24 fps, 80 Kbps audio, 44100 Hz); callers fill the two codec lists themselves.
  FillAndChoose(Lists.ComboVideoBitrate, {"80 Kbps", "120 Kbps", "200 Kbps", "256 Kbps", "300 Kbps", "512 Kbps"},
                "300 Kbps");
  FillAndChoose(Lists.ComboVideoSize, Sizes, Size);
  FillAndChoose(Lists.ComboVideoFramerate, MobileFrameRates, "24 fps");
  FillAndChoose(Lists.ComboAudioBitrate, {"40 Kbps", "48 Kbps", "64 Kbps", "80 Kbps", "96 Kbps", "112 Kbps"},
                "80 Kbps");
  FillAndChoose(Lists.ComboSamplingRate, StandardSampleRates, "44100 Hz");
}

}  // namespace

void FillBlackBerryMpeg4Lists(const TProfileLists& Lists) {
  FillSingle(Lists.ComboVideoCodec, "MPEG4");
  FillSingle(Lists.ComboAudioCodec, "mpeg4aac");
  FillBlackBerryVideoLists(Lists, {"176 x 144", "240 x 180", "320 x 240"}, "320 x 240");
}

void FillBlackBerryAVILists(const TProfileLists& Lists) {
  FillSingle(Lists.ComboVideoCodec, "H263");
  FillAndChoose(Lists.ComboAudioCodec, {"mp3", "pcm_s16le"}, "mp3");
  // The AVI profile offers just the one 176 x 144 size, with mp3 or PCM audio beside H263 video.
  FillBlackBerryVideoLists(Lists, {"176 x 144"}, "176 x 144");
}

void FillBlackBerry3GPLists(const TProfileLists& Lists) {
  FillAndChoose(Lists.ComboVideoCodec, {"MPEG4", "H263"}, "MPEG4");
  FillAndChoose(Lists.ComboAudioCodec, {"amr_nb", "mpeg4aac"}, "amr_nb");
  FillAndChoose(Lists.ComboVideoBitrate,
                {"48 Kbps", "64 Kbps", "96 Kbps", "120 Kbps", "128 Kbps", "256 Kbps", "512 Kbps"}, "120 Kbps");
  FillAndChoose(Lists.ComboVideoSize, {"176 x 144", "240 x 180", "320 x 240"}, "176 x 144");
  // This is a local copy, so MobileFrameRates itself stays without "Auto"; 15 fps is chosen from
  // the six items.
  TItemList FrameRates = {"Auto"};
  FrameRates.insert(FrameRates.end(), MobileFrameRates.begin(), MobileFrameRates.end());
  FillAndChoose(Lists.ComboVideoFramerate, FrameRates, "15 fps");
  FillAndChoose(Lists.ComboAudioBitrate, AmrBitrates, "4750 bps");
  FillAndChoose(Lists.ComboSamplingRate, PhoneSamplingRates, PhoneSamplingRates.front());
}

void FillBlackBerryAMRLists(const TProfileLists& Lists) {
  // Empties the video lists as the audio-only formats do, but calls no ChooseStereoOriginal, so
  // the channel and aspect choices stay as they were.
  Lists.ComboVideoCodec.Empty();
  FillSingle(Lists.ComboAudioCodec, "amr_nb");
  Lists.ComboVideoBitrate.Empty();
  Lists.ComboVideoSize.Empty();
  Lists.ComboVideoFramerate.Empty();
  // A copy of AmrBitrates without its first item, so AmrBitrates must not be empty; 5900 bps is
  // chosen in it.
  FillAndChoose(Lists.ComboAudioBitrate, TItemList(AmrBitrates.begin() + 1, AmrBitrates.end()), "5900 bps");
  FillAndChoose(Lists.ComboSamplingRate, PhoneSamplingRates, PhoneSamplingRates.front());
}
