/*
 * Tests how a chosen row of the output format table and its setting lists become a TOutputOptions
 * record. Each case builds a TProfileChooser over plain lists, fills the format list, chooses a
 * row by profile id and may change lists with ChooseItem or Fill and Choose. It then resets the
 * record with InitOutputOptions before calling BuildOutputOptions(0), so no earlier build's fields
 * remain. The cases cover encoder and frame rate names, numbers cut from item texts, device
 * overrides, and where the builder stops with TConvertError.
 */
#include <gtest/gtest.h>

#include <array>

#include "OptionBuilder.h"
#include "OutputFormatTable.h"
#include "ProfileRequests.h"
#include "ProfileTestSupport.h"

namespace {

// Chooses the row after the channel list was set to PreviousChannels, then builds the options from
// a freshly reset record, as the queue does.
TOutputOptions Build(int32_t ProfileId, const std::string& PreviousChannels = "Stereo") {
  TPlainProfileLists Plain;
  TProfileChooser Chooser(Plain.Lists());
  Chooser.FillComboOutputFormat();
  // The channel list is set before the row is chosen, so a row that leaves channels alone keeps
  // PreviousChannels.
  ChooseItem(Plain.ComboAudioChannels, PreviousChannels);
  ChooseRow(Chooser, ProfileId);
  InitOutputOptions(Chooser.OutputOptions);
  Chooser.BuildOutputOptions(0);
  return Chooser.OutputOptions;
}

TEST(OptionBuilder, EveryRowRequestsTheOptionsOfItsDefaultChoices) {
  // Requests and Placeholders together must account for every table row.
  EXPECT_EQ(std::size(Requests) + std::size(Placeholders), static_cast<std::size_t>(OutputFormatCount));
  int Offered = 0;
  for (const TRequest& Request : Requests) {
    // A ListPosition above 0 means the format list offers the row; 44 of the requested rows are
    // offered.
    Offered += ListPosition(Request.ProfileId) > 0;
    const std::string Row = OutputFormatTable[static_cast<std::size_t>(Request.ProfileId)].DisplayName;
    // Either marks a row that leaves the channel list alone, so its result follows the previous
    // choice: 2 channels after Stereo, 1 after Mono.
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
  EXPECT_EQ(Offered, 44);
  // A placeholder row builds nothing, so its record equals a value-initialised TOutputOptions.
  for (int32_t ProfileId : Placeholders)
    EXPECT_EQ(Build(ProfileId), TOutputOptions()) << OutputFormatTable[static_cast<std::size_t>(ProfileId)].DisplayName;
}

// A row chosen on plain lists, for changing some choices before building.
struct TChosenRow {
  explicit TChosenRow(int32_t ProfileId) : Chooser(Plain.Lists()) {
    Chooser.FillComboOutputFormat();
    ChooseRow(Chooser, ProfileId);
  }
  // Each call resets the record first, so Build can be called repeatedly on one row and each
  // result is independent.
  TOutputOptions Build() {
    InitOutputOptions(Chooser.OutputOptions);
    Chooser.BuildOutputOptions(0);
    return Chooser.OutputOptions;
  }
  // Plain is declared before Chooser, so it is constructed first; Chooser's initializer uses
  // Plain.Lists(), and swapping the two declarations would hand it lists not yet built.
  TPlainProfileLists Plain;
  TProfileChooser Chooser;
};

// Each quality step is the encoder's own constant-quality value; other choices keep their effect
// and a text that is no step is refused rather than converted at some bitrate.
TEST(OptionBuilder, QualityStepsBecomeTheEncodersConstantQuality) {
  const struct {
    int32_t ProfileId;
    std::array<const char*, 4> Crf;  // "Best", "High", "Normal", "Small"
  } Cases[] = {{71, {"18", "21", "23", "27"}},
               {72, {"16", "18", "20", "26"}},
               {73, {"22", "27", "32", "40"}},
               {74, {"20", "26", "30", "38"}}};
  for (const auto& Case : Cases) {
    TChosenRow Row(Case.ProfileId);
    // On these rows the video bitrate list holds quality steps instead of bitrates.
    EXPECT_EQ(Row.Plain.ComboVideoBitrate.Items(), std::vector<std::string>({"Best", "High", "Normal", "Small"}));
    for (std::size_t Step = 0; Step < 4; ++Step) {
      Row.Plain.ComboVideoBitrate.Choose(static_cast<int>(Step));
      const TOutputOptions Options = Row.Build();
      // The value is searched with a newline on each side so that it matches a whole line: "crf=2"
      // alone would also match inside "crf=27".
      EXPECT_NE(Options.ExtOptions.find(std::string("\ncrf=") + Case.Crf[Step] + "\n"), std::string::npos)
          << Case.ProfileId << " " << Row.Plain.ComboVideoBitrate.Text() << ": " << Options.ExtOptions;
      // The video bitrate stays at -1, the value InitOutputOptions leaves, so no bitrate is asked
      // for beside the quality.
      EXPECT_EQ(Options.VideoBitrate, -1);
    }
  }
  TChosenRow Vp9(74);
  ChooseItem(Vp9.Plain.ComboVideoSize, "640 x 480");
  ChooseItem(Vp9.Plain.ComboVideoFramerate, "29.97 fps");
  ChooseItem(Vp9.Plain.ComboAudioChannels, "Mono");
  ChooseItem(Vp9.Plain.ComboAspectRatio, "16:9");
  const TOutputOptions Chosen = Vp9.Build();
  EXPECT_EQ(Chosen.FrameSize, "640x480");
  // 29.97 fps is written as the exact fraction 30000/1001.
  EXPECT_EQ(Chosen.FrameRate, "30000/1001");
  EXPECT_EQ(Chosen.AudioChannels, 1);
  EXPECT_EQ(Chosen.FrameAspectRatio, "16:9");
  // The refilled list holds a bitrate text that is no quality step, so the build throws instead of
  // converting at that bitrate.
  Vp9.Plain.ComboVideoBitrate.Fill({"1200 Kbps"});
  Vp9.Plain.ComboVideoBitrate.Choose(0);
  EXPECT_THROW(Vp9.Build(), TConvertError);
}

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
  // Spaces around the x and any parenthesised name are dropped. An empty item, or one with no
  // numbers, gives "".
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
    // True picks the general builder's names and false the player builders'. In these cases they
    // differ only on WMV2x and mpeg4_qt, which the player builders keep, lowercased. Matching
    // ignores case, as "XVID" and "XVid" show.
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
  // Some choices name another encoder, for example "asf" gives mp3 and "ra" gives ac3. Here "mp2",
  // "flac", "pcm_s16be" and "vorbis" give themselves.
  for (const auto& Case : AudioCases) EXPECT_EQ(AudioEncoderName(Case.Choice), Case.Encoder) << Case.Choice;
}

TEST(OptionBuilder, NumbersAreCutOutOfTheChosenTexts) {
  TChosenRow Rm(30);  // RM: "384  Kbps" has two spaces
  // A Kbps text is taken times 1000: 384 becomes 384000, whatever the spacing.
  EXPECT_EQ(Rm.Build().VideoBitrate, 384000);

  TChosenRow Phone(0);  // 3GP: AMR bitrates are plain bps
  ChooseItem(Phone.Plain.ComboAudioBitrate, "12200 bps");
  ChooseItem(Phone.Plain.ComboSamplingRate, "16000 bps");
  // A bps text is taken as it stands: 12200 stays 12200.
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
  // Row 0 forces libamr_nb audio and one channel over the user's choices, but it still takes the
  // chosen video codec: H263 gives h263.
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
    // -1 and "" are the reset values, so these player rows write neither channels nor aspect.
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
  // 23.975 fps is taken as the NTSC rate 24000/1001.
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
  // Items naming an NTSC rate become exact fractions, and other rates keep their number text as
  // written: "15.0 fps" gives "15.0" and "25 fps [PAL]" gives "25". "Auto" gives "".
  const struct {
    int32_t Row;
    const char* Item;
    const char* Rate;
  } Cases[] = {
      {22, "Auto", ""},
      {22, "14.985 fps", "15000/1001"},
      {22, "15.0 fps", "15.0"},
      {22, "23.975 fps", "24000/1001"},
      {22, "25.0 fps", "25.0"},
      {22, "29.97 fps", "30000/1001"},
      {36, "23.976 fps [NTSC]", "24000/1001"},
      {36, "25 fps [PAL]", "25"},
      {36, "29.97 fps [NTSC]", "30000/1001"},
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
  // For row 63, "Auto" gives an empty FrameSize, while a real size is written as WxH.
  EXPECT_EQ(Archos.Build().FrameSize, "");
  ChooseItem(Archos.Plain.ComboVideoSize, "160 x 120");
  EXPECT_EQ(Archos.Build().FrameSize, "160x120");
}

TEST(OptionBuilder, AChoiceWithoutANumberStopsTheBuilderAfterTheFieldsBeforeIt) {
  TChosenRow Avi(22);
  // With the sampling rate list emptied, the build throws at the sample rate. The codec and both
  // bitrates set before that step keep their values, while AudioSampleRate stays at -1.
  Avi.Plain.ComboSamplingRate.Empty();
  // The chooser is reset and built directly instead of through Build, so the partly built record
  // can still be read after the throw.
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
  // In the phone builder the audio bitrate fails before channels are set: the video bitrate 128000
  // is already written, while audio bitrate and channels stay at -1.
  EXPECT_EQ(Phone.Chooser.OutputOptions.VideoBitrate, 128000);
  EXPECT_EQ(Phone.Chooser.OutputOptions.AudioBitrate, -1);
  EXPECT_EQ(Phone.Chooser.OutputOptions.AudioChannels, -1);
}

// The message of the TConvertError StrToInt raises for Text, or "" when it raises none.
std::string StrToIntError(const std::string& Text) {
  try {
    StrToInt(Text);
  } catch (const TConvertError& Error) {
    return Error.what();
  }
  return "";
}

TEST(OptionBuilder, StrToIntTakesOnlyWholeDecimalNumbers) {
  EXPECT_EQ(StrToInt("1200000"), 1200000);
  EXPECT_EQ(StrToInt("-5"), -5);
  EXPECT_EQ(StrToInt("000"), 0);
  // Leading or trailing spaces, letters, hex and 2147483648 (one past the int32 maximum) all raise
  // the same message with the text in quotes.
  for (const char* Bad : {"", " 5", "5 ", "12a", "0x10", "2147483648", "Auto", "abc"})
    EXPECT_EQ(StrToIntError(Bad), "'" + std::string(Bad) + "' is not a valid integer value") << Bad;
}

TEST(OptionBuilder, AFormatTextThatMatchesNoRowLeavesTheOptionsAlone) {
  TChosenRow Avi(22);
  // A text must equal a row's display name exactly. A trailing space, different case or an empty
  // text matches no row, and the record stays at its defaults.
  for (const char* Text : {"AVI - Audio Video Interleave (*.avi) ", "avi - audio video interleave (*.avi)", ""}) {
    Avi.Plain.ComboOutputFormat.Fill({Text});
    Avi.Plain.ComboOutputFormat.Choose(0);
    EXPECT_EQ(Avi.Build(), TOutputOptions()) << Text;
  }
}

// With H.264 chosen, a device row asks for the profile its device plays; rows that are no device,
// and devices that take the encoder's own (the PS3), ask for none. The container variant and the
// 4:2:0 pictures do not depend on the codec.
TEST(OptionBuilder, DevicesAskForTheirH264Profile) {
  const struct {
    int32_t ProfileId;
    const char* FileFormat;
    const char* ExtOptions;
  } Cases[] = {
      {3, "ipod", "pix_fmt=yuv420p\nvprofile=66"},
      {6, "ipod", "pix_fmt=yuv420p\nvprofile=66"},
      {13, "ipod", "pix_fmt=yuv420p\nvprofile=66"},
      {18, "ipod", "pix_fmt=yuv420p\nvprofile=66"},
      {20, "ipod", "pix_fmt=yuv420p\nvprofile=66"},
      {8, "ipod", "pix_fmt=yuv420p\nvprofile=77"},
      {49, "", "pix_fmt=yuv420p\nvprofile=66"},
      {51, "", "pix_fmt=yuv420p\nvprofile=66"},
      {53, "psp", "pix_fmt=yuv420p\nvprofile=77"},
      {56, "psp", "pix_fmt=yuv420p\nvprofile=77"},
      {0, "", "pix_fmt=yuv420p\nvprofile=66"},
      {1, "", "pix_fmt=yuv420p\nvprofile=66"},
      {58, "", "pix_fmt=yuv420p"},
      {27, "", ""},
      {22, "", ""},
  };
  // 66 and 77 are the H.264 Baseline and Main profile numbers. Row 58 asks only for 4:2:0
  // pictures, and rows 27 and 22 ask for nothing.
  for (const auto& Case : Cases) {
    TChosenRow Row(Case.ProfileId);
    ChooseItem(Row.Plain.ComboVideoCodec, "H264");
    const TOutputOptions Options = Row.Build();
    EXPECT_EQ(Options.VideoCodec, "libx264") << Case.ProfileId;
    EXPECT_EQ(Options.FileFormat, Case.FileFormat) << Case.ProfileId;
    EXPECT_EQ(Options.ExtOptions, Case.ExtOptions) << Case.ProfileId;
  }
  // The PSP's XviD is MPEG-4 Visual: no H.264 profile.
  TChosenRow Psp(53);
  ChooseItem(Psp.Plain.ComboVideoCodec, "XVID");
  // With XVID chosen, the PSP row keeps its pix_fmt line but adds no vprofile.
  EXPECT_EQ(Psp.Build().ExtOptions, "pix_fmt=yuv420p");
}

// A device row without video (a sound file converted for the device) asks for no pictures.
TEST(OptionBuilder, DeviceRowsWithoutVideoAskForNoPictures) {
  TChosenRow Amr(70);
  const TOutputOptions Options = Amr.Build();
  // Row 70 disables video and sets neither a container variant nor extra options.
  EXPECT_TRUE(Options.DisableVideo);
  EXPECT_EQ(Options.FileFormat, "");
  EXPECT_EQ(Options.ExtOptions, "");
}

}  // namespace
