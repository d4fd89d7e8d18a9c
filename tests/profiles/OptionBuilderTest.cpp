#include <gtest/gtest.h>

#include "OptionBuilder.h"
#include "OutputFormatTable.h"
#include "ProfileTestSupport.h"

namespace {

// AudioChannels values of the requests table besides 1 and 2.
constexpr int32_t NotWritten = -1;  // the builder leaves the field at its default
constexpr int32_t Either = -2;      // the row follows the channel list, which its filler leaves alone

struct TRequest {
  int32_t ProfileId;
  const char* VideoCodec;
  int32_t VideoBitrate;
  const char* FrameSize;
  const char* FrameRate;
  const char* AudioCodec;
  int32_t AudioBitrate;
  int32_t AudioSampleRate;
  int32_t AudioChannels;
  bool DisableVideo;
};

// What every row with a builder requests with its filler's default choices. Audio-only rows have
// empty video lists: an empty video bitrate reads as 0, which sets nothing.
const TRequest Requests[] = {
    // Offered rows, in the order of the format list.
    {22, "mpeg4", 1200000, "", "", "pcm_s16le", 128000, 48000, 2, false},
    {23, "mpeg4", 1200000, "", "", "libmp3lame", 128000, 48000, 2, false},
    {24, "libxvid", 1200000, "", "", "libmp3lame", 128000, 48000, 2, false},
    {25, "rawvideo", 1200000, "", "", "pcm_s16le", 128000, 48000, 2, false},
    {33, "flv", 200000, "", "15.0", "libmp3lame", 64000, 44100, 2, false},
    {26, "mpeg4", 1200000, "", "", "libfaac", 128000, 44100, 2, false},
    {27, "mpeg4", 1200000, "", "", "libfaac", 128000, 44100, 2, false},
    {28, "mpeg1video", 1600000, "320x240", "25.0", "mp2", 192000, 44100, 2, false},
    {29, "mpeg2video", 2000000, "320x240", "25.0", "mp2", 192000, 44100, 2, false},
    {30, "rv10", 384000, "320x240", "", "ac3", 128000, 48000, 2, false},
    {35, "mpeg2video", 2040000, "480x480", "30000/1001", "mp2", 224000, 44100, Either, false},
    {32, "flv", 200000, "", "15.0", "libmp3lame", 64000, 44100, 2, false},
    {34, "mpeg1video", 1150000, "352x240", "30000/1001", "mp2", 224000, 44100, Either, false},
    {31, "wmv2", 1200000, "320x240", "", "wmav2", 128000, 48000, 2, false},
    {0, "mpeg4", 128000, "176x144", "", "libamr_nb", 7400, 8000, 1, false},
    {1, "mpeg4", 128000, "176x144", "", "libamr_nb", 7400, 8000, 1, false},
    {37, "", 0, "", "", "libfaac", 128000, 48000, 2, true},
    {38, "msmpeg4", 1200000, "", "", "libmp3lame", 128000, 48000, 2, true},
    {39, "", 0, "", "", "pcm_s16be", 128000, 48000, 2, true},
    {40, "", 0, "", "", "libfaac", 128000, 48000, 2, true},
    {41, "", 0, "", "", "libmp3lame", 192000, 48000, 2, true},
    {42, "", 0, "", "", "vorbis", 160000, 48000, 2, true},
    {43, "", 0, "", "", "ac3", 128000, 48000, 2, true},
    {44, "", 0, "", "", "pcm_s16le", 128000, 44100, 2, true},
    {45, "", 0, "", "", "wmav2", 128000, 48000, 2, true},
    {18, "mpeg4", 1200000, "480x320", "", "libfaac", 80000, 44100, 2, false},
    {3, "mpeg4", 512000, "320x240", "", "libfaac", 64000, 44100, NotWritten, false},
    {6, "mpeg4", 1500000, "640x480", "", "libfaac", 64000, 44100, NotWritten, false},
    {13, "mpeg4", 1200000, "480x320", "", "libfaac", 80000, 44100, NotWritten, false},
    {49, "mpeg4", 1500000, "320x240", "30000/1001", "libfaac", 128000, 44100, 2, false},
    {50, "wmv2", 1200000, "320x240", "", "wmav2", 128000, 48000, 2, false},
    {63, "mpeg4", 1200000, "480x272", "", "libmp3lame", 128000, 48000, Either, false},
    {64, "mpeg4", 2000000, "720x480", "", "libmp3lame", 128000, 48000, Either, false},
    {67, "mpeg4", 300000, "320x240", "24", "libfaac", 80000, 44100, Either, false},
    {68, "h263", 300000, "176x144", "24", "libmp3lame", 80000, 44100, Either, false},
    {69, "mpeg4", 120000, "176x144", "15", "libamr_nb", 4750, 8000, 1, false},
    {65, "mpeg4", 1200000, "640x480", "", "libmp3lame", 128000, 48000, Either, false},
    {66, "mpeg4", 1200000, "640x480", "", "libmp3lame", 128000, 48000, Either, false},
    {53, "mpeg4", 768000, "368x208", "30000/1001", "libfaac", 64000, 24000, 2, false},
    // Complete profiles the format list does not offer.
    {4, "mpeg4", 1500000, "640x480", "", "libfaac", 64000, 44100, NotWritten, false},
    {5, "mpeg4", 1500000, "720x406", "", "libfaac", 128000, 44100, NotWritten, false},
    {7, "libx264", 1200000, "320x240", "30000/1001", "libfaac", 64000, 48000, NotWritten, false},
    {8, "libx264", 2000000, "640x480", "30000/1001", "libfaac", 64000, 48000, NotWritten, false},
    {9, "libx264", 2500000, "1280x720", "24000/1001", "libfaac", 64000, 48000, NotWritten, false},
    {10, "mpeg4", 1500000, "640x480", "", "libfaac", 128000, 44100, NotWritten, false},
    {11, "mpeg4", 1200000, "640x480", "", "libfaac", 96000, 44100, NotWritten, false},
    {12, "mpeg4", 1500000, "640x480", "", "libfaac", 128000, 44100, NotWritten, false},
    {14, "mpeg4", 1500000, "640x480", "", "libfaac", 80000, 44100, NotWritten, false},
    {15, "mpeg4", 1500000, "720x406", "", "libfaac", 128000, 44100, NotWritten, false},
    {19, "mpeg4", 1500000, "640x480", "", "libfaac", 128000, 44100, 2, false},
    {20, "mpeg4", 1500000, "720x480", "", "libfaac", 128000, 44100, 2, false},
    {36, "mpeg2video", 6000000, "724x480", "30000/1001", "ac3", 224000, 48000, Either, false},
    {46, "", 0, "", "", "mp2", 224000, 48000, 2, true},
    {51, "libx264", 1500000, "320x240", "30000/1001", "libfaac", 128000, 44100, 2, false},
    {54, "mpeg4", 768000, "368x208", "30000/1001", "libfaac", 64000, 24000, 2, false},
    {55, "mpeg4", 512000, "368x208", "30000/1001", "libfaac", 64000, 24000, 2, false},
    {56, "mpeg4", 216000, "160x112", "30000/1001", "libfaac", 64000, 24000, 2, false},
    {58, "libx264", 1200000, "720x480", "30000/1001", "libfaac", 96000, 44100, 2, false},
    {59, "libx264", 1200000, "720x480", "30000/1001", "libfaac", 96000, 44100, 2, false},
    {60, "libx264", 2000000, "1280x720", "30000/1001", "libfaac", 96000, 44100, 2, false},
    {61, "libx264", 2000000, "1920x1072", "30000/1001", "libfaac", 96000, 44100, 2, false},
    {70, "", 0, "", "", "libamr_nb", 5900, 8000, Either, true},
};

const int32_t Placeholders[] = {2, 16, 17, 21, 47, 48, 52, 57, 62};

TOutputOptions Expected(const TRequest& Request, int32_t Channels) {
  TOutputOptions Options;
  Options.VideoCodec = Request.VideoCodec;
  Options.VideoBitrate = Request.VideoBitrate;
  Options.FrameSize = Request.FrameSize;
  Options.FrameRate = Request.FrameRate;
  Options.AudioCodec = Request.AudioCodec;
  Options.AudioBitrate = Request.AudioBitrate;
  Options.AudioSampleRate = Request.AudioSampleRate;
  Options.AudioChannels = Channels;
  Options.DisableVideo = Request.DisableVideo;
  return Options;
}

// Chooses the row after the channel list was set to PreviousChannels, then builds the options from
// a freshly reset record, as the queue does.
TOutputOptions Build(int32_t ProfileId, const std::string& PreviousChannels = "Stereo") {
  TPlainProfileLists Plain;
  TProfileChooser Chooser(Plain.Lists());
  Chooser.FillComboOutputFormat();
  ChooseItem(Plain.ComboAudioChannels, PreviousChannels);
  ChooseRow(Chooser, ProfileId);
  InitOutputOptions(Chooser.OutputOptions);
  Chooser.BuildOutputOptions(0);
  return Chooser.OutputOptions;
}

TEST(OptionBuilder, EveryRowRequestsTheOptionsOfItsDefaultChoices) {
  EXPECT_EQ(std::size(Requests) + std::size(Placeholders), static_cast<std::size_t>(OutputFormatCount));
  int Offered = 0;
  for (const TRequest& Request : Requests) {
    Offered += ListPosition(Request.ProfileId) > 0;
    const std::string Row = OutputFormatTable[static_cast<std::size_t>(Request.ProfileId)].DisplayName;
    if (Request.AudioChannels == Either) {
      EXPECT_EQ(Build(Request.ProfileId, "Stereo"), Expected(Request, 2)) << Row << " after Stereo";
      EXPECT_EQ(Build(Request.ProfileId, "Mono"), Expected(Request, 1)) << Row << " after Mono";
    } else {
      // Rows that choose or force their channels do so whatever was chosen before.
      for (const char* Previous : {"Stereo", "Mono"})
        EXPECT_EQ(Build(Request.ProfileId, Previous), Expected(Request, Request.AudioChannels))
            << Row << " after " << Previous;
    }
  }
  EXPECT_EQ(Offered, 39);
  for (int32_t ProfileId : Placeholders)
    EXPECT_EQ(Build(ProfileId), TOutputOptions()) << OutputFormatTable[static_cast<std::size_t>(ProfileId)].DisplayName;
}

// A row chosen on plain lists, for changing some choices before building.
struct TChosenRow {
  explicit TChosenRow(int32_t ProfileId) : Chooser(Plain.Lists()) {
    Chooser.FillComboOutputFormat();
    ChooseRow(Chooser, ProfileId);
  }
  TOutputOptions Build() {
    InitOutputOptions(Chooser.OutputOptions);
    Chooser.BuildOutputOptions(0);
    return Chooser.OutputOptions;
  }
  TPlainProfileLists Plain;
  TProfileChooser Chooser;
};

TEST(OptionBuilder, FrameSizeTexts) {
  const struct {
    const char* Item;
    const char* FrameSize;
  } Cases[] = {{"320 x 240 (VGA)", "320x240"},
               {"704 x 576 (4CIF)", "704x576"},
               {"320 x 240 ", "320x240"},
               {"1920 x 1072", "1920x1072"},
               {"", ""},
               {"(x)", ""}};
  for (const auto& Case : Cases) EXPECT_EQ(GetFrameSize(Case.Item), Case.FrameSize) << Case.Item;
}

TEST(OptionBuilder, CodecNamesBecomeEncoderNames) {
  const struct {
    const char* Choice;
    const char* General;
    const char* Player;  // the phone and AAC player builders
  } VideoCases[] = {
      {"MPEG4", "mpeg4", "mpeg4"},    {"H264", "libx264", "libx264"},
      {"XVID", "libxvid", "libxvid"}, {"XVid", "libxvid", "libxvid"},
      {"WMV2x", "wmv2", "wmv2x"},     {"mpeg4_qt", "mpeg4", "mpeg4_qt"},
      {"H263", "h263", "h263"},       {"MSMPEG4", "msmpeg4", "msmpeg4"},
      {"RV20", "rv20", "rv20"},       {"", "", ""},
  };
  for (const auto& Case : VideoCases) {
    EXPECT_EQ(VideoEncoderName(Case.Choice, true), Case.General) << Case.Choice;
    EXPECT_EQ(VideoEncoderName(Case.Choice, false), Case.Player) << Case.Choice;
  }
  const struct {
    const char* Choice;
    const char* Encoder;
  } AudioCases[] = {
      {"aac", "libfaac"},
      {"AC3", "ac3"},
      {"flac", "flac"},
      {"asf", "mp3"},
      {"mp3", "libmp3lame"},
      {"m4a", "mpeg4aac"},
      {"mpeg4aac", "libfaac"},
      {"ra", "ac3"},
      {"wma7x", "wmav2"},
      {"wav", "pcm_s16le"},
      {"mpeg4aac_qt", "libfaac"},
      {"amr_nb", "libamr_nb"},
      {"mp2", "mp2"},
      {"pcm_s16be", "pcm_s16be"},
      {"vorbis", "vorbis"},
      {"", ""},
  };
  for (const auto& Case : AudioCases) EXPECT_EQ(AudioEncoderName(Case.Choice), Case.Encoder) << Case.Choice;
}

TEST(OptionBuilder, NumbersAreCutOutOfTheChosenTexts) {
  TChosenRow Rm(30);  // RM: "384  Kbps" has two spaces
  EXPECT_EQ(Rm.Build().VideoBitrate, 384000);

  TChosenRow Phone(0);  // 3GP: AMR bitrates are plain bps
  ChooseItem(Phone.Plain.ComboAudioBitrate, "12200 bps");
  ChooseItem(Phone.Plain.ComboSamplingRate, "16000 bps");
  EXPECT_EQ(Phone.Build().AudioBitrate, 12200);
  EXPECT_EQ(Phone.Build().AudioSampleRate, 16000);

  TChosenRow BlackBerry(69);  // general builder, AMR bitrates without "Kbps"
  ChooseItem(BlackBerry.Plain.ComboAudioBitrate, "12200 bps");
  EXPECT_EQ(BlackBerry.Build().AudioBitrate, 12200);

  TChosenRow Wav(44);  // "8000  Hz" with two spaces
  ChooseItem(Wav.Plain.ComboSamplingRate, "8000  Hz");
  EXPECT_EQ(Wav.Build().AudioSampleRate, 8000);
}

TEST(OptionBuilder, PhonesAreMonoWhateverTheChoices) {
  TChosenRow Phone(0);
  ChooseItem(Phone.Plain.ComboAudioChannels, "Stereo");
  ChooseItem(Phone.Plain.ComboAudioCodec, "mpeg4aac");
  ChooseItem(Phone.Plain.ComboVideoCodec, "H263");
  const TOutputOptions Options = Phone.Build();
  EXPECT_EQ(Options.AudioCodec, "libamr_nb");
  EXPECT_EQ(Options.AudioChannels, 1);
  EXPECT_EQ(Options.VideoCodec, "h263");

  TChosenRow BlackBerry(69);
  ChooseItem(BlackBerry.Plain.ComboAudioChannels, "Stereo");
  EXPECT_EQ(BlackBerry.Build().AudioChannels, 1);
}

TEST(OptionBuilder, AacPlayersAlwaysAskForAacAndLeaveChannelsAndAspectAlone) {
  for (int32_t ProfileId : {3, 9, 11, 15}) {
    TChosenRow Player(ProfileId);
    ChooseItem(Player.Plain.ComboAudioChannels, "Mono");
    ChooseItem(Player.Plain.ComboAspectRatio, "16:9");
    const TOutputOptions Options = Player.Build();
    EXPECT_EQ(Options.AudioCodec, "libfaac") << ProfileId;
    EXPECT_EQ(Options.AudioChannels, -1) << ProfileId;
    EXPECT_EQ(Options.FrameAspectRatio, "") << ProfileId;
  }
}

TEST(OptionBuilder, UserChoicesReachTheOptions) {
  TChosenRow Avi(22);
  ChooseItem(Avi.Plain.ComboVideoSize, "320 x 240 (VGA)");
  ChooseItem(Avi.Plain.ComboVideoCodec, "H264");
  ChooseItem(Avi.Plain.ComboAudioChannels, "Mono");
  ChooseItem(Avi.Plain.ComboAspectRatio, "16:9");
  ChooseItem(Avi.Plain.ComboVideoFramerate, "23.975 fps");
  TOutputOptions Options = Avi.Build();
  EXPECT_EQ(Options.FrameSize, "320x240");
  EXPECT_EQ(Options.VideoCodec, "libx264");
  EXPECT_EQ(Options.AudioChannels, 1);
  EXPECT_EQ(Options.FrameAspectRatio, "16:9");
  EXPECT_EQ(Options.FrameRate, "24000/1001");

  TChosenRow Mp4(27);
  ChooseItem(Mp4.Plain.ComboVideoCodec, "XVid");
  EXPECT_EQ(Mp4.Build().VideoCodec, "libxvid");

  TChosenRow Dvd(36);
  ChooseItem(Dvd.Plain.ComboVideoFramerate, "25 fps [PAL]");
  EXPECT_EQ(Dvd.Build().FrameRate, "25");
}

// The NTSC items name rates of 1000/1001 of a whole number; devices such as the PSP take only those.
TEST(OptionBuilder, FrameRateItemsBecomeExactRates) {
  const struct {
    int32_t Row;
    const char* Item;
    const char* Rate;
  } Cases[] = {
      {22, "Auto", ""},           {22, "14.985 fps", "15000/1001"}, {22, "15.0 fps", "15.0"},
      {22, "23.975 fps", "24000/1001"}, {22, "25.0 fps", "25.0"}, {22, "29.97 fps", "30000/1001"},
      {36, "23.976 fps [NTSC]", "24000/1001"}, {36, "25 fps [PAL]", "25"}, {36, "29.97 fps [NTSC]", "30000/1001"},
      {36, "59.94 fps", "60000/1001"},
  };
  for (const auto& Case : Cases) {
    TChosenRow Row(Case.Row);
    ChooseItem(Row.Plain.ComboVideoFramerate, Case.Item);
    EXPECT_EQ(Row.Build().FrameRate, Case.Rate) << Case.Item;
  }
}

TEST(OptionBuilder, PortablePlayerAutoSizeKeepsTheSourceSize) {
  TChosenRow Archos(63);
  ChooseItem(Archos.Plain.ComboVideoSize, "Auto");
  EXPECT_EQ(Archos.Build().FrameSize, "");
  ChooseItem(Archos.Plain.ComboVideoSize, "160 x 120");
  EXPECT_EQ(Archos.Build().FrameSize, "160x120");
}

TEST(OptionBuilder, AChoiceWithoutANumberStopsTheBuilderAfterTheFieldsBeforeIt) {
  TChosenRow Avi(22);
  Avi.Plain.ComboSamplingRate.Empty();
  InitOutputOptions(Avi.Chooser.OutputOptions);
  EXPECT_THROW(Avi.Chooser.BuildOutputOptions(0), TConvertError);
  EXPECT_EQ(Avi.Chooser.OutputOptions.VideoCodec, "mpeg4");
  EXPECT_EQ(Avi.Chooser.OutputOptions.VideoBitrate, 1200000);
  EXPECT_EQ(Avi.Chooser.OutputOptions.AudioBitrate, 128000);
  EXPECT_EQ(Avi.Chooser.OutputOptions.AudioSampleRate, -1);

  TChosenRow Phone(0);
  Phone.Plain.ComboAudioBitrate.Fill({"many bps"});
  Phone.Plain.ComboAudioBitrate.Choose(0);
  InitOutputOptions(Phone.Chooser.OutputOptions);
  EXPECT_THROW(Phone.Chooser.BuildOutputOptions(0), TConvertError);
  EXPECT_EQ(Phone.Chooser.OutputOptions.VideoBitrate, 128000);
  EXPECT_EQ(Phone.Chooser.OutputOptions.AudioBitrate, -1);
  EXPECT_EQ(Phone.Chooser.OutputOptions.AudioChannels, -1);
}

TEST(OptionBuilder, StrToIntTakesOnlyWholeDecimalNumbers) {
  EXPECT_EQ(StrToInt("1200000"), 1200000);
  EXPECT_EQ(StrToInt("-5"), -5);
  EXPECT_EQ(StrToInt("000"), 0);
  for (const char* Bad : {"", " 5", "5 ", "12a", "0x10", "2147483648", "Auto"})
    EXPECT_THROW(StrToInt(Bad), TConvertError) << Bad;
  try {
    StrToInt("abc");
  } catch (const TConvertError& Error) {
    EXPECT_STREQ(Error.what(), "'abc' is not a valid integer value");
  }
}

TEST(OptionBuilder, AFormatTextThatMatchesNoRowLeavesTheOptionsAlone) {
  TChosenRow Avi(22);
  for (const char* Text : {"AVI - Audio Video Interleave (*.avi) ", "avi - audio video interleave (*.avi)", ""}) {
    Avi.Plain.ComboOutputFormat.Fill({Text});
    Avi.Plain.ComboOutputFormat.Choose(0);
    EXPECT_EQ(Avi.Build(), TOutputOptions()) << Text;
  }
}

}  // namespace
