// Nothing half-done counts as done: runs ended by a signal (Ctrl-C, SIGTERM from a scheduler,
// SIGHUP from a closed ssh session, SIGKILL), a crashing task beside a healthy one, pipes named as
// inputs, and two runs writing the same name at once.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>

#include "FaultSupport.h"
#include "Interrupt.h"
#include "MediaCheck.h"
#include "TestSupport.h"

namespace {

namespace fs = std::filesystem;

const std::string Cli = ShellQuoted(VANTARO_CLI);
constexpr double LongSeconds = 30;  // LongVgaClip

// The lines of Text, without the empty one after the last line break.
std::vector<std::string> Lines(const std::string& Text) {
  std::vector<std::string> Result = Split(Text, '\n');
  if (!Result.empty() && Result.back().empty()) Result.pop_back();
  return Result;
}

class HalfDone : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::copy_file(LongVgaClip(), Dir.File("long.rm"));  // the outputs are named after it
    fs::create_directory(Out);
  }
  // "cd DIR && vantaro-cli --verbose --profile 'MP4 - MPEG4' (H.264) --out OUT" and Arguments.
  std::string Profile(const std::string& Arguments) const {
    return "cd " + ShellQuoted(Dir.Path().string()) + " && " + Cli +
           " --verbose --profile 'MP4 - MPEG4' --set VideoCodec=H264 --out " + ShellQuoted(Out.string()) + " " +
           Arguments;
  }

  TTempDir Dir;
  const fs::path Out = Dir.Path() / "out";
  const std::string Output = (Out / "long.mp4").string();
};

// Ctrl-C keeps the stopped output, as Stop does, but the line says "Abort"; a run with
// --skip-existing converts that cut-short file again and replaces it, under its own name.
TEST_F(HalfDone, ACutShortOutputIsConvertedAgainBySkipExisting) {
  const TInterruptedRun Stopped = RunAndInterrupt(Profile("long.rm"), Dir.File("log"), "%");
  ASSERT_TRUE(Stopped.ProgressSeen);
  EXPECT_EQ(Stopped.ExitStatus, 75);  // to be run again
  EXPECT_EQ(Stopped.Output, "long.rm\tAbort\t" + Output + "\n");
  EXPECT_LT(DecodedDuration(Output, "video"), LongSeconds - 5);

  const TCommandResult Again = RunCommand(Profile("--skip-existing long.rm 2>/dev/null"));
  EXPECT_EQ(Again.ExitStatus, 0);
  EXPECT_EQ(Again.Output, "long.rm\tDone\t" + Output + "\n");
  EXPECT_NEAR(DecodedDuration(Output, "video"), LongSeconds, 0.2);
  EXPECT_EQ(DecodeErrors(Output), "");
  EXPECT_FALSE(fs::exists(Out / "long-1.mp4"));

  // Now whole: skipped, untouched.
  const std::string Whole = FileChecksum(Output);
  const TCommandResult Third = RunCommand(Profile("--skip-existing long.rm 2>/dev/null"));
  EXPECT_EQ(Third.ExitStatus, 0);
  EXPECT_EQ(Third.Output, "long.rm\tSkipped\t" + Output + "\n");
  EXPECT_EQ(FileChecksum(Output), Whole);
}

// SIGTERM and SIGHUP end a run as Ctrl-C does: every file gets its line, the status says to run a
// profile run again and names the signal for the engine's own command lines, and no temporary file
// is left, for a profile run, several tasks and a single conversion.
TEST_F(HalfDone, TermAndHupStopEveryKindOfRunCleanly) {
  const std::string Long = ShellQuoted(Dir.File("long.rm"));
  const std::string First = (Out / "first.mp4").string(), Second = (Out / "second.mp4").string();
  const std::string Jobs = Cli + " --jobs 1 -i " + Long + " -vcodec libx264 " + ShellQuoted(First) + " -i " + Long +
                           " -vcodec libx264 " + ShellQuoted(Second);
  const std::string Single = Cli + " -i " + Long + " -vcodec libx264 " + ShellQuoted(First);
  for (const auto& [Signal, Status] : {std::pair<std::string, int>{"TERM", 143}, {"HUP", 129}}) {
    SCOPED_TRACE(Signal);
    fs::remove_all(Out);
    fs::create_directory(Out);
    // A log of its own for each run: a line of the run before must not pass for this one's progress.
    const TInterruptedRun Profiled =
        RunAndInterrupt(Profile("long.rm long.rm"), Dir.File(Signal + "-profile.log"), "%", Signal);
    ASSERT_TRUE(Profiled.ProgressSeen);
    EXPECT_EQ(Profiled.ExitStatus, 75);
    EXPECT_EQ(Profiled.Output, "long.rm\tAbort\t" + Output + "\nlong.rm\tAbort\tnot converted\n");
    EXPECT_EQ(DecodeErrors(Output), "");
    EXPECT_EQ(LeftTemporaryFiles(Out), "");

    const TInterruptedRun Tasks = RunAndInterrupt(Jobs, Dir.File(Signal + "-jobs.log"), "frame=", Signal);
    ASSERT_TRUE(Tasks.ProgressSeen);
    EXPECT_EQ(Tasks.ExitStatus, Status);
    EXPECT_EQ(Tasks.Output, "[0] " + First + ": Abort\n[1] " + Second + ": Abort\n");
    EXPECT_EQ(DecodeErrors(First), "");
    EXPECT_FALSE(fs::exists(Second));
    EXPECT_EQ(LeftTemporaryFiles(Out), "");

    fs::remove(First);
    const TInterruptedRun Converted = RunAndInterrupt(Single, Dir.File(Signal + "-single.log"), "frame=", Signal);
    ASSERT_TRUE(Converted.ProgressSeen);
    EXPECT_EQ(Converted.ExitStatus, Status);
    EXPECT_EQ(DecodeErrors(First), "");
    EXPECT_EQ(LeftTemporaryFiles(Out), "");
  }
}

// SIGKILL leaves the temporary file of the conversion it cut; the next run that writes into that
// folder removes it, and converts the file that never got its name.
TEST_F(HalfDone, AKilledRunsTemporaryFileGoesWithTheNextRun) {
  const TInterruptedRun Killed = RunAndInterrupt(Profile("long.rm"), Dir.File("log"), "%", "KILL");
  ASSERT_TRUE(Killed.ProgressSeen);
  EXPECT_EQ(Killed.ExitStatus, 137);
  EXPECT_NE(LeftTemporaryFiles(Out), "");
  EXPECT_FALSE(fs::exists(Output));

  const TCommandResult Again = RunCommand(Profile("--skip-existing long.rm 2>/dev/null"));
  EXPECT_EQ(Again.Output, "long.rm\tDone\t" + Output + "\n");
  EXPECT_EQ(LeftTemporaryFiles(Out), "");
}

// With --jobs each task has a process of its own: a frame-hook module that crashes ends its own
// task, "Fail" with the reason, and the healthy one beside it finishes; no temporary file stays.
TEST_F(HalfDone, ACrashingTaskEndsAlone) {
  const std::string Input = ShellQuoted(RealMedia("rv30-cook-176x144.rm"));
  const std::string Crashed = (Out / "crashed.avi").string(), Healthy = (Out / "healthy.avi").string();
  const TCommandResult Run =
      RunCommand(Cli + " --jobs 2 -i " + Input + " -vcodec mpeg4 -vhook " + ShellQuoted(CRASHING_HOOK) + " " +
                 ShellQuoted(Crashed) + " -i " + Input + " -vcodec mpeg4 " + ShellQuoted(Healthy) + " 2>/dev/null");
  EXPECT_EQ(Run.ExitStatus, 1);
  const std::vector<std::string> Results = Lines(Run.Output);
  ASSERT_EQ(Results.size(), 2u) << Run.Output;
  const std::string CrashLine = Results[0].rfind("[0]", 0) == 0 ? Results[0] : Results[1];
  EXPECT_EQ(CrashLine.rfind("[0] " + Crashed + ": Fail: the conversion ended abnormally (", 0), 0u) << CrashLine;
  EXPECT_NE(std::find(Results.begin(), Results.end(), "[1] " + Healthy + ": Done"), Results.end()) << Run.Output;
  EXPECT_EQ(DecodeErrors(Healthy), "");
  EXPECT_FALSE(fs::exists(Crashed));
  EXPECT_EQ(LeftTemporaryFiles(Out), "");
}

// A pipe is refused at once, given directly or named in a .ram pointer: a reader would wait for
// ever for a writer that never comes, and no signal would end the wait.
TEST_F(HalfDone, APipeIsRefusedAtOnce) {
  ASSERT_EQ(mkfifo(Dir.File("pipe.rm").c_str(), 0600), 0);
  WriteFile(Dir.File("pipe.ram"), "# the lecture\npipe.rm\n");
  const auto Start = std::chrono::steady_clock::now();
  const TCommandResult Run = RunCommand(Profile("pipe.ram pipe.rm 2>/dev/null"));
  EXPECT_LT(std::chrono::steady_clock::now() - Start, std::chrono::seconds(2));
  EXPECT_EQ(Run.ExitStatus, 1);
  const std::string Reason = "pipe.rm: this is a named pipe (FIFO), not a file; only files can be converted";
  EXPECT_EQ(Run.Output, "pipe.ram\tFail\t" + Reason + "\npipe.rm\tFail\t" + Reason + "\n");
}

// Two runs converting the same file into one folder at the same moment never replace each other's
// output unknowingly: two files, or one file and one "Skipped"; never one file and two "Done".
TEST_F(HalfDone, TwoRunsOfOneFileIntoOneFolderKeepBothOutputs) {
  const std::string Short = Dir.File("short.rm");
  fs::copy_file(FFmpegFixture("short.rm", "-f lavfi -i testsrc2=size=640x480:rate=25 -t 4 -c:v rv20 -b:v 1500k"),
                Short);
  const std::string One = Cli + " --profile 'AVI - Audio' --skip-existing --out " + ShellQuoted(Out.string()) + " " +
                          ShellQuoted(Short) + " 2>/dev/null";
  for (int Trial = 0; Trial < 3; ++Trial) {
    SCOPED_TRACE(Trial);
    fs::remove_all(Out);
    fs::create_directory(Out);
    const TCommandResult Both = RunCommand("(" + One + " & " + One + " & wait)");
    const std::vector<std::string> Results = Lines(Both.Output);
    ASSERT_EQ(Results.size(), 2u) << Both.Output;
    int Done = 0, Skipped = 0;
    for (const std::string& Line : Results) {
      Done += Line.find("\tDone\t") != std::string::npos;
      Skipped += Line.find("\tSkipped\t") != std::string::npos;
    }
    EXPECT_EQ(Done + Skipped, 2) << Both.Output;
    int Files = 0;
    for (const auto& Entry : fs::directory_iterator(Out)) {
      ++Files;
      EXPECT_EQ(DecodeErrors(Entry.path().string()), "") << Entry.path();
    }
    EXPECT_EQ(Files, Done) << Both.Output;
  }
}

// "clip.rm" and "clip.ra" in one folder convert to one name. With --skip-existing the second must
// not take the first's output for a cut-short one of its own and replace it: it gets "clip-1", and
// later runs find each output where it is and leave both alone.
TEST_F(HalfDone, FilesOfOneNameKeepTheirOwnOutputsAcrossRuns) {
  fs::copy_file(RealMedia("cook-44k-event.rm"), Dir.File("clip.rm"));
  fs::copy_file(RealMedia("dnet-mono-11k.ra"), Dir.File("clip.ra"));
  const std::string Run = "cd " + ShellQuoted(Dir.Path().string()) + " && " + Cli +
                          " --profile WAV --skip-existing --out " + ShellQuoted(Out.string()) +
                          " clip.rm clip.ra 2>/dev/null";
  const std::string First = (Out / "clip.wav").string(), Second = (Out / "clip-1.wav").string();
  const TCommandResult Converted = RunCommand(Run);
  EXPECT_EQ(Converted.Output, "clip.rm\tDone\t" + First + "\nclip.ra\tDone\t" + Second + "\n");
  EXPECT_NEAR(DecodedDuration(First, "audio"), DecodedDuration(Dir.File("clip.rm"), "audio"), 0.1);
  EXPECT_NEAR(DecodedDuration(Second, "audio"), DecodedDuration(Dir.File("clip.ra"), "audio"), 0.1);

  const std::string Sums = FileChecksum(First) + FileChecksum(Second);
  for (int Again = 0; Again < 2; ++Again) {
    const TCommandResult Skipped = RunCommand(Run);
    EXPECT_EQ(Skipped.Output, "clip.rm\tSkipped\t" + First + "\nclip.ra\tSkipped\t" + Second + "\n");
  }
  EXPECT_EQ(FileChecksum(First) + FileChecksum(Second), Sums);
  EXPECT_FALSE(fs::exists(Out / "clip-2.wav"));
}

}  // namespace
