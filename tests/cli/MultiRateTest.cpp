#include <gtest/gtest.h>

#include "MediaCheck.h"
#include "MultiRateWriter.h"
#include "TestSupport.h"

namespace {

std::string Cli(const std::string& Arguments) { return ShellQuoted(VANTARO_CLI) + " " + Arguments; }

// The same two seconds of picture and tone in three encodings. The best has the largest picture;
// its sound ties with the middle one on channels and wins on the sample rate.
std::string Encoding(const std::string& Name, const std::string& Video, const std::string& Audio) {
  return FFmpegFixture("multirate-" + Name + ".rm", "-f lavfi -i testsrc=size=" + Video +
                                                        ":rate=15 -f lavfi -i sine=frequency=440:sample_rate=" + Audio +
                                                        " -t 2 -c:v rv20 -b:v 150k -c:a ac3 -b:a 96k");
}
std::string Best() { return Encoding("best", "320x240", "44100 -ac 2"); }
std::string Low() { return Encoding("low", "176x144", "32000 -ac 1"); }
std::string Middle() { return Encoding("middle", "160x120", "32000 -ac 2"); }

int CountOf(const TProbedFile& File, const std::string& Type) {
  int Count = 0;
  for (const TProbedStream& Stream : File.Streams) Count += Stream.Type == Type;
  return Count;
}

// Wherever the best encoding lies, the probe shows its picture and a conversion takes its picture
// and sound, and says so in its log.
TEST(MultiRateFile, ProbeAndConversionTakeTheBestEncodingWhereverItLies) {
  struct TCase {
    std::string Name;
    std::vector<std::string> Sources;
    int BestPosition;
  };
  const TCase Cases[] = {
      {"first", {Best(), Low(), Middle()}, 0},
      {"middle", {Low(), Best(), Middle()}, 1},
      {"last", {Low(), Middle(), Best()}, 2},
  };
  TTempDir Dir;
  for (const TCase& Case : Cases) {
    SCOPED_TRACE("best encoding " + Case.Name);
    const std::string Input = BytesFixture("multirate-best-" + Case.Name + ".rm", MultiRateRealMedia(Case.Sources));

    const TProbedFile Probed = ProbeWithFFprobe(Input);
    ASSERT_TRUE(Probed.Opened);
    EXPECT_EQ(CountOf(Probed, "video"), 3);
    EXPECT_EQ(CountOf(Probed, "audio"), 3);

    const TCommandResult Probe = RunCommand(Cli("--probe " + ShellQuoted(Input)));
    EXPECT_EQ(Probe.Output, Input + "\t320x240\t15\t00:00:02\n");

    // The video encodings come first in the file, then the audio ones.
    const std::string Output = Dir.File(Case.Name + ".avi");
    const TCommandResult Run =
        RunCommand(Cli("--verbose -i " + ShellQuoted(Input) + " " + ShellQuoted(Output)) + " 2>&1");
    ASSERT_EQ(Run.ExitStatus, 0) << Run.Output;
    EXPECT_NE(Run.Output.find("Multi-rate video: stream #0." + std::to_string(Case.BestPosition) + ", 320x240, "),
              std::string::npos)
        << Run.Output;
    EXPECT_NE(Run.Output.find("Multi-rate audio: stream #0." + std::to_string(3 + Case.BestPosition) +
                              ", 2 channels, 44100 Hz taken, the best of 3 encodings"),
              std::string::npos)
        << Run.Output;

    const TProbedFile Converted = ProbeWithFFprobe(Output);
    const TProbedStream* Video = Converted.First("video");
    const TProbedStream* Audio = Converted.First("audio");
    ASSERT_TRUE(Video && Audio) << Run.Output;
    EXPECT_EQ(Video->Width, 320);
    EXPECT_EQ(Video->Height, 240);
    EXPECT_EQ(Audio->SampleRate, 44100);
    EXPECT_EQ(Audio->Channels, 2);
    EXPECT_NEAR(DecodedDuration(Output, "video"), 2.0, 0.2);
  }
}

}  // namespace
