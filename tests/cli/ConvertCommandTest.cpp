/*
 * Runs vantaro-cli on whole conversions and checks its exit status and output text for three
 * cases: a finished conversion, a codec that cannot open, and a Ctrl-C that still leaves a
 * decodable file.
 */
#include <gtest/gtest.h>

#include "Interrupt.h"
#include "MediaCheck.h"
#include "TestSupport.h"

namespace {

// Only wraps the path in single quotes, so the path must contain no single quote.
std::string Cli() { return std::string("'") + VANTARO_CLI + "'"; }

TEST(ConvertCommand, ConvertsAndSaysHowItWent) {
  TTempDir Dir;
  const std::string Output = Dir.File("clip.avi");
  const TCommandResult Done = RunCommand(Cli() + " -i '" + RealMedia("rv30-cook-176x144.rm") +
                                         "' -vcodec mpeg4 -acodec libmp3lame '" + Output + "' 2>&1");
  EXPECT_EQ(Done.ExitStatus, 0) << Done.Output;
  EXPECT_NE(Done.Output.find("frame="), std::string::npos);
  EXPECT_NE(Done.Output.find("video:"), std::string::npos) << "the summary line";
  EXPECT_EQ(DecodeErrors(Output), "");

  // Writes to the same output name; this run must fail when the codec opens, not partway through
  // writing.
  const TCommandResult Failed = RunCommand(Cli() + " -i '" + RealMedia("rv30-cook-176x144.rm") +
                                           "' -vcodec h263 -s 320x240 '" + Output + "' 2>&1");
  EXPECT_EQ(Failed.ExitStatus, 1);
  EXPECT_NE(Failed.Output.find("Error while opening codec for output stream #0.0"), std::string::npos) << Failed.Output;
}

TEST(ConvertCommand, CtrlCStopsAndStillFinishesTheFile) {
  TTempDir Dir;
  const std::string Input = LongVgaClip(), Output = Dir.File("stopped.mp4"), Log = Dir.File("progress.txt");
  // Ctrl-C once the conversion has reported progress; x264 keeps it busy for seconds after that.
  const TInterruptedRun Run = RunAndInterrupt(
      ShellQuoted(VANTARO_CLI) + " -i " + ShellQuoted(Input) + " -vcodec libx264 " + ShellQuoted(Output), Log,
      "frame=");
  EXPECT_TRUE(Run.ProgressSeen);
  // 130 is 128 plus SIGINT's signal number 2, the shell's status for a run ended by Ctrl-C.
  EXPECT_EQ(Run.ExitStatus, 130) << Run.Output;
  EXPECT_EQ(DecodeErrors(Output), "");
  const double Seconds = DecodedDuration(Output, "video");
  EXPECT_GT(Seconds, 0.1);
  // Under 29 seconds shows the stop cut the long clip short.
  EXPECT_LT(Seconds, 29.0);
}

}  // namespace
