// Setups and loop paths beyond one input to one output: stream maps and their complaints, two
// outputs from one input, two passes through a log file, ending with the shortest input or at a
// file size, timestamps that jump or are kept, and stream copy from the first key frame. Each case
// runs a real conversion and looks at what it wrote.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "MediaCheck.h"
#include "MediaContent.h"
#include "TestSupport.h"

namespace {

class SetupPaths : public ::testing::Test {
 protected:
  // Four seconds of 160 x 120 MPEG-4 with a key frame every second and two MP2 tracks: 440 Hz
  // (stream 1) and 1000 Hz (stream 2).
  static std::string TwoTracks() {
    return FFmpegFixture("two.mkv",
                         "-f lavfi -i testsrc=size=160x120:rate=25:duration=4 -f lavfi -i "
                         "sine=frequency=440:duration=4 -f lavfi -i sine=frequency=1000:duration=4 "
                         "-map 0 -map 1 -map 2 -c:v mpeg4 -g 25 -bf 0 -c:a mp2");
  }
  // Two seconds of MPEG-2 in MPEG-TS whose clock starts at Offset seconds.
  static std::string TransportStream(const std::string& Name, int Offset) {
    return FFmpegFixture(Name,
                         "-f lavfi -i testsrc=size=160x120:rate=25:duration=2 -f lavfi -i sine=duration=2 "
                         "-c:v mpeg2video -c:a mp2 -output_ts_offset " +
                             std::to_string(Offset));
  }
  int Packets(const std::string& Path, const std::string& Type) {
    return std::stoi("0" +
                     RunCommand("ffprobe -v error -select_streams " + Type +
                                " -count_packets -show_entries stream=nb_read_packets -of csv=p=0 " + ShellQuoted(Path))
                         .Output);
  }

  TTempDir Dir;
};

TEST_F(SetupPaths, StreamMapsPickTheirStreamsOrSayWhatIsWrong) {
  const std::string Input = TwoTracks(), Output = Dir.File("mapped.avi");
  // The second sound track instead of the first.
  ASSERT_EQ(ConvertInProcess("-i " + Input + " -map 0:0 -map 0:2 -vcodec mpeg4 -acodec pcm_s16le " + Output), "");
  const TSound Sound = DecodeSound(Output);
  ASSERT_EQ(Sound.Channels, 1);
  EXPECT_GT(ToneLevelDb(Sound, 0, 1000), ToneLevelDb(Sound, 0, 440) + 30);
  EXPECT_EQ(DecodeErrors(Output), "");

  const struct {
    const char* Maps;
    const char* Error;
  } Cases[] = {
      {"-map 0:2", "Number of stream maps must match number of output streams"},
      {"-map 0:0 -map 0:1 -map 0:2", "Number of stream maps must match number of output streams"},
      {"-map 0:5 -map 0:1", "Could not find input stream #0.5"},
      {"-map 1:0 -map 0:1", "Could not find input stream #1.0"},
      {"-map 0:1 -map 0:0", "Codec type mismatch for mapping #0.1 -> #0.0"},
  };
  for (const auto& Case : Cases) {
    const std::string Refused = Dir.File("refused.avi");
    EXPECT_EQ(ConvertInProcess("-i " + Input + " " + Case.Maps + " -vcodec mpeg4 -acodec mp2 " + Refused), Case.Error)
        << Case.Maps;
    EXPECT_FALSE(std::filesystem::exists(Refused)) << Case.Maps;
  }
}

TEST_F(SetupPaths, OneInputFeedsTwoOutputsWithTheirOwnSettings) {
  const std::string Input = TwoTracks(), First = Dir.File("first.avi"), Second = Dir.File("second.mkv");
  ASSERT_EQ(ConvertInProcess("-i " + Input + " -vcodec mpeg4 -acodec mp2 " + First +
                             " -vcodec libx264 -s 96x72 -acodec pcm_s16le -ar 8000 " + Second),
            "");
  const TProbedFile A = ProbeWithFFprobe(First), B = ProbeWithFFprobe(Second);
  ASSERT_TRUE(A.First("video") && A.First("audio") && B.First("video") && B.First("audio"));
  EXPECT_EQ(A.First("video")->Codec, "mpeg4");
  EXPECT_EQ(A.First("video")->Width, 160);
  EXPECT_EQ(B.First("video")->Codec, "h264");
  EXPECT_EQ(B.First("video")->Width, 96);
  EXPECT_EQ(B.First("audio")->SampleRate, 8000);
  for (const std::string& Output : {First, Second}) {
    EXPECT_EQ(DecodeErrors(Output), "") << Output;
    EXPECT_NEAR(DecodedDuration(Output, "video"), 4.0, 0.1) << Output;
  }
  // Each output takes the first sound track no earlier output has taken.
  const TSound FirstSound = DecodeSound(First), SecondSound = DecodeSound(Second);
  EXPECT_GT(ToneLevelDb(FirstSound, 0, 440), ToneLevelDb(FirstSound, 0, 1000) + 30);
  EXPECT_GT(ToneLevelDb(SecondSound, 0, 1000), ToneLevelDb(SecondSound, 0, 440) + 30);
}

// The first pass writes the encoder's statistics to the named log file, the second reads them; a
// missing log or an unwritable one stops the run with the file's name.
TEST_F(SetupPaths, TwoPassesGoThroughTheLogFile) {
  const std::string Input = TwoTracks(), Log = Dir.File("stats");
  const std::string Common = "-i " + Input + " -an -vcodec mpeg4 -b 100000 ";
  ASSERT_EQ(ConvertInProcess(Common + "-pass 1 -passlogfile " + Log + " " + Dir.File("pass1.avi")), "");
  ASSERT_TRUE(std::filesystem::exists(Log + "-0.log"));
  const std::vector<std::string> Lines = Split(RunCommand("cat " + ShellQuoted(Log + "-0.log")).Output, '\n');
  ASSERT_GE(Lines.size(), 100u);  // a line per frame
  EXPECT_EQ(Lines[0].rfind("in:0 out:0 type:1 ", 0), 0u) << Lines[0];

  const std::string Second = Dir.File("pass2.avi");
  ASSERT_EQ(ConvertInProcess(Common + "-pass 2 -passlogfile " + Log + " " + Second), "");
  EXPECT_EQ(DecodeErrors(Second), "");
  // One pass overshoots a low rate on this picture by half; the second pass, knowing every frame's
  // cost from the log, stays much closer (as close as the ffmpeg program gets, about a third over).
  EXPECT_LT(MeasuredBitRate(Second, "video"), 0.8 * MeasuredBitRate(Dir.File("pass1.avi"), "video"));
  EXPECT_LT(MeasuredBitRate(Second, "video"), 100000 * 1.5);

  const std::string Missing = Dir.File("missing");
  EXPECT_EQ(ConvertInProcess(Common + "-pass 2 -passlogfile " + Missing + " " + Dir.File("nolog.avi")),
            "creat open fail: " + Missing + "-0.log");
  EXPECT_FALSE(std::filesystem::exists(Dir.File("nolog.avi")));
  const std::string Unwritable = Dir.File("no/such/folder/stats");
  EXPECT_EQ(ConvertInProcess(Common + "-pass 1 -passlogfile " + Unwritable + " " + Dir.File("nofolder.avi")),
            "creat file fail: " + Unwritable + "-0.log");
}

// With -shortest the run ends when the first input file ends, here the two-second sound.
TEST_F(SetupPaths, ShortestEndsWithTheFirstInputToEnd) {
  const std::string Video = FFmpegFixture("four.avi", "-f lavfi -i testsrc=size=160x120:rate=25:duration=4 -c:v mpeg4");
  const std::string Sound = FFmpegFixture("two.wav", "-f lavfi -i sine=duration=2");
  const struct {
    const char* Option;
    double Seconds;
  } Cases[] = {{"", 4.0}, {"-shortest", 2.0}};
  for (const auto& Case : Cases) {
    const std::string Output = Dir.File(std::string("both") + Case.Option + ".avi");
    ASSERT_EQ(
        ConvertInProcess("-i " + Video + " -i " + Sound + " " + Case.Option + " -vcodec mpeg4 -acodec mp2 " + Output),
        "");
    EXPECT_NEAR(DecodedDuration(Output, "video"), Case.Seconds, 0.2) << Case.Option;
    EXPECT_EQ(DecodeErrors(Output), "") << Case.Option;
  }
}

// -fs ends the run once the file has passed the size; what was written is still a whole file.
TEST_F(SetupPaths, FileSizeLimitEndsWithAPlayableFile) {
  const std::string Input = TwoTracks(), Output = Dir.File("limited.avi");
  ASSERT_EQ(ConvertInProcess("-i " + Input + " -fs 100000 -vcodec mpeg4 -b 800000 -acodec mp2 " + Output), "");
  const auto Size = std::filesystem::file_size(Output);
  EXPECT_GT(Size, 80000u);
  EXPECT_LT(Size, 100000u + 65536u);  // the last buffered write and the index
  EXPECT_LT(DecodedDuration(Output, "video"), 3.0);
  EXPECT_EQ(DecodeErrors(Output), "");
}

// A clock that jumps by 30 s (past the 10 s threshold) in the middle of the input is mended, so
// the output plays on without a gap; -copyts (given before the input) keeps the input's clock: its
// jump, or its late start.
TEST_F(SetupPaths, TimestampJumpsAreMendedUnlessTimestampsAreCopied) {
  const std::string Jump = Dir.File("jump.ts");
  const std::string Before = TransportStream("before.ts", 0), After = TransportStream("after.ts", 30);
  RunCommand("cat " + ShellQuoted(Before) + " " + ShellQuoted(After) + " > " + ShellQuoted(Jump));
  const std::string Late = TransportStream("late.ts", 10);
  const struct {
    std::string CommandLine;
    double Seconds;
  } Cases[] = {
      {"-i " + Jump, 4.0},
      {"-copyts -i " + Jump, 31.4 + 2.0},  // (the MPEG-TS writer starts its clock at 1.4 s)
      {"-i " + Late, 2.0},
      {"-copyts -i " + Late, 11.4 + 2.0},
  };
  int Number = 0;
  for (const auto& Case : Cases) {
    const std::string Output = Dir.File("out" + std::to_string(Number++) + ".mkv");
    ASSERT_EQ(ConvertInProcess(Case.CommandLine + " -vcodec mpeg4 -acodec mp2 " + Output), "") << Case.CommandLine;
    EXPECT_NEAR(DecodedDuration(Output, "video"), Case.Seconds, 0.2) << Case.CommandLine;
    EXPECT_EQ(DecodeErrors(Output), "") << Case.CommandLine;
  }
}

// Copied video starts with a key frame: packets before the first key frame after the start time
// are not written, so the copy decodes from its first packet.
TEST_F(SetupPaths, StreamCopyStartsAtAKeyFrame) {
  const std::string Input = TwoTracks();
  const struct {
    const char* Before;  // options before -i
    const char* After;   // options after -i
    int Packets;
  } Cases[] = {
      {"", "-ss 1.5", 50},  // from the key frame at 2 s
      {"-ss 1.5", "", 75},  // the input is sought to the key frame at 1 s
      {"", "", 100},
  };
  int Number = 0;
  for (const auto& Case : Cases) {
    const std::string Output = Dir.File("copy" + std::to_string(Number++) + ".mkv");
    ASSERT_EQ(
        ConvertInProcess(std::string(Case.Before) + " -i " + Input + " " + Case.After + " -an -vcodec copy " + Output),
        "");
    EXPECT_EQ(Packets(Output, "v"), Case.Packets) << Case.Before << Case.After;
    const std::string FirstFlags =
        RunCommand("ffprobe -v error -select_streams v -read_intervals %+#1 -show_entries packet=flags -of csv=p=0 " +
                   ShellQuoted(Output))
            .Output;
    EXPECT_EQ(FirstFlags.substr(0, 1), "K") << Case.Before << Case.After;
    EXPECT_EQ(DecodeErrors(Output), "") << Case.Before << Case.After;
  }
}

}  // namespace
