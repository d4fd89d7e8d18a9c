// Every container and codec pair the output profiles ask for, converted from real RealMedia files
// and from a generated one, then checked the way FFmpeg sees the result.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <iterator>
#include <map>
#include <thread>

#include "FaultSupport.h"
#include "MediaCheck.h"
#include "MediaContent.h"
#include "TestSupport.h"

namespace {

struct TConversion {
  const char* Name;
  const char* Input;  // "rv30": RealVideo 3 + cook; "cook": cook audio; "rv20": generated 640x480
  const char* Args;
  const char* Extension;
  const char* VideoCodec;  // "" when the output has no video
  int Width, Height;
  const char* AudioCodec;
  int SampleRate, Channels;
  double Duration = -1;  // seconds the output should last; -1: as long as the input
};

// The profiles' requests with their default choices, one row per container and codec pair.
const TConversion Conversions[] = {
    {"AviMpeg4Pcm", "rv30", "-vcodec mpeg4 -b 1200000 -acodec pcm_s16le -ab 128000 -ar 48000 -ac 2", "avi", "mpeg4",
     176, 144, "pcm_s16le", 48000, 2},
    {"AviMpeg4Mp3", "rv30", "-vcodec mpeg4 -b 1200000 -acodec libmp3lame -ab 128000 -ar 48000 -ac 2", "avi", "mpeg4",
     176, 144, "mp3", 48000, 2},
    {"AviXvidMp3", "rv30", "-vcodec libxvid -b 1200000 -acodec libmp3lame -ab 128000 -ar 48000 -ac 2", "avi", "mpeg4",
     176, 144, "mp3", 48000, 2},
    {"AviRawPcm", "rv30", "-vcodec rawvideo -acodec pcm_s16le -ar 48000 -ac 2", "avi", "rawvideo", 176, 144,
     "pcm_s16le", 48000, 2},
    {"AviH263Mp3", "rv30", "-vcodec h263 -b 300000 -s 176x144 -acodec libmp3lame -ab 80000 -ar 44100", "avi", "h263",
     176, 144, "mp3", 44100, 1},
    {"Flv", "rv30", "-vcodec flv -b 200000 -acodec libmp3lame -ab 64000 -ar 44100 -ac 2", "flv", "flv1", 176, 144,
     "mp3", 44100, 2},
    // SWF carries audio with the pictures, so the input's audio must not outlast its video.
    {"Swf", "rv20", "-vcodec flv -b 200000 -acodec libmp3lame -ab 64000 -ar 44100 -ac 2", "swf", "flv1", 640, 480,
     "mp3", 44100, 2},
    {"MovMpeg4Aac", "rv30", "-vcodec mpeg4 -b 1200000 -acodec libfaac -ab 128000 -ar 44100 -ac 2", "mov", "mpeg4", 176,
     144, "aac", 44100, 2},
    {"Mp4Mpeg4Aac", "rv20", "-vcodec mpeg4 -b 1500000 -s 320x240 -acodec libfaac -ab 64000 -ar 44100", "mp4", "mpeg4",
     320, 240, "aac", 44100, 2},
    {"Mp4X264Aac", "rv20", "-vcodec libx264 -b 1000000 -acodec libfaac -ab 128000 -ar 44100 -ac 2", "mp4", "h264", 640,
     480, "aac", 44100, 2},
    {"MovX264Aac", "rv30", "-vcodec libx264 -b 500000 -acodec libfaac -ab 128000 -ar 44100 -ac 2", "mov", "h264", 176,
     144, "aac", 44100, 2},
    {"Mp4OddSize24k", "rv20", "-vcodec mpeg4 -b 768000 -s 368x208 -acodec libfaac -ab 64000 -ar 24000 -ac 2", "mp4",
     "mpeg4", 368, 208, "aac", 24000, 2},
    {"Mpeg1Mp2", "rv20", "-vcodec mpeg1video -b 1600000 -s 320x240 -acodec mp2 -ab 192000 -ar 44100 -ac 2", "mpg",
     "mpeg1video", 320, 240, "mp2", 44100, 2},
    {"Mpeg2Mp2", "rv20", "-vcodec mpeg2video -b 2000000 -s 320x240 -acodec mp2 -ab 192000 -ar 44100 -ac 2", "mpg",
     "mpeg2video", 320, 240, "mp2", 44100, 2},
    {"Rm", "rv30", "-vcodec rv10 -b 384000 -s 320x240 -acodec ac3 -ab 128000 -ar 48000 -ac 2", "rm", "rv10", 320, 240,
     "ac3", 48000, 2},
    {"Wmv", "rv20", "-vcodec wmv2 -b 1200000 -s 320x240 -acodec wmav2 -ab 128000 -ar 48000 -ac 2", "wmv", "wmv2", 320,
     240, "wmav2", 48000, 2},
    {"ThreeGp", "rv30", "-vcodec mpeg4 -b 128000 -s 176x144 -acodec libamr_nb -ab 7400 -ar 8000 -ac 1", "3gp", "mpeg4",
     176, 144, "amr_nb", 8000, 1},
    {"ThreeG2", "rv20", "-vcodec mpeg4 -b 120000 -s 176x144 -acodec libamr_nb -ab 4750 -ar 8000 -ac 1", "3g2", "mpeg4",
     176, 144, "amr_nb", 8000, 1},
    {"Aac", "cook", "-vn -acodec libfaac -ab 128000 -ar 48000 -ac 2", "aac", "", 0, 0, "aac", 48000, 2},
    {"AsfMp3", "cook", "-vn -acodec libmp3lame -ab 128000 -ar 48000 -ac 2", "asf", "", 0, 0, "mp3", 48000, 2},
    {"Au", "cook", "-vn -acodec pcm_s16be -ar 48000 -ac 2", "au", "", 0, 0, "pcm_s16be", 48000, 2},
    {"M4a", "cook", "-vn -acodec libfaac -ab 128000 -ar 48000 -ac 2", "m4a", "", 0, 0, "aac", 48000, 2},
    {"Mp3", "cook", "-vn -acodec libmp3lame -ab 192000 -ar 48000 -ac 2", "mp3", "", 0, 0, "mp3", 48000, 2},
    {"Ogg", "cook", "-vn -acodec vorbis -ab 160000 -ar 48000 -ac 2", "ogg", "", 0, 0, "vorbis", 48000, 2},
    {"Ra", "cook", "-vn -acodec ac3 -ab 128000 -ar 48000 -ac 2", "ra", "", 0, 0, "ac3", 48000, 2},
    {"Wav", "cook", "-vn -acodec pcm_s16le -ar 44100 -ac 2", "wav", "", 0, 0, "pcm_s16le", 44100, 2},
    {"Wma", "cook", "-vn -acodec wmav2 -ab 128000 -ar 48000 -ac 2", "wma", "", 0, 0, "wmav2", 48000, 2},
    {"DnetToMp3", "dnet", "-vn -acodec libmp3lame -ab 64000", "mp3", "", 0, 0, "mp3", 11025, 1},
    {"Rv10DnetToAvi", "rv10", "-vcodec mpeg4 -acodec libmp3lame -ab 96000", "avi", "mpeg4", 352, 288, "mp3", 32000, 1},
    {"CropScalePad", "rv20",
     "-croptop 16 -cropbottom 16 -cropleft 8 -cropright 8 -s 320x240 -padtop 20 -padbottom 20 -padcolor 16711680 "
     "-vcodec mpeg4 -acodec libmp3lame -ar 44100",
     "avi", "mpeg4", 320, 280, "mp3", 44100, 2},
    {"CropWithoutScaling", "rv20", "-croptop 40 -cropbottom 40 -deinterlace -vcodec mpeg4 -an", "avi", "mpeg4", 640,
     400, "", 0, 0},
    {"RecordingTime", "rv20", "-t 1.5 -vcodec mpeg4 -acodec libmp3lame -ar 44100", "avi", "mpeg4", 640, 480, "mp3",
     44100, 2, 1.5},
    {"FrameLimit", "rv30", "-vframes 30 -an -vcodec mpeg4", "avi", "mpeg4", 176, 144, "", 0, 0, 2.0},
    // Constant quality with the encoders' own options: CRF, presets and speed settings.
    {"Mp4X264CrfAac", "rv20",
     "-vcodec libx264 -crf 23 -preset fast -pix_fmt yuv420p -movflags +faststart -acodec aac -ab 128000 -ar 48000",
     "mp4", "h264", 640, 480, "aac", 48000, 2},
    {"MkvX265CrfOpus", "rv30",
     "-vcodec libx265 -crf 20 -preset faster -x265-params log-level=error -acodec libopus -ab 96000 -ar 48000 -ac 2",
     "mkv", "hevc", 176, 144, "opus", 48000, 2},
    {"Mp4Av1CrfOpus", "rv30", "-vcodec libsvtav1 -crf 32 -preset 9 -acodec libopus -ab 96000 -ar 48000 -ac 2", "mp4",
     "av1", 176, 144, "opus", 48000, 2},
    {"WebmVp9CrfOpus", "rv20",
     "-vcodec libvpx-vp9 -crf 30 -deadline realtime -cpu-used 5 -row-mt 1 -acodec libopus -ab 96000 -ar 48000", "webm",
     "vp9", 640, 480, "opus", 48000, 2},
    {"Opus", "cook", "-vn -acodec libopus -ab 96000 -ar 48000 -ac 2", "opus", "", 0, 0, "opus", 48000, 2},
};

void PrintTo(const TConversion& Row, std::ostream* Out) { *Out << Row.Name; }

std::string InputFor(const std::string& Kind) {
  if (Kind == "rv30") return RealMedia("rv30-cook-176x144.rm");
  if (Kind == "cook") return RealMedia("cook-44k-event.rm");
  if (Kind == "dnet") return RealMedia("dnet-mono-11k.ra");
  if (Kind == "rv10") return RealMedia("ffmpeg-made-rv10-dnet.rm");
  // RealVideo 2 at 640x480, 25 fps, with AC-3 stereo: what FFmpeg itself writes as RealMedia.
  return FFmpegFixture("rv20-640x480.rm",
                       "-f lavfi -i testsrc2=size=640x480:rate=25 -f lavfi -i sine=frequency=330:sample_rate=44100 "
                       "-t 3 -c:v rv20 -b:v 1500k -c:a ac3 -b:a 128k -ac 2");
}

// Runs vantaro-cli on Input with Args, writing Output; its messages come with the output.
TCommandResult ConvertWithCli(const std::string& Input, const std::string& Args, const std::string& Output) {
  return RunCommand(std::string("'") + VANTARO_CLI + "' -i '" + Input + "' " + Args + " '" + Output + "' 2>&1");
}

class TranscodeTable : public ::testing::TestWithParam<TConversion> {};

TEST_P(TranscodeTable, OutputDecodesWithWhatWasAskedFor) {
  const TConversion& Row = GetParam();
  TTempDir Dir;
  const std::string Input = InputFor(Row.Input);
  const std::string Output = Dir.File(std::string("out.") + Row.Extension);
  const TCommandResult Run = ConvertWithCli(Input, Row.Args, Output);
  ASSERT_EQ(Run.ExitStatus, 0) << Run.Output;

  EXPECT_EQ(DecodeErrors(Output), "");
  const TProbedFile File = ProbeWithFFprobe(Output);
  ASSERT_TRUE(File.Opened);
  const TProbedStream* Video = File.First("video");
  const TProbedStream* Audio = File.First("audio");
  if (*Row.VideoCodec) {
    ASSERT_NE(Video, nullptr);
    EXPECT_EQ(Video->Codec, Row.VideoCodec);
    EXPECT_EQ(Video->Width, Row.Width);
    EXPECT_EQ(Video->Height, Row.Height);
  } else {
    EXPECT_EQ(Video, nullptr);
  }
  if (*Row.AudioCodec) {
    ASSERT_NE(Audio, nullptr);
    EXPECT_EQ(Audio->Codec, Row.AudioCodec);
    EXPECT_EQ(Audio->SampleRate, Row.SampleRate);
    EXPECT_EQ(Audio->Channels, Row.Channels);
  } else {
    EXPECT_EQ(Audio, nullptr);
  }

  for (const char* Type : {"video", "audio"}) {
    if (!File.First(Type)) continue;
    const double Expected = Row.Duration >= 0 ? Row.Duration : DecodedDuration(Input, Type);
    EXPECT_NEAR(DecodedDuration(Output, Type), Expected, 0.5) << Type;
  }
  if (Video && Audio) {
    EXPECT_NEAR(Video->StartTime, Audio->StartTime, 0.2) << "audio and video start apart";
  }
}

// Where the top-level box Type of an MP4 file starts, or npos.
std::size_t TopLevelBox(const std::string& Bytes, const std::string& Type) {
  std::size_t Position = 0;
  while (Position + 8 <= Bytes.size()) {
    if (Bytes.compare(Position + 4, 4, Type) == 0) return Position;
    uint64_t Size = 0;
    for (std::size_t I = 0; I < 4; ++I) Size = Size << 8 | static_cast<unsigned char>(Bytes[Position + I]);
    if (Size < 8) return std::string::npos;  // no large or open-ended boxes in these files
    Position += Size;
  }
  return std::string::npos;
}

// The MP4 muxer moves its index to the front by reading back what it wrote, while the output still
// has its temporary name; the finished file has the index first and replaces the earlier one.
TEST(TranscodeFastStart, TheIndexGoesBeforeTheMedia) {
  TTempDir Dir;
  const std::string Output = Dir.File("out.mp4");
  WriteFile(Output, "an earlier file");
  const TCommandResult Run =
      ConvertWithCli(RealMedia("rv30-cook-176x144.rm"), "-vcodec libx264 -movflags +faststart -acodec aac -y", Output);
  ASSERT_EQ(Run.ExitStatus, 0) << Run.Output;
  const std::string Bytes = FileBytes(Output);
  const std::size_t Index = TopLevelBox(Bytes, "moov"), Media = TopLevelBox(Bytes, "mdat");
  ASSERT_NE(Index, std::string::npos);
  ASSERT_NE(Media, std::string::npos);
  EXPECT_LT(Index, Media);
  EXPECT_EQ(DecodeErrors(Output), "");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Dir.Path()), std::filesystem::directory_iterator()), 1);
}

// H.265 in MP4 and QuickTime files is written under 'hvc1', the tag Apple's players and Safari require;
// a tag the user names still wins.
TEST(TranscodeHevcTag, Mp4FamilyFilesSayHvc1) {
  const struct {
    const char* Extension;
    const char* Extra;
    const char* Tag;  // as ffprobe prints codec_tag_string
  } Cases[] = {{"mp4", "", "hvc1"}, {"mov", "", "hvc1"}, {"mp4", "-vtag hev1", "hev1"}};
  TTempDir Dir;
  for (const auto& Case : Cases) {
    SCOPED_TRACE(std::string(Case.Extension) + " " + Case.Extra);
    const std::string Output = Dir.File(std::string("out.") + Case.Extension);
    const TCommandResult Run = ConvertWithCli(
        RealMedia("rv30-cook-176x144.rm"),
        std::string("-t 1 -an -vcodec libx265 -x265-params log-level=error ") + Case.Extra + " -y", Output);
    ASSERT_EQ(Run.ExitStatus, 0) << Run.Output;
    EXPECT_EQ(RunCommand("ffprobe -v error -select_streams v:0 -show_entries stream=codec_tag_string -of csv=p=0 '" +
                         Output + "'")
                  .Output,
              std::string(Case.Tag) + "\n");
    EXPECT_EQ(DecodeErrors(Output), "");
  }
}

// The last picture keeps its time on screen: the video encoders give no length with their packets,
// and MP4, QuickTime and Matroska then end the file a picture short.
TEST(TranscodeLength, TheLastPictureKeepsItsTime) {
  const struct {
    const char* Extension;
    const char* Args;
  } Cases[] = {{"mp4", "-vcodec libx264"},
               {"mkv", "-vcodec libx264"},
               {"mov", "-vcodec mpeg4"},
               {"mp4", "-vcodec libsvtav1 -preset 12"},
               {"mkv", "-vcodec libx265 -x265-params log-level=error"}};
  TTempDir Dir;
  for (const auto& Case : Cases) {
    SCOPED_TRACE(std::string(Case.Extension) + " " + Case.Args);
    const std::string Output = Dir.File(std::string("out.") + Case.Extension);
    const TCommandResult Run = ConvertWithCli(GeneratedClip15Fps(), std::string("-an ") + Case.Args + " -y", Output);
    ASSERT_EQ(Run.ExitStatus, 0) << Run.Output;
    // Six seconds at 15 pictures a second: a picture short is 5.933 s.
    EXPECT_NEAR(
        std::stod(RunCommand("ffprobe -v error -show_entries format=duration -of csv=p=0 '" + Output + "'").Output),
        6.0, 0.01);
  }
}

// The settings the encoder writes into the file: libx264 keeps its closed GOP also where the
// container needs a global header (MP4, Matroska), so that every key frame starts a clean picture;
// x265 on two or three cores encodes three pictures at once unless the user says otherwise.
TEST(TranscodeEncoderSettings, WhatTheEncoderWritesOfItself) {
  const unsigned Cores = std::thread::hardware_concurrency();
  const bool FewCores = Cores >= 2 && Cores < 4;
  const struct {
    const char* Extension;
    const char* Args;
    const char* Setting;  // as the encoder writes it into the stream
  } Cases[] = {
      {"mp4", "-vcodec libx264", "open_gop=0"},
      {"mkv", "-vcodec libx264", "open_gop=0"},
      {"avi", "-vcodec libx264", "open_gop=0"},
      {"mkv", "-vcodec libx265 -x265-params log-level=error", FewCores ? "frame-threads=3" : ""},
      {"mkv", "-vcodec libx265 -x265-params log-level=error:frame-threads=1", "frame-threads=1"},
  };
  TTempDir Dir;
  for (const auto& Case : Cases) {
    if (!*Case.Setting) continue;
    SCOPED_TRACE(std::string(Case.Extension) + " " + Case.Args);
    const std::string Output = Dir.File(std::string("out.") + Case.Extension);
    const TCommandResult Run =
        ConvertWithCli(RealMedia("rv30-cook-176x144.rm"), std::string("-t 1 -an ") + Case.Args + " -y", Output);
    ASSERT_EQ(Run.ExitStatus, 0) << Run.Output;
    const std::string Bytes = FileBytes(Output);
    EXPECT_NE(Bytes.find(std::string(" ") + Case.Setting + " "), std::string::npos);
    EXPECT_EQ(DecodeErrors(Output), "");
  }
}

// The part of Sound from From to To seconds.
TSound SoundBetween(const TSound& Sound, double From, double To) {
  TSound Part = Sound;
  const auto Index = [&](double Seconds) {
    return std::min(Sound.Samples.size(), static_cast<std::size_t>(Seconds * Sound.Rate) * Sound.Channels);
  };
  Part.Samples.assign(Sound.Samples.begin() + Index(From), Sound.Samples.begin() + Index(To));
  return Part;
}

// AC-3 may change its channels part-way (a broadcast going from stereo to 5.1, or a damaged frame):
// the tone goes on unchanged in both channels through the change, in either direction. The sound
// after the change was read with the old layout before: at half its pitch, or past its end.
TEST(TranscodeSoundLayout, ChannelsThatChangePartWayKeepTheirSound) {
  // The same tone at the same level in every channel; a mono source goes into both sides of a
  // stereo output at its own level.
  const std::string Tone = "0.25*sin(2*PI*440*t)";
  const std::string Mono = FFmpegFixture("mono-1s.ac3", "-f lavfi -i 'aevalsrc=" + Tone + ":s=44100:d=1'");
  const std::string Stereo =
      FFmpegFixture("stereo-1s.ac3", "-f lavfi -i 'aevalsrc=" + Tone + "|" + Tone + ":s=44100:d=1'");
  const struct {
    const char* Name;
    std::string Bytes;
  } Cases[] = {{"mono-then-stereo.ac3", FileBytes(Mono) + FileBytes(Stereo)},
               {"stereo-then-mono.ac3", FileBytes(Stereo) + FileBytes(Mono)}};
  TTempDir Dir;
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const std::string Output = Dir.File(std::string(Case.Name) + ".wav");
    const TCommandResult Run =
        ConvertWithCli(BytesFixture(Case.Name, Case.Bytes), "-acodec pcm_s16le -ar 22050 -ac 2 -y", Output);
    ASSERT_EQ(Run.ExitStatus, 0) << Run.Output;
    const TSound Sound = DecodeSound(Output);
    ASSERT_EQ(Sound.Channels, 2);
    EXPECT_NEAR(static_cast<double>(Sound.Frames()) / Sound.Rate, 2.0, 0.1);
    const TSound Before = SoundBetween(Sound, 0.2, 0.8), After = SoundBetween(Sound, 1.2, 1.8);
    for (int Channel = 0; Channel < 2; ++Channel)
      EXPECT_NEAR(ToneLevelDb(After, Channel, 440), ToneLevelDb(Before, Channel, 440), 1.0) << "channel " << Channel;
  }
}

// Choices that break a codec's limits fail with the library's own word on it, and leave no file.
TEST(TranscodeLimits, BrokenCodecLimitsFailWithTheLibrarysMessage) {
  const struct {
    const char* Args;
    const char* Extension;
    const char* LibraryText;
  } Cases[] = {
      {"-vcodec h263 -s 320x240 -an", "avi", "The specified picture size of 320x240 is not valid"},
      {"-vcodec flv -acodec libmp3lame -ar 48000", "swf", "swf does not support that sample rate"},
  };
  for (const auto& Case : Cases) {
    TTempDir Dir;
    const std::string Output = Dir.File(std::string("out.") + Case.Extension);
    const TCommandResult Run = ConvertWithCli(RealMedia("rv30-cook-176x144.rm"), Case.Args, Output);
    EXPECT_EQ(Run.ExitStatus, 1) << Case.Args;
    EXPECT_NE(Run.Output.find(Case.LibraryText), std::string::npos) << Run.Output;
    EXPECT_FALSE(std::filesystem::exists(Output)) << Case.Args;
  }
}

INSTANTIATE_TEST_SUITE_P(Catalogue, TranscodeTable, ::testing::ValuesIn(Conversions),
                         [](const ::testing::TestParamInfo<TConversion>& Info) {
                           return std::string(Info.param.Name);
                         });

}  // namespace
