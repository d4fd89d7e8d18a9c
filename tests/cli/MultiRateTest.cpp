/*
 * Builds RealMedia files that hold three video and three audio encodings with the best one at
 * index 0, 1 or 2. For each file it checks that ffprobe sees all six streams, that --probe reports
 * only the best picture, and that a verbose conversion logs and keeps the best video and audio
 * streams.
 */
#include <gtest/gtest.h>

#include "MediaCheck.h"
#include "MultiRateWriter.h"
#include "TestSupport.h"

namespace {

std::string Cli(const std::string& Arguments) { return ShellQuoted(VANTARO_CLI) + " " + Arguments; }

// Each comparison adds 1 for a stream of the given type and 0 for any other.
int CountOf(const TProbedFile& File, const std::string& Type) {
  int Count = 0;
  for (const TProbedStream& Stream : File.Streams) Count += Stream.Type == Type;
  return Count;
}

// Wherever the best encoding lies, the probe shows its picture and a conversion takes its picture
// and sound, and says so in its log.
TEST(MultiRateFile, ProbeAndConversionTakeTheBestEncodingWhereverItLies) {
  TTempDir Dir;
  for (const int BestPosition : {0, 1, 2}) {
    SCOPED_TRACE("best encoding at " + std::to_string(BestPosition));
    const std::string Input = MultiRateClip(BestPosition);

    const TProbedFile Probed = ProbeWithFFprobe(Input);
    ASSERT_TRUE(Probed.Opened);
    EXPECT_EQ(CountOf(Probed, "video"), 3);
    EXPECT_EQ(CountOf(Probed, "audio"), 3);

    const TCommandResult Probe = RunCommand(Cli("--probe " + ShellQuoted(Input)));
    // Only the best encoding is reported: 320x240 at 15 fps, lasting two seconds.
    EXPECT_EQ(Probe.Output, Input + "\t320x240\t15\t00:00:02\n");

    // The video encodings come first in the file, then the audio ones.
    const std::string Output = Dir.File(std::to_string(BestPosition) + ".avi");
    const TCommandResult Run =
        RunCommand(Cli("--verbose -i " + ShellQuoted(Input) + " " + ShellQuoted(Output)) + " 2>&1");
    ASSERT_EQ(Run.ExitStatus, 0) << Run.Output;
    EXPECT_NE(Run.Output.find("Multi-rate video: stream #0." + std::to_string(BestPosition) + ", 320x240, "),
              std::string::npos)
        << Run.Output;
    // The audio streams follow the three video streams, so the best audio is at index 3 plus
    // BestPosition; with BestPosition 1 that is stream #0.4.
    EXPECT_NE(Run.Output.find("Multi-rate audio: stream #0." + std::to_string(3 + BestPosition) +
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
    // Each line holds a section name and a template; the map is read by the keys Size and Rate,
    // which come before the "=" in those templates.
    auto Info = MediainfoSays(Output, "Video;Size=%Width%x%Height%\\n\nAudio;Rate=%SamplingRate%\\n");
    EXPECT_EQ(Info["Size"], "320x240");
    EXPECT_EQ(Info["Rate"], "44100");
  }
}

}  // namespace
