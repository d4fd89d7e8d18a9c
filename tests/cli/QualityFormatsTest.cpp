// Today's formats, chosen by quality: every entry converts the real RealMedia samples (RealVideo 3 +
// cook, RealVideo 1 + AC-3, cook sound alone) and a generated 640x480 clip through vantaro-cli --profile (the queue the
// window uses), and the outputs are read back as players read them: decoded to the end by the ffmpeg program, found
// playable by GStreamer, and their codecs, pictures, AAC object type and MP4 index position as ffprobe and mediainfo
// report them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <ostream>
#include <tuple>
#include <vector>

#include "FaultSupport.h"
#include "MediaCheck.h"
#include "TestSupport.h"

namespace {

struct TEntry {
  const char* Profile;
  const char* Container;  // ffprobe's format name
  const char* Video;      // ffprobe's codec name, "" for none
  const char* Audio;
  const char* MediainfoFormat;  // the general part, as mediainfo names it
  const char* MediainfoVideo;
  const char* MediainfoAudio;
  const char* GstVideo;  // the stream lines of gst-discoverer
  const char* GstAudio;
};

const TEntry Entries[] = {
    {"MP4 - H.264 + AAC, plays everywhere (*.mp4)", "mov,mp4,m4a,3gp,3g2,mj2", "h264", "aac", "MPEG-4", "AVC", "AAC",
     "H.264", "MPEG-4 AAC"},
    {"MKV - H.265 + Opus, smallest (*.mkv)", "matroska,webm", "hevc", "opus", "Matroska", "HEVC", "Opus", "H.265",
     "Opus"},
    {"MP4 - AV1 + Opus (*.mp4)", "mov,mp4,m4a,3gp,3g2,mj2", "av1", "opus", "MPEG-4", "AV1", "Opus", "AV1", "Opus"},
    {"WebM - VP9 + Opus (*.webm)", "matroska,webm", "vp9", "opus", "WebM", "VP9", "Opus", "VP9", "Opus"},
    {"Opus Audio (*.opus)", "ogg", "", "opus", "Ogg", "", "Opus", "", "Opus"},
};

struct TSource {
  const char* Name;  // a sample of the shared test data, or "" for the generated 640x480 clip
  bool HasVideo;
};

const TSource Sources[] = {
    {"rv30-cook-176x144.rm", true},      // RealVideo 3 176x144 15 fps + cook 22 kHz
    {"ffmpeg-made-rv10-dnet.rm", true},  // RealVideo 1 352x288 + AC-3 32 kHz
    {"cook-44k-event.rm", false},        // cook 44 kHz alone, as radio archives hold it
    {"", true},
};

void PrintTo(const TEntry& Entry, std::ostream* Out) { *Out << Entry.Profile; }
void PrintTo(const TSource& Source, std::ostream* Out) { *Out << (*Source.Name ? Source.Name : "generated 640x480"); }

std::string InputOf(const TSource& Source) { return *Source.Name ? RealMedia(Source.Name) : GeneratedClip640x480(); }

// The general part's format and whether its index comes before the media; the first video and audio
// streams' formats, the chroma and the audio's additional features (AAC's object type "LC").
std::map<std::string, std::string> MediainfoSays(const std::string& Path) {
  return ::MediainfoSays(Path,
                         "General;Format=%Format%\\nStreamable=%IsStreamable%\\n\n"
                         "Video;VideoFormat=%Format%\\nChroma=%ChromaSubsampling%\\n\n"
                         "Audio;AudioFormat=%Format%\\nAudioFeatures=%Format_AdditionalFeatures%\\n");
}

std::string FfprobeStream(const std::string& Path, const char* Stream, const char* Entries) {
  return RunCommand("ffprobe -v error -select_streams " + std::string(Stream) + " -show_entries stream=" + Entries +
                    " -of csv=p=0 " + ShellQuoted(Path))
      .Output;
}

// True when gst-discoverer's report has a Kind stream line ("video #1: H.264 (High Profile)") naming Codec.
bool Discovers(const std::string& Report, const std::string& Kind, const std::string& Codec) {
  for (const std::string& Line : Split(Report, '\n'))
    if (Line.find(Kind + " #") != std::string::npos && Line.find(": " + Codec) != std::string::npos) return true;
  return false;
}

class QualityFormats : public ::testing::TestWithParam<std::tuple<TEntry, TSource>> {};

TEST_P(QualityFormats, ConvertAndPlay) {
  const TEntry& Entry = std::get<0>(GetParam());
  const bool WithVideo = *Entry.Video && std::get<1>(GetParam()).HasVideo;
  TTempDir Dir;
  const TCommandResult Run =
      RunCommand(ShellQuoted(VANTARO_CLI) + " --profile " + ShellQuoted(Entry.Profile) + " --out " +
                 ShellQuoted(Dir.Path().string()) + " " + ShellQuoted(InputOf(std::get<1>(GetParam()))) + " 2>&1");
  const std::vector<std::string> Result = Split(Split(Run.Output, '\n').back(), '\t');
  ASSERT_EQ(Run.ExitStatus, 0) << Run.Output;
  ASSERT_EQ(Result.size(), 3u) << Run.Output;
  ASSERT_EQ(Result[1], "Done") << Run.Output;
  const std::string& Output = Result[2];

  // Repeatable: the same input and settings give the same bytes again, so that an archive's
  // checksums can be compared across runs.
  TTempDir Again;
  ASSERT_EQ(RunCommand(ShellQuoted(VANTARO_CLI) + " --profile " + ShellQuoted(Entry.Profile) + " --out " +
                       ShellQuoted(Again.Path().string()) + " " + ShellQuoted(InputOf(std::get<1>(GetParam()))) +
                       " >/dev/null 2>&1")
                .ExitStatus,
            0);
  EXPECT_EQ(FileChecksum((Again.Path() / std::filesystem::path(Output).filename()).string()), FileChecksum(Output));

  EXPECT_EQ(DecodeErrors(Output), "");
  const TProbedFile Probed = ProbeWithFFprobe(Output);
  EXPECT_EQ(Probed.FormatName, Entry.Container);
  const TProbedStream* Audio = Probed.First("audio");
  ASSERT_NE(Audio, nullptr);
  EXPECT_EQ(Audio->Codec, Entry.Audio);
  EXPECT_EQ(Audio->SampleRate, 48000);
  const std::map<std::string, std::string> Info = MediainfoSays(Output);
  EXPECT_EQ(Info.at("Format"), Entry.MediainfoFormat);
  EXPECT_EQ(Info.at("AudioFormat"), Entry.MediainfoAudio);
  if (std::string(Entry.Audio) == "aac") {
    EXPECT_EQ(FfprobeStream(Output, "a:0", "profile"), "LC\n");
    EXPECT_EQ(Info.at("AudioFeatures"), "LC");
  }
  if (std::string(Entry.Container).find("mp4") != std::string::npos) {
    // The index before the media: a player starts before the whole file has arrived.
    EXPECT_EQ(Info.at("Streamable"), "Yes");
  }

  // GStreamer, the other family of players on a Linux desktop, finds its decoders for every stream.
  const std::string Discovered = RunCommand("gst-discoverer-1.0 " + ShellQuoted(Output) + " 2>&1").Output;
  EXPECT_NE(Discovered.find("Done discovering"), std::string::npos) << Discovered;
  EXPECT_EQ(Discovered.find("Missing plugins"), std::string::npos) << Discovered;
  EXPECT_TRUE(Discovers(Discovered, "audio", Entry.GstAudio)) << Discovered;
  if (WithVideo) EXPECT_TRUE(Discovers(Discovered, "video", Entry.GstVideo)) << Discovered;

  const TProbedStream* Video = Probed.First("video");
  if (!WithVideo) {
    EXPECT_EQ(Video, nullptr);
    return;
  }
  ASSERT_NE(Video, nullptr);
  EXPECT_EQ(Video->Codec, Entry.Video);
  EXPECT_EQ(FfprobeStream(Output, "v:0", "pix_fmt"), "yuv420p\n");
  EXPECT_EQ(Info.at("VideoFormat"), Entry.MediainfoVideo);
  EXPECT_EQ(Info.at("Chroma"), "4:2:0");
}

INSTANTIATE_TEST_SUITE_P(Entries, QualityFormats,
                         ::testing::Combine(::testing::ValuesIn(Entries), ::testing::ValuesIn(Sources)));

// The picture times of Path's first video stream, in milliseconds from its first picture, in order.
std::vector<long> PictureTimes(const std::string& Path) {
  std::vector<double> Seconds;
  for (const std::string& Line : Split(RunCommand("ffprobe -v error -select_streams v:0 -show_entries packet=pts_time "
                                                  "-of csv=p=0 " +
                                                  ShellQuoted(Path))
                                           .Output,
                                       '\n'))
    if (!Line.empty() && Line != "N/A") Seconds.push_back(std::stod(Line));
  std::sort(Seconds.begin(), Seconds.end());
  std::vector<long> Times;
  for (double Time : Seconds) Times.push_back(std::lround((Time - Seconds.front()) * 1000));
  return Times;
}

// "Same as source", the frame rate today's formats choose: the source's own pictures at their own
// times, none added or dropped. The real sample's header says 15 fps over pictures 80 ms apart; the
// generated source goes from 25 to 10 pictures a second after two seconds.
TEST(QualityFormatsTiming, EveryEntryKeepsTheSourcesPicturesAndTimes) {
  const std::string VariableRate =
      FFmpegFixture("variable-rate.mkv",
                    "-f lavfi -i testsrc2=size=320x240:rate=25 -f lavfi -i sine=frequency=440:sample_rate=44100 "
                    "-vf \"settb=1/1000,setpts='if(lt(N,50),N/25,2+(N-50)/10)/TB'\" -fps_mode vfr "
                    "-enc_time_base:v 1:1000 -c:v mpeg4 -q:v 4 -c:a ac3 -t 5");
  for (const std::string& Source : {RealMedia("rv30-cook-176x144.rm"), VariableRate}) {
    const std::vector<long> Expected = PictureTimes(Source);
    ASSERT_GT(Expected.size(), 60u) << Source;
    for (const TEntry& Entry : Entries) {
      if (!*Entry.Video) continue;
      SCOPED_TRACE(std::string(Entry.Profile) + " from " + Source);
      TTempDir Dir;
      const TCommandResult Run =
          RunCommand(ShellQuoted(VANTARO_CLI) + " --profile " + ShellQuoted(Entry.Profile) + " --out " +
                     ShellQuoted(Dir.Path().string()) + " " + ShellQuoted(Source) + " 2>&1");
      const std::vector<std::string> Result = Split(Split(Run.Output, '\n').back(), '\t');
      ASSERT_EQ(Result.size(), 3u) << Run.Output;
      ASSERT_EQ(Result[1], "Done") << Run.Output;
      const std::vector<long> Written = PictureTimes(Result[2]);
      ASSERT_EQ(Written.size(), Expected.size());
      for (std::size_t I = 0; I < Written.size(); ++I) EXPECT_NEAR(Written[I], Expected[I], 1) << "picture " << I;
    }
  }
}

// SVT-AV1 writes its information lines to standard error itself, past the libraries' log: like the
// other libraries' messages they show with --verbose only.
TEST(QualityFormatsQuiet, TheAv1EncodersLinesShowOnlyWhenAskedFor) {
  TTempDir Dir;
  const std::string Command = ShellQuoted(VANTARO_CLI) + " --profile 'MP4 - AV1' --overwrite --out " +
                              ShellQuoted(Dir.Path().string()) + " " + ShellQuoted(RealMedia("rv30-cook-176x144.rm"));
  const TCommandResult Quiet = RunCommand("env -u SVT_LOG " + Command + " 2>&1 >/dev/null");
  EXPECT_EQ(Quiet.ExitStatus, 0);
  EXPECT_EQ(Quiet.Output, "");
  const TCommandResult Verbose = RunCommand("env -u SVT_LOG " + ShellQuoted(VANTARO_CLI) + " --verbose" +
                                            Command.substr(ShellQuoted(VANTARO_CLI).size()) + " 2>&1 >/dev/null");
  EXPECT_NE(Verbose.Output.find("Svt[info]"), std::string::npos) << Verbose.Output;
}

}  // namespace
