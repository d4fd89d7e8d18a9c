// Lists of the general video formats: 3GP, 3G2, AVI, MOV, MP4, MPEG-1, MPEG-2, RM, WMV, SWF and FLV.

#include "ListFillers.h"
#include "SharedLists.h"

namespace {

// Both phone formats show the same lists. The sampling items say "bps" although they are rates;
// only their leading numbers are read.
void FillMobileLists(const TProfileLists& Lists) {
  // Fills its own codec, size, bitrate, rate and sampling lists rather than the standard ones,
  // since phone sizes and bitrates are far smaller.
  FillAndChoose(Lists.ComboVideoCodec, {"MPEG4", "H263", "H264"}, "MPEG4");
  FillAndChoose(Lists.ComboAudioCodec, {"amr_nb", "mpeg4aac"}, "amr_nb");
  FillAndChoose(Lists.ComboVideoSize,
                {"128 x 96 (SQCIF)", "160 x 120 (QVGA)", "176 x 144 (QCIF)", "208 x 176", "220 x 176",
                 "320 x 240 (VGA)", "352 x 288 (CIF)"},
                "176 x 144 (QCIF)");
  FillAndChoose(Lists.ComboVideoBitrate, {"48 Kbps", "64 Kbps", "96 Kbps", "128 Kbps", "256 Kbps", "512 Kbps"},
                "128 Kbps");
  // This frame-rate list adds "11 fps" and writes "15 fps" where the standard list has "15.0 fps".
  FillAndChoose(Lists.ComboVideoFramerate, {"Auto", "11 fps", "14.985 fps", "15 fps"}, "Auto");
  FillAndChoose(Lists.ComboAudioBitrate, AmrBitrates, "7400 bps");
  // Chosen with its two spaces, as the first item is written; "8000 bps" with one space would
  // choose nothing.
  FillAndChoose(Lists.ComboSamplingRate, {"8000  bps", "16000 bps"}, "8000  bps");
  // ChooseStereoOriginal is not called: the channel list gets Mono, and the aspect list keeps the
  // choice it already had.
  ChooseItem(Lists.ComboAudioChannels, "Mono");
}

// Choices in the standard lists that FillBitrateSizeFrameRate has just filled.
struct TStandardChoices {
  const char* Size;
  const char* VideoBitrate;
  const char* FrameRate;
  const char* AudioBitrate;
  const char* SamplingRate;
};

// The lists are filled before any choice because Fill leaves nothing chosen. Each text in Choices
// must be an item of its standard list, or that list ends with nothing chosen.
void FillStandardLists(const TProfileLists& Lists, const TStandardChoices& Choices) {
  FillBitrateSizeFrameRate(Lists);
  ChooseItem(Lists.ComboVideoSize, Choices.Size);
  ChooseItem(Lists.ComboVideoBitrate, Choices.VideoBitrate);
  ChooseItem(Lists.ComboVideoFramerate, Choices.FrameRate);
  ChooseItem(Lists.ComboAudioBitrate, Choices.AudioBitrate);
  ChooseItem(Lists.ComboSamplingRate, Choices.SamplingRate);
  ChooseStereoOriginal(Lists);
}

}  // namespace

void Fill3GPLists(const TProfileLists& Lists) { FillMobileLists(Lists); }

void Fill3G2Lists(const TProfileLists& Lists) { FillMobileLists(Lists); }

// Only "divx", "xvid" and "uncompress" are told apart. Any other Kind, an empty one included,
// offers MPEG4 or H264 with the same four audio codecs as "uncompress".
void FillAVILists(const TProfileLists& Lists, const std::string& Kind) {
  const TItemList PlainAudioCodecs = {"pcm_s16le", "mp3", "mp2", "ac3"};
  if (Kind == "divx") {
    FillSingle(Lists.ComboVideoCodec, "MPEG4");
    FillSingle(Lists.ComboAudioCodec, "mp3");
  } else if (Kind == "xvid") {
    FillSingle(Lists.ComboVideoCodec, "XVID");
    FillSingle(Lists.ComboAudioCodec, "mp3");
  } else if (Kind == "uncompress") {
    FillSingle(Lists.ComboVideoCodec, "RAWVIDEO");
    FillAndChoose(Lists.ComboAudioCodec, PlainAudioCodecs, "pcm_s16le");
  } else {
    FillAndChoose(Lists.ComboVideoCodec, {"MPEG4", "H264"}, "MPEG4");
    FillAndChoose(Lists.ComboAudioCodec, PlainAudioCodecs, "pcm_s16le");
  }
  // The standard video bitrates without "1600 Kbps" and "2000 Kbps".
  FillAndChoose(Lists.ComboVideoBitrate,
                {"192 Kbps", "200 Kbps", "216 Kbps", "384 Kbps", "512 Kbps", "640 Kbps", "768 Kbps", "1000 Kbps",
                 "1200 Kbps", "1500 Kbps", "2500 Kbps"},
                "1200 Kbps");
  // These lists are filled and chosen one by one rather than through FillStandardLists, whose
  // video bitrate list would put back the two items left out above.
  FillAndChoose(Lists.ComboVideoSize, StandardVideoSizes, "Original Video Size");
  FillAndChoose(Lists.ComboVideoFramerate, StandardFrameRates, "Auto");
  FillAndChoose(Lists.ComboAudioBitrate, StandardAudioBitrates, "128 Kbps");
  FillAndChoose(Lists.ComboSamplingRate, StandardSampleRates, "48000 Hz");
  ChooseStereoOriginal(Lists);
}

void FillMOVLists(const TProfileLists& Lists) {
  FillSingle(Lists.ComboVideoCodec, "MPEG4");
  FillSingle(Lists.ComboAudioCodec, "mpeg4aac");
  // FillStandardLists refills only the size, bitrate, rate and sampling lists, so the codec lists
  // filled above keep their choices.
  FillStandardLists(Lists, {"Original Video Size", "1200 Kbps", "Auto", "128 Kbps", "44100 Hz"});
}

void FillMP4Lists(const TProfileLists& Lists) {
  FillAndChoose(Lists.ComboVideoCodec, {"MPEG4", "H264", "XVid"}, "MPEG4");
  FillSingle(Lists.ComboAudioCodec, "mpeg4aac");
  FillStandardLists(Lists, {"Original Video Size", "1200 Kbps", "Auto", "128 Kbps", "44100 Hz"});
}

void FillMPEGLists(const TProfileLists& Lists, const std::string& Kind) {
  // Only "mpeg2" selects MPEG-2; every other Kind gives MPEG-1.
  if (Kind == "mpeg2") {
    FillSingle(Lists.ComboVideoCodec, "MPEG2VIDEO");
    FillAndChoose(Lists.ComboAudioCodec, {"mp2", "ac3"}, "mp2");
    // Both kinds choose 320 x 240 at 25.0 fps and differ only in video bitrate: 2000 Kbps here,
    // 1600 Kbps for MPEG-1.
    FillStandardLists(Lists, {"320 x 240 (VGA)", "2000 Kbps", "25.0 fps", "192 Kbps", "44100 Hz"});
  } else {
    FillSingle(Lists.ComboVideoCodec, "MPEG1VIDEO");
    FillSingle(Lists.ComboAudioCodec, "mp2");
    FillStandardLists(Lists, {"320 x 240 (VGA)", "1600 Kbps", "25.0 fps", "192 Kbps", "44100 Hz"});
  }
}

void FillRMLists(const TProfileLists& Lists) {
  FillAndChoose(Lists.ComboVideoCodec, {"RV10", "RV20"}, "RV10");
  FillSingle(Lists.ComboAudioCodec, "ac3");
  FillAndChoose(Lists.ComboVideoSize, StandardVideoSizes, "320 x 240 (VGA)");
  // The first three items keep the two spaces before "Kbps" that the list always showed.
  FillAndChoose(
      Lists.ComboVideoBitrate,
      {"384  Kbps", "400  Kbps", "600  Kbps", "1200 Kbps", "1800 Kbps", "2200 Kbps", "2600 Kbps", "3000 Kbps"},
      "384  Kbps");
  FillAndChoose(Lists.ComboVideoFramerate, StandardFrameRates, "Auto");
  FillAndChoose(Lists.ComboAudioBitrate, StandardAudioBitrates, "128 Kbps");
  // This is the spaced list, whose "48000 Hz" is written the same as in the standard one, so the
  // choice is found.
  FillAndChoose(Lists.ComboSamplingRate, SpacedSampleRates, "48000 Hz");
  ChooseStereoOriginal(Lists);
}

void FillWMVLists(const TProfileLists& Lists) {
  FillSingle(Lists.ComboVideoCodec, "WMV2");
  FillSingle(Lists.ComboAudioCodec, "wmav2");
  FillStandardLists(Lists, {"320 x 240 (VGA)", "1200 Kbps", "Auto", "128 Kbps", "48000 Hz"});
}

// SWF and FLV share these lists; Flash players take MP3 at 11025, 22050 or 44100 Hz only.
void FillFlashLists(const TProfileLists& Lists) {
  FillSingle(Lists.ComboVideoCodec, "FLV");
  FillSingle(Lists.ComboAudioCodec, "mp3");
  FillStandardLists(Lists, {"Original Video Size", "200 Kbps", "15.0 fps", "64 Kbps", "44100 Hz"});
  // Runs after FillStandardLists so that these three Flash rates replace the standard sampling
  // list it filled; in the other order the standard list would remain and offer rates that Flash
  // players refuse.
  FillAndChoose(Lists.ComboSamplingRate, {"11025 Hz", "22050 Hz", "44100 Hz"}, "44100 Hz");
}
