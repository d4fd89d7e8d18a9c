// Every offered profile, as the window's queue would run it, on the real RealMedia samples.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <tuple>

#include "Interrupt.h"
#include "MediaCheck.h"
#include "MediaContent.h"
#include "PlainSettingList.h"
#include "ProfileChooser.h"
#include "OutputFormatTable.h"
#include "profiles/ProfileRequests.h"
#include "TestSupport.h"
#include "VolumeTable.h"

extern "C" {
#include <libavutil/parseutils.h>
}

namespace {

std::vector<std::string> OfferedProfiles() {
  TPlainProfileLists Lists;
  TProfileChooser Chooser(Lists.Lists());
  Chooser.FillComboOutputFormat();
  std::vector<std::string> Profiles;
  for (const std::string& Item : Lists.ComboOutputFormat.Items())
    if (Item.find("----") == std::string::npos) Profiles.push_back(Item);
  return Profiles;
}

// What the profile asks for with its default choices, from the hand-written table (never from the
// builder the conversion itself runs). A fresh channel list says "Stereo".
TOutputOptions DefaultRequest(const std::string& Profile) {
  const TRequest* Request = FindRequest(FindOutputFormat(Profile));
  if (!Request) {
    ADD_FAILURE() << Profile << " is not in the table of requests";
    return TOutputOptions();
  }
  return Expected(*Request, Request->AudioChannels == Either ? 2 : Request->AudioChannels);
}

// FFmpeg's name for what an encoder writes.
std::string CodecNameOf(const std::string& Encoder) {
  static const std::map<std::string, std::string> Names = {
      {"libxvid", "mpeg4"},  {"flv", "flv1"},       {"libx264", "h264"},     {"msmpeg4", "msmpeg4v3"},
      {"libmp3lame", "mp3"}, {"libfaac", "aac"},    {"libamr_nb", "amr_nb"}, {"libx265", "hevc"},
      {"libsvtav1", "av1"},  {"libvpx-vp9", "vp9"}, {"libopus", "opus"}};
  const auto Found = Names.find(Encoder);
  return Found == Names.end() ? Encoder : Found->second;
}

// Which input a case converts.
enum class TSource { RealSample, Generated15Fps };

// Encoders that hold a constant bitrate: their output is within 15 % of what was asked.
bool KeepsAudioBitrate(const std::string& Encoder) {
  return Encoder == "ac3" || Encoder == "mp2" || Encoder == "libmp3lame" || Encoder == "libamr_nb" ||
         Encoder == "wmav2";
}
// Video encoders with rate control. On small, busy pictures they cannot always reach a low request,
// whoever drives them, so the reference is what the ffmpeg program writes for the same request.
bool ControlsVideoBitrate(const std::string& Encoder) { return !Encoder.empty() && Encoder != "rawvideo"; }

// Written into a file like Name (its extension picks the container).
double ReferenceVideoBitRate(const std::string& Input, const TOutputOptions& Request, const std::string& Name) {
  std::string Options = "-an -c:v " + Request.VideoCodec + " -b:v " + std::to_string(Request.VideoBitrate);
  if (!Request.FrameSize.empty()) Options += " -s " + Request.FrameSize;
  if (!Request.FrameRate.empty()) Options += " -r " + Request.FrameRate;
  return MeasuredBitRate(FFmpegFixture(Name, "-i " + ShellQuoted(Input) + " " + Options), "video");
}

AVRational RateOf(const std::string& Text) {
  AVRational Rate{0, 1};
  if (av_parse_video_rate(&Rate, Text.c_str()) < 0) return AVRational{0, 1};
  return Rate;
}

// A test name from a profile's name: its letters and digits before the extension, and its place.
std::string TestNameOf(const std::string& Profile, std::size_t Index) {
  std::string Name;
  for (char C : Profile.substr(0, Profile.find(" (")))
    if (std::isalnum(static_cast<unsigned char>(C))) Name += C;
  return Name + std::to_string(Index);
}

class ProfileCommand : public ::testing::TestWithParam<std::tuple<std::string, TSource>> {};

TEST_P(ProfileCommand, ConvertsWithWhatTheProfileAsksFor) {
  const std::string& Profile = std::get<0>(GetParam());
  const bool Generated = std::get<1>(GetParam()) == TSource::Generated15Fps;
  const TOutputOptions Request = DefaultRequest(Profile);
  // The real samples: an audio file for the audio profiles, else a RealVideo 3 clip (176x144 at 15 fps,
  // cook 22050 Hz mono). The generated clip is 320x240 at 15 fps with AC-3 44100 Hz stereo.
  std::string Input = RealMedia(Request.DisableVideo ? "cook-44k-event.rm" : "rv30-cook-176x144.rm");
  int SourceRate = Request.DisableVideo ? 44100 : 22050, SourceChannels = 1, SourceWidth = 176, SourceHeight = 144;
  if (Generated) {
    Input = GeneratedClip15Fps();
    SourceRate = 44100;
    SourceChannels = 2;
    SourceWidth = 320;
    SourceHeight = 240;
  }
  TTempDir Dir;
  // The Flash writer drops the real sample's sound after its last picture, and the check of the
  // output fails it for that (CheckedOutputRules); the rest of the file is what this table is about.
  const std::string Check = Profile.rfind("SWF", 0) == 0 && !Generated ? "' --no-check" : "'";
  const TCommandResult Run = RunCommand(std::string("'") + VANTARO_CLI + "' --profile '" + Profile + Check +
                                        " --out '" + Dir.Path().string() + "' '" + Input + "' 2>&1");
  ASSERT_EQ(Run.ExitStatus, 0) << Run.Output;
  const std::vector<std::string> Fields = Split(Split(Run.Output, '\n').back(), '\t');
  ASSERT_EQ(Fields.size(), 3u) << Run.Output;
  EXPECT_EQ(Fields[0], Input);
  EXPECT_EQ(Fields[1], "Done");
  const std::string Output = Fields[2];
  EXPECT_EQ(std::filesystem::path(Output).parent_path(), Dir.Path());

  EXPECT_EQ(DecodeErrors(Output), "");
  const TProbedFile File = ProbeWithFFprobe(Output);
  ASSERT_TRUE(File.Opened);
  if (Request.DisableVideo) {
    EXPECT_EQ(File.First("video"), nullptr);
  } else {
    const TProbedStream* Video = File.First("video");
    ASSERT_NE(Video, nullptr);
    EXPECT_EQ(Video->Codec, CodecNameOf(Request.VideoCodec));
    int Width = SourceWidth, Height = SourceHeight;
    if (!Request.FrameSize.empty()) std::sscanf(Request.FrameSize.c_str(), "%dx%d", &Width, &Height);
    EXPECT_EQ(Video->Width, Width);
    EXPECT_EQ(Video->Height, Height);
    if (!Request.FrameRate.empty()) {
      EXPECT_EQ(av_cmp_q(RateOf(Video->FrameRate), RateOf(Request.FrameRate)), 0)
          << Video->FrameRate << " for " << Request.FrameRate;
    }
    // Where the profile changes the frame rate, the engine repeats pictures its own way and the ffmpeg
    // program is no reference for the bits that costs (an open question, not checked here).
    const bool RateConverted =
        !Request.FrameRate.empty() && av_cmp_q(RateOf(Request.FrameRate), AVRational{15, 1}) != 0;
    if (ControlsVideoBitrate(Request.VideoCodec) && Request.VideoBitrate > 0 && !RateConverted) {
      const double Reference =
          ReferenceVideoBitRate(Input, Request, "reference" + std::filesystem::path(Output).extension().string());
      // Within 15 % of the request, or of what the ffmpeg program reaches when that is further off.
      const double Asked = Request.VideoBitrate, Measured = MeasuredBitRate(Output, "video");
      EXPECT_GE(Measured, std::min(Asked, Reference) * 0.85) << Request.VideoCodec << ", ffmpeg " << Reference;
      EXPECT_LE(Measured, std::max(Asked, Reference) * 1.15) << Request.VideoCodec << ", ffmpeg " << Reference;
    }
  }
  const TProbedStream* Audio = File.First("audio");
  ASSERT_NE(Audio, nullptr);
  EXPECT_EQ(Audio->Codec, CodecNameOf(Request.AudioCodec));
  EXPECT_EQ(Audio->SampleRate, Request.AudioSampleRate > 0 ? Request.AudioSampleRate : SourceRate);
  EXPECT_EQ(Audio->Channels, Request.AudioChannels > 0 ? Request.AudioChannels : SourceChannels);
  if (KeepsAudioBitrate(Request.AudioCodec) && Request.AudioBitrate > 0) {
    EXPECT_NEAR(MeasuredBitRate(Output, "audio"), Request.AudioBitrate, Request.AudioBitrate * 0.15)
        << Request.AudioCodec;
  }
}

INSTANTIATE_TEST_SUITE_P(Offered, ProfileCommand,
                         ::testing::Combine(::testing::ValuesIn(OfferedProfiles()),
                                            ::testing::Values(TSource::RealSample, TSource::Generated15Fps)),
                         [](const ::testing::TestParamInfo<std::tuple<std::string, TSource>>& Info) {
                           const bool Generated = std::get<1>(Info.param) == TSource::Generated15Fps;
                           return TestNameOf(std::get<0>(Info.param), Info.index) +
                                  (Generated ? "Generated15Fps" : "RealSample");
                         });

// A white flash and a 1 kHz beep together every 2 s: 15 fps RealVideo 2 with AC-3, as an old
// RealMedia file has it.
std::string MarkerClip() {
  return FFmpegFixture(
      "marker.rm",
      "-f lavfi -i \"color=c=black:size=320x240:rate=15:duration=13,drawbox=w=iw:h=ih:color=white:"
      "t=fill:enable='lt(mod(t,2),0.06)'\" -f lavfi -i \"aevalsrc=exprs='if(lt(mod(t,2),0.1),"
      "0.8*sin(2*PI*1000*t),0)':sample_rate=44100:duration=13\" -c:v rv20 -b:v 500k -c:a ac3 -b:a 128k");
}

// How much later each beep comes than the flash beside it, in seconds.
std::vector<double> BeepDelays(const std::string& Path) {
  const std::vector<double> Beeps = BeepTimes(Path);
  std::vector<double> Delays;
  for (double Flash : FlashTimes(Path)) {
    const auto Nearest = std::min_element(
        Beeps.begin(), Beeps.end(), [&](double A, double B) { return std::abs(A - Flash) < std::abs(B - Flash); });
    if (Nearest != Beeps.end() && std::abs(*Nearest - Flash) < 0.5) Delays.push_back(*Nearest - Flash);
  }
  return Delays;
}

double Median(std::vector<double> Values) {
  std::sort(Values.begin(), Values.end());
  return Values.empty() ? 0 : Values[Values.size() / 2];
}

std::vector<std::string> OfferedVideoProfiles() {
  std::vector<std::string> Profiles;
  for (const std::string& Profile : OfferedProfiles())
    if (const TRequest* Request = FindRequest(FindOutputFormat(Profile)); Request && !Request->DisableVideo)
      Profiles.push_back(Profile);
  return Profiles;
}

// Converts Input with Profile and expects each beep as far from its flash as in Input: the median
// within 45 ms, every pair within 70 ms. Measured on the decoded files, as a viewer sees and hears them.
void ExpectBeepsWithTheirFlashes(const std::string& Input, const std::string& Profile) {
  const std::vector<double> Source = BeepDelays(Input);
  ASSERT_GE(Source.size(), 5u) << "the marker clip's flashes and beeps";
  TTempDir Dir;
  const TCommandResult Run = RunCommand(std::string("'") + VANTARO_CLI + "' --profile '" + Profile + "' --out '" +
                                        Dir.Path().string() + "' '" + Input + "' 2>&1");
  ASSERT_EQ(Run.ExitStatus, 0) << Run.Output;
  const std::string Output = Split(Split(Run.Output, '\n').back(), '\t').back();
  const std::vector<double> Delays = BeepDelays(Output);
  ASSERT_EQ(Delays.size(), Source.size()) << "flashes " << ::testing::PrintToString(FlashTimes(Output)) << ", beeps "
                                          << ::testing::PrintToString(BeepTimes(Output));
  const double Own = Median(Source);
  EXPECT_NEAR(Median(Delays), Own, 0.045) << "beeps after their flashes: " << ::testing::PrintToString(Delays);
  for (double Delay : Delays) EXPECT_NEAR(Delay, Own, 0.070) << ::testing::PrintToString(Delays);
}

class ProfileSync : public ::testing::TestWithParam<std::string> {};

// Whatever the profile does to the frame rate, the sound stays where the source has it.
TEST_P(ProfileSync, BeepsStayWithTheirFlashes) { ExpectBeepsWithTheirFlashes(MarkerClip(), GetParam()); }

// Pictures missing from the source (every second one here, as encoders leave out still ones) leave
// the picture before them on screen until the next one is due, at the output's own rate or another.
TEST(ProfileSyncWithGaps, ThePictureBeforeAGapStaysUntilTheNextIsDue) {
  const std::string Input = FFmpegFixture(
      "marker-gaps.mkv",
      "-f lavfi -i \"color=c=black:size=320x240:rate=15:duration=13,drawbox=w=iw:h=ih:color=white:t=fill:"
      "enable='lt(mod(t,2),0.06)',select='not(mod(n,2))'\" -f lavfi -i \"aevalsrc=exprs='if(lt(mod(t,2),0.1),"
      "0.8*sin(2*PI*1000*t),0)':sample_rate=44100:duration=13\" -fps_mode vfr -c:v mpeg4 -q:v 3 -c:a ac3");
  for (const char* Profile : {"MPEG-1 Movie (*.mpg)", "PSP Video (*.mp4)", "AVI - Audio Video Interleave (*.avi)"}) {
    SCOPED_TRACE(Profile);
    ExpectBeepsWithTheirFlashes(Input, Profile);
  }
}

INSTANTIATE_TEST_SUITE_P(Offered, ProfileSync, ::testing::ValuesIn(OfferedVideoProfiles()),
                         [](const ::testing::TestParamInfo<std::string>& Info) {
                           return TestNameOf(Info.param, Info.index);
                         });

TEST(ProfileCommandOptions, ChoicesVolumeAspectAndNames) {
  TTempDir Dir, Sources, Reference;
  // 176x144 RealVideo with a 440 Hz tone on both sides; the outputs are named after it.
  const std::string Input = Sources.File("clip.rm");
  std::filesystem::copy_file(FFmpegFixture("clip.rm",
                                           "-f lavfi -i testsrc=size=176x144:rate=15:duration=2 -f lavfi -i "
                                           "'aevalsrc=0.3*sin(2*PI*440*t)|0.3*sin(2*PI*440*t):s=44100:d=2' "
                                           "-c:v rv20 -c:a ac3 -b:a 192k"),
                             Input);
  const auto Cli = [&](const std::string& Arguments) {
    return RunCommand(std::string("'") + VANTARO_CLI + "' --profile " + Arguments + " 2>&1");
  };
  // A choice in a setting list, the volume and the aspect; the second run of the same file gets "-1".
  const std::string Choices = "'AVI - Audio' --set 'VideoSize=320 x 240 (VGA)' --set ComboAudioChannels=Mono ";
  const std::string Avi = Choices + "--volume 40 --aspect 16:9 --out '" + Dir.Path().string() + "' '" + Input + "'";
  const TCommandResult First = Cli(Avi);
  ASSERT_EQ(First.ExitStatus, 0) << First.Output;
  EXPECT_NE(First.Output.find("\tDone\t" + Dir.File("clip.avi")), std::string::npos) << First.Output;
  const TProbedFile Converted = ProbeWithFFprobe(Dir.File("clip.avi"));
  const TProbedStream* Video = Converted.First("video");
  const TProbedStream* Audio = Converted.First("audio");
  ASSERT_NE(Video, nullptr);
  ASSERT_NE(Audio, nullptr);
  EXPECT_EQ(Video->Width, 320);
  EXPECT_EQ(Video->Height, 240);
  EXPECT_EQ(RunCommand("ffprobe -v error -select_streams v:0 -show_entries stream=display_aspect_ratio -of csv=p=0 '" +
                       Dir.File("clip.avi") + "'")
                .Output,
            "16:9\n");
  EXPECT_EQ(Audio->Channels, 1);
  // "40%" against the same conversion at "100%": quieter by what the slider's two values say.
  const TCommandResult Full = Cli(Choices + "--volume 100 --out '" + Reference.Path().string() + "' '" + Input + "'");
  ASSERT_EQ(Full.ExitStatus, 0) << Full.Output;
  const double Quieter = ToneLevelDb(DecodeSound(Dir.File("clip.avi")), 0, 440) -
                         ToneLevelDb(DecodeSound(Reference.File("clip.avi")), 0, 440);
  EXPECT_NEAR(Quieter, 20 * std::log10(VolumeValueForPercent(40) / double(VolumeValueForPercent(100))), 0.3);
  EXPECT_LT(Quieter, -6);
  const TCommandResult Second = Cli(Avi);
  EXPECT_NE(Second.Output.find("\tDone\t" + Dir.File("clip-1.avi")), std::string::npos) << Second.Output;
  const TCommandResult Overwrite = Cli(Avi + " --overwrite");
  EXPECT_NE(Overwrite.Output.find("\tDone\t" + Dir.File("clip.avi")), std::string::npos);

  // A file that cannot be read fails alone; the others are still converted.
  const TCommandResult Mixed = Cli("'WAV' --out '" + Dir.Path().string() + "' '" + Dir.File("missing.rm") + "' '" +
                                   RealMedia("cook-44k-event.rm") + "'");
  EXPECT_EQ(Mixed.ExitStatus, 1);
  EXPECT_NE(
      Mixed.Output.find(Dir.File("missing.rm") + "\tFail\t" + Dir.File("missing.rm") + ": no such file or directory"),
      std::string::npos)
      << Mixed.Output;
  EXPECT_NE(Mixed.Output.find("cook-44k-event.rm\tDone\t"), std::string::npos) << Mixed.Output;

  // Names that are not there.
  for (const char* Wrong : {"'AVI' --out /tmp x.rm", "'No Such Format' --out /tmp x.rm",
                            "'WAV' --out /tmp --set Nothing=1 x.rm", "'WAV' --out /tmp --set AudioCodec=flac x.rm"})
    EXPECT_EQ(Cli(Wrong).ExitStatus, 2) << Wrong;
}

// --dry-run converts nothing and prints the engine command of each file; run by hand, that command
// writes the very file the profile run writes (Matroska's random segment id aside), titles with
// quotes, a changed volume and aspect included.
TEST(ProfileCommandOptions, DryRunPrintsTheCommandThatWritesTheSameFile) {
  const std::string Input = FFmpegFixture("Joe's Rag.rm",
                                          "-f lavfi -i testsrc=size=176x144:rate=15:duration=1 "
                                          "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=1 "
                                          "-c:v rv20 -c:a ac3 -metadata \"title=Joe's \\\"Best\\\" Rag\" "
                                          "-metadata 'author=$HOME & co'");
  const std::string Cli = ShellQuoted(VANTARO_CLI);
  for (const char* Profile : {"AVI - Audio", "MP4 - H.264", "Video CD", "iPod (", "MP3", "3GP", "RM - Real", "WebM"}) {
    SCOPED_TRACE(Profile);
    TTempDir ByProfile, ByHand;
    const std::string Options = " --profile " + ShellQuoted(Profile) + " --volume 60 --aspect 4:3 ";
    const TCommandResult DryRun =
        RunCommand(Cli + Options + "--dry-run --out " + ShellQuoted(ByHand.Path().string()) + " " + ShellQuoted(Input));
    ASSERT_EQ(DryRun.ExitStatus, 0) << DryRun.Output;
    EXPECT_TRUE(std::filesystem::is_empty(ByHand.Path()));
    const std::vector<std::string> Lines = Split(DryRun.Output, '\n');
    ASSERT_EQ(Lines.size(), 1u) << DryRun.Output;
    ASSERT_EQ(Lines[0].rfind("vantaro-cli ", 0), 0u) << Lines[0];

    const TCommandResult Profiled =
        RunCommand(Cli + Options + "--out " + ShellQuoted(ByProfile.Path().string()) + " " + ShellQuoted(Input));
    ASSERT_EQ(Profiled.ExitStatus, 0) << Profiled.Output;
    const TCommandResult Typed = RunCommand(Cli + Lines[0].substr(std::string("vantaro-cli").size()) + " 2>&1");
    ASSERT_EQ(Typed.ExitStatus, 0) << Lines[0] << "\n" << Typed.Output;

    const std::string Output = Split(Split(Profiled.Output, '\n').back(), '\t').back();
    const std::string Name = std::filesystem::path(Output).filename().string();
    const std::string Made = ByHand.File(Name);
    if (Name.size() > 5 && Name.substr(Name.size() - 5) == ".webm") {
      EXPECT_EQ(std::filesystem::file_size(Made), std::filesystem::file_size(Output));
      EXPECT_EQ(ProbedTags(Made), ProbedTags(Output));
    } else {
      EXPECT_EQ(RunCommand("cmp " + ShellQuoted(Output) + " " + ShellQuoted(Made)).ExitStatus, 0) << Lines[0];
    }
  }
}

// Awkward names given as a person types them in their folder (a leading dash included) convert
// into an output folder with letters outside ASCII, and each result line names the output as
// written.
TEST(ProfileCommandOptions, AnyFileNameConvertsAndItsOutputKeepsTheName) {
  TTempDir Dir;
  const std::filesystem::path Inputs = Dir.Path() / "Eingänge 入力", Out = Dir.Path() / "Ausgabe ü 出力";
  std::filesystem::create_directories(Out);
  std::string Arguments;
  for (const std::string& Name : AwkwardFileNames()) {
    std::filesystem::create_directories((Inputs / Name).parent_path());
    std::filesystem::copy_file(RealMedia("rv30-cook-176x144.rm"), Inputs / (Name + ".rm"));
    Arguments += " " + ShellQuoted(Name + ".rm");
  }
  const TCommandResult Run =
      RunCommand("cd " + ShellQuoted(Inputs.string()) + " && " + ShellQuoted(VANTARO_CLI) +
                 " --profile 'MP4 - MPEG4 Video (*.mp4)' --out " + ShellQuoted(Out.string()) + Arguments + " 2>&1");
  EXPECT_EQ(Run.ExitStatus, 0) << Run.Output;
  for (const std::string& Name : AwkwardFileNames()) {
    const std::string Output = (Out / std::filesystem::path(Name).filename()).string() + ".mp4";
    EXPECT_NE(Run.Output.find(Name + ".rm\tDone\t" + Output + "\n"), std::string::npos) << Name << "\n" << Run.Output;
    EXPECT_EQ(DecodeErrors(Output), "") << Output;
  }
  // A name that is an option word is a file after "--".
  std::filesystem::copy_file(RealMedia("rv30-cook-176x144.rm"), Inputs / "--overwrite");
  const TCommandResult Ended =
      RunCommand("cd " + ShellQuoted(Inputs.string()) + " && " + ShellQuoted(VANTARO_CLI) +
                 " --profile 'MP4 - MPEG4 Video (*.mp4)' --out " + ShellQuoted(Out.string()) + " -- --overwrite 2>&1");
  EXPECT_EQ(Ended.ExitStatus, 0) << Ended.Output;
  EXPECT_NE(Ended.Output.find("--overwrite\tDone\t" + (Out / "--overwrite.mp4").string()), std::string::npos)
      << Ended.Output;
}

// A file cut in half still converts ("Done", exit status 0), and its line says in a fourth field that
// the output is short; the whole file's line has three fields.
TEST(ProfileCommandOptions, AShortOutputIsToldInAFourthField) {
  TTempDir Dir;
  const std::string Whole = GeneratedClip15Fps();
  std::ifstream Source(Whole, std::ios::binary);
  const std::string Bytes((std::istreambuf_iterator<char>(Source)), {});
  const std::string Cut = Dir.File("cut.rm");
  WriteFile(Cut, Bytes.substr(0, Bytes.size() / 2));
  const TCommandResult Run =
      RunCommand(ShellQuoted(VANTARO_CLI) + " --profile 'AVI - Audio' --out " + ShellQuoted(Dir.Path().string()) + " " +
                 ShellQuoted(Whole) + " " + ShellQuoted(Cut) + " 2>/dev/null");
  EXPECT_EQ(Run.ExitStatus, 0) << Run.Output;
  const std::vector<std::string> Lines = Split(Run.Output, '\n');
  ASSERT_GE(Lines.size(), 2u) << Run.Output;
  EXPECT_EQ(Split(Lines[0], '\t').size(), 3u) << Lines[0];
  const std::vector<std::string> Fields = Split(Lines[1], '\t');
  ASSERT_EQ(Fields.size(), 4u) << Lines[1];
  EXPECT_EQ(Fields[1], "Done");
  EXPECT_EQ(Fields[3].rfind("The output holds 0:0", 0), 0u) << Fields[3];
  EXPECT_NE(Fields[3].find(" of 0:06; the input ended early or is damaged"), std::string::npos) << Fields[3];
}

TEST(ProfileCommandOptions, CtrlCStopsTheQueueAsStopDoes) {
  TTempDir Dir;
  const std::string Log = Dir.File("progress.txt");
  std::filesystem::copy_file(LongVgaClip(), Dir.File("long.rm"));  // converted by its name, twice
  // Ctrl-C once the first file shows progress: it ends as "Abort" with a finished file, the second
  // is never started.
  const std::string Command = "cd " + ShellQuoted(Dir.Path().string()) + " && " + ShellQuoted(VANTARO_CLI) +
                              " --verbose --profile 'MP4 - MPEG4' --set VideoCodec=H264 --out . long.rm long.rm";
  const TInterruptedRun Run = RunAndInterrupt(Command, Log, "%");
  EXPECT_TRUE(Run.ProgressSeen);
  EXPECT_EQ(Run.ExitStatus, 75) << Run.Output;
  EXPECT_NE(Run.Output.find("long.rm\tAbort\t./long.mp4\n"), std::string::npos) << Run.Output;
  EXPECT_NE(Run.Output.find("long.rm\tAbort\tnot converted\n"), std::string::npos) << Run.Output;
  EXPECT_EQ(DecodeErrors(Dir.File("long.mp4")), "");
  EXPECT_FALSE(std::filesystem::exists(Dir.File("long-1.mp4")));
}

TEST(ProfileCommandOptions, ArchiveTreeFromAListKeptUnderOut) {
  TTempDir Dir;
  namespace fs = std::filesystem;
  const fs::path Source = Dir.Path() / "archive", Out = Dir.Path() / "out";
  fs::create_directories(Source / "1999" / "spring");
  fs::create_directories(Source / "talks");
  fs::create_directories(Out);
  fs::copy_file(RealMedia("rv30-cook-176x144.rm"), Source / "1999" / "spring" / "Lecture.RM");
  fs::copy_file(RealMedia("ffmpeg-made-rv10-dnet.rm"), Source / "talks" / "intro.rmvb");
  WriteFile((Source / "talks" / "notes.txt").string(), "not media");
  WriteFile(Dir.File("list.txt"), (Source / "talks" / "intro.rmvb").string() + "\n\n" +
                                      (Source / "1999" / "spring" / "Lecture.RM").string() + "\r\n");
  const std::string Common = std::string("'") + VANTARO_CLI + "' --profile 'AVI - Audio' --out '" + Out.string() +
                             "' --keep-tree '" + Source.string() + "'";

  // From standard input, in the list's order; each output in its source's folder under --out.
  const TCommandResult Listed = RunCommand(Common + " --files-from - < '" + Dir.File("list.txt") + "'");
  ASSERT_EQ(Listed.ExitStatus, 0) << Listed.Output;
  const std::string Intro = (Out / "talks" / "intro.avi").string(),
                    Lecture = (Out / "1999" / "spring" / "Lecture.avi").string();
  EXPECT_EQ(Listed.Output, (Source / "talks" / "intro.rmvb").string() + "\tDone\t" + Intro + "\n" +
                               (Source / "1999" / "spring" / "Lecture.RM").string() + "\tDone\t" + Lecture + "\n");
  EXPECT_EQ(DecodeErrors(Intro), "");
  EXPECT_EQ(DecodeErrors(Lecture), "");

  // Started again over the whole folder: the RealMedia files in path order, both already there.
  const TCommandResult Again = RunCommand(Common + " --skip-existing '" + Source.string() + "'");
  EXPECT_EQ(Again.ExitStatus, 0) << Again.Output;
  EXPECT_EQ(Again.Output, (Source / "1999" / "spring" / "Lecture.RM").string() + "\tSkipped\t" + Lecture + "\n" +
                              (Source / "talks" / "intro.rmvb").string() + "\tSkipped\t" + Intro + "\n");
  EXPECT_FALSE(fs::exists(Out / "talks" / "intro-1.avi"));

  // A file outside the kept tree has no place under --out.
  EXPECT_EQ(RunCommand(Common + " '" + RealMedia("rv30-cook-176x144.rm") + "' 2>&1").ExitStatus, 2);
}

}  // namespace
