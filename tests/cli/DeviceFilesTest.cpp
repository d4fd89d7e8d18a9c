// Device files that say what they are: every device profile converts a real RealMedia sample and a
// generated 640x480 clip, and the outputs are read back the way a player reads them, with mediainfo
// and with ffprobe: the container's brand, the video's profile and level, 4:2:0 pictures, and what
// the device's maker documents it plays. The offered profiles go through vantaro-cli --profile (the
// queue the window uses); the complete profiles the format list does not offer cannot be chosen
// there, so their options come from the same builder and go through the engine as the queue hands
// them over.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <ostream>
#include <sstream>

#include "FFmpeg.h"
#include "FFmpegTask.h"
#include "MediaCheck.h"
#include "OutputFormatTable.h"
#include "PlainSettingList.h"
#include "ProfileChooser.h"
#include "ProfileRequests.h"
#include "ProfileTestSupport.h"
#include "TestSupport.h"

extern "C" {
#include <libavutil/log.h>
}

namespace {

// What a device's maker documents its player takes (the data sheets of the players the profiles
// were made for) and the profiles its files must declare. Picture sizes are the largest the maker
// names; a picture of no more macroblocks counts as within it (the players decode by area). 0: the
// maker names no limit of that kind, or the device takes no H.264.
struct TDevice {
  const char* Name;
  int MaxWidth, MaxHeight;  // the largest picture, as an area
  int MaxFrameRate;         // pictures a second
  int MaxVideoKbps;         // video bit rate
  const char* H264Profile;  // as ffprobe and mediainfo name the profile x264 writes for it
  int MaxH264Level;         // level_idc: 30 is level 3
};

// Apple, iPod with video (5th generation): H.264 up to 768 kbit/s, 320x240, 30 fps, Baseline Profile
// up to level 1.3; MPEG-4 up to 2.5 Mbit/s, 480x480, 30 fps, Simple Profile.
const TDevice IPod5G{"iPod (5th generation)", 480, 480, 30, 2500, "Constrained Baseline", 13};
// Apple, iPod classic, iPhone and iPod touch: H.264 up to 2.5 Mbit/s, 640x480, 30 fps, Baseline
// Profile up to level 3; MPEG-4 up to 2.5 Mbit/s, 640x480, 30 fps, Simple Profile.
const TDevice IPodClassic{"iPod classic", 640, 480, 30, 2500, "Constrained Baseline", 30};
const TDevice IPhone{"iPhone, iPod touch", 640, 480, 30, 2500, "Constrained Baseline", 30};
// Apple TV: H.264 up to 5 Mbit/s, 1280x720 at 24 fps, Main Profile; MPEG-4 up to 3 Mbit/s, 720x432,
// 30 fps, Simple Profile. (The larger limits of each kind.)
const TDevice AppleTV{"Apple TV", 1280, 720, 30, 5000, "Main", 31};
// Microsoft Zune: WMV, MPEG-4 Simple Profile and H.264 Baseline Profile up to level 3, 720x480,
// 30 fps, 2.5 Mbit/s (WMV 3 Mbit/s).
const TDevice Zune{"Zune", 720, 480, 30, 3000, "Constrained Baseline", 30};
// Sony PSP (system software 3.30 on): MPEG-4 Simple Profile, H.264 Main Profile up to level 3,
// 720x480, 30 fps.
const TDevice PSP{"PSP", 720, 480, 30, 0, "Main", 30};
// Sony PS3: H.264 High Profile up to level 4.1, 1920x1080; MPEG-4 Simple Profile.
const TDevice PS3{"PS3", 1920, 1080, 30, 0, "High", 41};
// Archos AV500 and AV700: MPEG-4 Simple Profile (DivX, XviD) up to 720x576 at 25 fps or 720x480 at
// 30 fps, 2.5 Mbit/s.
const TDevice Archos{"Archos AV500/AV700", 720, 576, 30, 2500, "", 0};
// Creative Zen Vision and iRiver PMP100: MPEG-4 Simple Profile (DivX, XviD) up to 640x480, 30 fps.
const TDevice ZenVision{"Creative Zen Vision", 640, 480, 30, 0, "", 0};
const TDevice IRiver{"iRiver PMP100", 640, 480, 30, 0, "", 0};
// BlackBerry smartphones: MPEG-4 Simple Profile, H.263 Profile 0 and H.264 Baseline Profile, up to
// 480x360 at 30 fps.
const TDevice BlackBerry{"BlackBerry", 480, 360, 30, 0, "Constrained Baseline", 30};

// One device profile with its default choices, or with H.264 chosen where its list offers it.
struct TCase {
  int32_t ProfileId;
  const char* VideoCodec;  // the item chosen in the video codec list; "" keeps the default
  const TDevice* Device;
  const char* Brand;      // the major brand of the MP4 family's files; "" for AVI and ASF
  const char* Container;  // ffprobe's format name
};

constexpr const char* Mp4Family = "mov,mp4,m4a,3gp,3g2,mj2";

const TCase Cases[] = {
    // Offered, in the order of the format list.
    {18, "", &IPhone, "M4V ", Mp4Family},
    {18, "H264", &IPhone, "M4V ", Mp4Family},
    {3, "", &IPod5G, "M4V ", Mp4Family},
    {3, "H264", &IPod5G, "M4V ", Mp4Family},
    {6, "", &IPodClassic, "M4V ", Mp4Family},
    {6, "H264", &IPodClassic, "M4V ", Mp4Family},
    {13, "", &IPhone, "M4V ", Mp4Family},
    {13, "H264", &IPhone, "M4V ", Mp4Family},
    {49, "", &Zune, "isom", Mp4Family},
    {49, "H264", &Zune, "isom", Mp4Family},
    {50, "", &Zune, "", "asf"},
    {63, "", &Archos, "", "avi"},
    {64, "", &Archos, "", "avi"},
    {67, "", &BlackBerry, "isom", Mp4Family},
    {68, "", &BlackBerry, "", "avi"},
    {69, "", &BlackBerry, "3gp4", Mp4Family},
    {65, "", &ZenVision, "", "avi"},
    {66, "", &IRiver, "", "avi"},
    {53, "", &PSP, "MSNV", Mp4Family},
    {53, "H264", &PSP, "MSNV", Mp4Family},
    // Complete, not offered.
    {4, "", &IPodClassic, "M4V ", Mp4Family},
    {5, "", &IPodClassic, "M4V ", Mp4Family},
    {7, "", &AppleTV, "M4V ", Mp4Family},
    {8, "", &AppleTV, "M4V ", Mp4Family},
    {9, "", &AppleTV, "M4V ", Mp4Family},
    {10, "", &AppleTV, "M4V ", Mp4Family},
    {11, "", &AppleTV, "M4V ", Mp4Family},
    {12, "", &AppleTV, "M4V ", Mp4Family},
    {14, "", &IPhone, "M4V ", Mp4Family},
    {15, "", &IPhone, "M4V ", Mp4Family},
    {19, "", &IPhone, "M4V ", Mp4Family},
    {20, "", &IPhone, "M4V ", Mp4Family},
    {51, "", &Zune, "isom", Mp4Family},
    {54, "", &PSP, "MSNV", Mp4Family},
    {55, "", &PSP, "MSNV", Mp4Family},
    {56, "", &PSP, "MSNV", Mp4Family},
    {58, "", &PS3, "isom", Mp4Family},
    {59, "", &PS3, "isom", Mp4Family},
    {60, "", &PS3, "isom", Mp4Family},
    {61, "", &PS3, "isom", Mp4Family},
};

// "iPhone Wide Screen" asks for 720x480, more than the 640x480 Apple documents for the iPhone: a
// choice of the catalogue, not of what the files declare, so its size is not held against it here.
bool AsksBeyondItsDevice(int32_t ProfileId) { return ProfileId == 20; }

// ISO/IEC 14496-2 Annex N, Simple Profile, one object: macroblocks in a picture and a second, kbit/s.
// Level 0 has level 1's limits and comes first; FFmpeg's decoder reports it as 0.
struct TSimpleLevel {
  const char* Name;
  int FfprobeLevel;
  int FrameMacroblocks, MacroblockRate, Kbps;
};
const TSimpleLevel SimpleLevels[] = {
    {"0", 0, 99, 1485, 64},       {"1", 1, 99, 1485, 64},      {"2", 2, 396, 5940, 128},     {"3", 3, 396, 11880, 384},
    {"4a", 4, 1200, 36000, 4000}, {"5", 5, 1620, 40500, 8000}, {"6", 6, 3600, 108000, 12000}};

// ITU-T H.264 Table A-1 (Baseline and Main bit rates).
struct TH264LevelLimits {
  int Idc;
  const char* Name;
  int MacroblockRate, FrameMacroblocks, DpbMacroblocks, Kbps;
};
const TH264LevelLimits H264Levels[] = {
    {10, "1", 1485, 99, 396, 64},
    {11, "1.1", 3000, 396, 900, 192},
    {12, "1.2", 6000, 396, 2376, 384},
    {13, "1.3", 11880, 396, 2376, 768},
    {20, "2", 11880, 396, 2376, 2000},
    {21, "2.1", 19800, 792, 4752, 4000},
    {22, "2.2", 20250, 1620, 8100, 4000},
    {30, "3", 40500, 1620, 8100, 10000},
    {31, "3.1", 108000, 3600, 18000, 14000},
    {32, "3.2", 216000, 5120, 20480, 20000},
    {40, "4", 245760, 8192, 32768, 20000},
    {41, "4.1", 245760, 8192, 32768, 50000},
    {42, "4.2", 522240, 8704, 34816, 50000},
};

int Macroblocks(int Width, int Height) { return ((Width + 15) / 16) * ((Height + 15) / 16); }

double RateOf(const std::string& Text) {
  int Num = 0, Den = 1;
  if (std::sscanf(Text.c_str(), "%d/%d", &Num, &Den) < 1 || Den == 0) return 0;
  return static_cast<double>(Num) / Den;
}

// What ffprobe says of the container and the first video stream.
std::map<std::string, std::string> FfprobeSays(const std::string& Path) {
  return ValueLines(RunCommand("ffprobe -v error -select_streams v:0 -show_entries "
                               "format=format_name:format_tags=major_brand:"
                               "stream=codec_name,profile,level,pix_fmt,width,height,r_frame_rate -of default=nw=1 " +
                               ShellQuoted(Path))
                        .Output);
}

// What mediainfo says: the general part's format and brand ("CodecID"); the video's format, its
// profile with its level ("Simple@L4a", "Main@L3.1"), chroma and reference frames.
std::map<std::string, std::string> MediainfoSays(const std::string& Path) {
  return ::MediainfoSays(Path,
                         "General;Format=%Format%\\nBrand=%CodecID%\\n\n"
                         "Video;VideoFormat=%Format%\\nProfile=%Format_Profile%\\n"
                         "Chroma=%ChromaSubsampling%\\nRefFrames=%Format_Settings_RefFrames%\\n");
}

enum class TSource { RealSample, Generated640x480 };

// Readable parameters in the test list.
void PrintTo(const TCase& Case, std::ostream* Out) {
  *Out << OutputFormatTable[static_cast<std::size_t>(Case.ProfileId)].DisplayName
       << (*Case.VideoCodec ? std::string(" with ") + Case.VideoCodec : std::string());
}
void PrintTo(TSource Source, std::ostream* Out) {
  *Out << (Source == TSource::RealSample ? "real sample" : "generated 640x480");
}

std::string InputOf(TSource Source) {
  // RV30 176x144 15 fps + cook, or the generated 640x480 clip.
  return Source == TSource::RealSample ? RealMedia("rv30-cook-176x144.rm") : GeneratedClip640x480();
}

// The row's options from the builder with the default choices (and the codec item, when given),
// converted with an engine as the queue's component does it. Returns "" or what went wrong.
std::string ConvertThroughTheEngine(const TCase& Case, const std::string& Input, const std::string& Output) {
  TPlainProfileLists Plain;
  TProfileChooser Chooser(Plain.Lists());
  Chooser.FillComboOutputFormat();
  ChooseRow(Chooser, Case.ProfileId);
  if (*Case.VideoCodec) ChooseItem(Plain.ComboVideoCodec, Case.VideoCodec);
  InitOutputOptions(Chooser.OutputOptions);
  Chooser.BuildOutputOptions(0);
  TOutputOptions Options = Chooser.OutputOptions;
  Options.FileName = Output;
  // Two seconds declare what the whole file would, and keep the large pictures (PS3, Apple TV) quick.
  Options.RecordDuration = 2000;

  LoadLibrariesForTest();
  TCustomFFmpeg Engine;
  try {
    Engine.ResetEngine();
    av_log_set_level(AV_LOG_QUIET);  // the window's component shows none of the libraries' lines either
    TInputOptions InputOptions;
    InitInputOptions(InputOptions);
    InputOptions.FileName = Input;
    InputOptions.StartPosition = 0;
    ApplyInputOptions(Engine, InputOptions);
    if (!Engine.OpenInputFile(Input)) return Engine.LastErrorText;
    ApplyOutputOptions(Engine, Options);
    if (!Engine.OpenOutputFile(Output)) return Engine.LastErrorText;
  } catch (const std::exception& Error) {
    return Error.what();
  }
  Engine.StartEngine(false, tpNormal);
  if (Engine.Finished && !Engine.ErrorOccurred) return "";
  return Engine.ErrorMessage.empty() ? "not finished" : Engine.ErrorMessage;
}

// Converts through vantaro-cli; returns the output's path, or "" with a failure added.
std::string ConvertThroughTheCli(const TCase& Case, const std::string& Input, const TTempDir& Dir) {
  const std::string Profile = OutputFormatTable[static_cast<std::size_t>(Case.ProfileId)].DisplayName;
  std::string Command = ShellQuoted(VANTARO_CLI) + " --profile " + ShellQuoted(Profile);
  if (*Case.VideoCodec) Command += " --set " + ShellQuoted(std::string("VideoCodec=") + Case.VideoCodec);
  const TCommandResult Run =
      RunCommand(Command + " --out " + ShellQuoted(Dir.Path().string()) + " " + ShellQuoted(Input) + " 2>&1");
  const std::vector<std::string> Result = Split(Split(Run.Output, '\n').back(), '\t');
  if (Run.ExitStatus != 0 || Result.size() != 3 || Result[1] != "Done") {
    ADD_FAILURE() << Run.Output;
    return "";
  }
  return Result[2];
}

class DeviceFiles : public ::testing::TestWithParam<std::tuple<TCase, TSource>> {};

TEST_P(DeviceFiles, SayWhatTheyAre) {
  const TCase& Case = std::get<0>(GetParam());
  const TDevice& Device = *Case.Device;
  const std::string Input = InputOf(std::get<1>(GetParam()));
  const TRequest* Request = FindRequest(Case.ProfileId);
  ASSERT_NE(Request, nullptr);
  TTempDir Dir;
  std::string Output;
  if (ListPosition(Case.ProfileId) > 0) {
    Output = ConvertThroughTheCli(Case, Input, Dir);
    ASSERT_FALSE(Output.empty());
  } else {
    std::string Extension = OutputFormatTable[static_cast<std::size_t>(Case.ProfileId)].Extension;
    std::transform(Extension.begin(), Extension.end(), Extension.begin(),
                   [](unsigned char C) { return static_cast<char>(std::tolower(C)); });
    Output = Dir.File("device." + Extension);
    ASSERT_EQ(ConvertThroughTheEngine(Case, Input, Output), "");
  }
  auto Probed = FfprobeSays(Output);
  auto Info = MediainfoSays(Output);
  SCOPED_TRACE(std::string(Device.Name) + ": ffprobe " + Probed["codec_name"] + " " + Probed["profile"] + " " +
               Probed["level"] + ", mediainfo " + Info["Profile"]);

  // The container and its brand.
  EXPECT_EQ(Probed["format_name"], Case.Container);
  EXPECT_EQ(Probed["TAG:major_brand"], Case.Brand);
  if (*Case.Brand) {
    EXPECT_EQ(Info["Brand"], Case.Brand);
  }
  EXPECT_EQ(Info["Format"], std::string(Case.Container) == "avi"   ? "AVI"
                            : std::string(Case.Container) == "asf" ? "Windows Media"
                                                                   : "MPEG-4");

  // 4:2:0 pictures; mediainfo says so of the MPEG-4 and H.264 streams it reads.
  EXPECT_EQ(Probed["pix_fmt"], "yuv420p");
  if (Info["VideoFormat"] == "MPEG-4 Visual" || Info["VideoFormat"] == "AVC") {
    EXPECT_EQ(Info["Chroma"], "4:2:0");
  }

  // Within what the maker documents.
  const int Width = std::atoi(Probed["width"].c_str()), Height = std::atoi(Probed["height"].c_str());
  const double Rate = RateOf(Probed["r_frame_rate"]);
  const int Area = Macroblocks(Width, Height);
  if (!AsksBeyondItsDevice(Case.ProfileId)) {
    EXPECT_LE(Area, Macroblocks(Device.MaxWidth, Device.MaxHeight));
  }
  EXPECT_LE(Rate, Device.MaxFrameRate + 0.01);
  if (Device.MaxVideoKbps > 0) {
    EXPECT_LE(Request->VideoBitrate, Device.MaxVideoKbps * 1000);
  }

  if (Probed["codec_name"] == "mpeg4") {
    // Simple Profile at the lowest level whose limits the size, the rate and the requested bit rate fit.
    const TSimpleLevel* Expected = nullptr;
    for (const TSimpleLevel& Level : SimpleLevels)
      if (!Expected && Area <= Level.FrameMacroblocks && Area * Rate <= Level.MacroblockRate + 0.5 &&
          Request->VideoBitrate <= Level.Kbps * 1000)
        Expected = &Level;
    ASSERT_NE(Expected, nullptr);
    EXPECT_EQ(Probed["profile"], "Simple Profile");
    EXPECT_EQ(Probed["level"], std::to_string(Expected->FfprobeLevel));
    EXPECT_EQ(Info["Profile"], std::string("Simple@L") + Expected->Name);
  } else if (Probed["codec_name"] == "h264") {
    // The device's profile, at the lowest level that the size, the rate, the requested bit rate and
    // the pictures the decoder keeps (the stream's reference frames) fit, and no higher than the
    // device plays.
    EXPECT_EQ(Probed["profile"], Device.H264Profile);
    const int Dpb = std::max(std::atoi(Info["RefFrames"].c_str()), 1);
    const TH264LevelLimits* Expected = nullptr;
    for (const TH264LevelLimits& Level : H264Levels)
      if (!Expected && Area <= Level.FrameMacroblocks && Area * Rate <= Level.MacroblockRate + 0.5 &&
          Area * Dpb <= Level.DpbMacroblocks && Request->VideoBitrate <= Level.Kbps * 1000)
        Expected = &Level;
    ASSERT_NE(Expected, nullptr);
    EXPECT_EQ(Probed["level"], std::to_string(Expected->Idc));
    EXPECT_EQ(Info["Profile"], std::string(Device.H264Profile) + "@L" + Expected->Name);
    EXPECT_LE(Expected->Idc, Device.MaxH264Level);
  } else {
    // WMV and H.263 in AVI have no profile or level in the stream to declare.
    EXPECT_TRUE(Probed["codec_name"] == "wmv2" || Probed["codec_name"] == "h263") << Probed["codec_name"];
  }
  EXPECT_EQ(DecodeErrors(Output), "");
}

std::string CaseName(const ::testing::TestParamInfo<std::tuple<TCase, TSource>>& Info) {
  const TCase& Case = std::get<0>(Info.param);
  const std::string Profile = OutputFormatTable[static_cast<std::size_t>(Case.ProfileId)].DisplayName;
  std::string Name;
  for (char C : Profile.substr(0, Profile.find(" (*")))
    if (std::isalnum(static_cast<unsigned char>(C))) Name += C;
  return Name + Case.VideoCodec + (std::get<1>(Info.param) == TSource::RealSample ? "RealSample" : "Generated640x480");
}

INSTANTIATE_TEST_SUITE_P(EveryDeviceProfile, DeviceFiles,
                         ::testing::Combine(::testing::ValuesIn(Cases),
                                            ::testing::Values(TSource::RealSample, TSource::Generated640x480)),
                         CaseName);

// A source whose pictures are not 4:2:0 (4:2:2 here) still gives a device 4:2:0, in the profile it
// plays: x264 would otherwise keep 4:2:2 in a profile of its own that no player of these plays.
TEST(DeviceFilesPictures, AreFourTwoZeroWhateverTheSource) {
  const std::string Input = FFmpegFixture("device422.mkv",
                                          "-f lavfi -i testsrc2=size=640x480:rate=25 -f lavfi -i "
                                          "sine=frequency=440:sample_rate=44100 -t 2 "
                                          "-pix_fmt yuv422p -c:v ffv1 -c:a ac3");
  TTempDir Dir;
  const TCase IPodH264{3, "H264", &IPod5G, "M4V ", Mp4Family};
  const std::string Output = ConvertThroughTheCli(IPodH264, Input, Dir);
  ASSERT_FALSE(Output.empty());
  auto Probed = FfprobeSays(Output);
  auto Info = MediainfoSays(Output);
  EXPECT_EQ(Probed["pix_fmt"], "yuv420p");
  EXPECT_EQ(Info["Chroma"], "4:2:0");
  EXPECT_EQ(Probed["profile"], "Constrained Baseline");
  EXPECT_EQ(Info["Profile"].substr(0, Info["Profile"].find('@')), "Constrained Baseline");
}

}  // namespace
