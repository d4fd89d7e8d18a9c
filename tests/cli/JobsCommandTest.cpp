/*
 * Tests vantaro-cli --jobs N, where each task is a group of "-i INPUT", options and one output,
 * and the run prints one "[index] output: status" line per task on standard output. Each test gets
 * a fresh temporary folder, and the fixture supplies a short RealVideo 2 input with AC-3 sound.
 * Together the tests check several tasks running at once, options placed before and after -i, a
 * set-up error that stops the whole run, a failed task beside a finished one, arguments that form
 * no tasks, and Ctrl-C when the tasks run on the main thread.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "Interrupt.h"
#include "MediaCheck.h"
#include "TestSupport.h"

namespace {

// Runs vantaro-cli --jobs with Arguments; standard output only unless Arguments redirect more.
TCommandResult Jobs(const std::string& Arguments) {
  return RunCommand(ShellQuoted(VANTARO_CLI) + " --jobs " + Arguments);
}

// With two tasks running at once they finish in no fixed order, so the lines are sorted before
// they are compared.
std::vector<std::string> SortedLines(const std::string& Text) {
  std::vector<std::string> Lines = Split(Text, '\n');
  std::sort(Lines.begin(), Lines.end());
  return Lines;
}

class JobsCommand : public ::testing::Test {
 protected:
  TTempDir Dir;
  // Two seconds of a 320x240, 25 fps test picture with a 44.1 kHz tone, encoded as RealVideo 2
  // with AC-3 sound, which gives every task both a video and an audio stream to convert.
  const std::string Input = FFmpegFixture("in.rm",
                                          "-f lavfi -i testsrc=size=320x240:rate=25:duration=2 -f lavfi -i "
                                          "sine=duration=2:sample_rate=44100 -c:v rv20 -c:a ac3");
};

TEST_F(JobsCommand, ConvertsEveryTaskTwoAtATime) {
  // The first word after --jobs is the number of tasks run at once: three tasks with two slots
  // means one task waits for another to end.
  std::string Arguments = "2";
  for (const char* Name : {"a", "b", "c"})
    Arguments += " -i " + ShellQuoted(Input) + " -vcodec mpeg4 " + ShellQuoted(Dir.File(std::string(Name) + ".avi"));
  const TCommandResult Result = Jobs(Arguments + " 2>/dev/null");
  EXPECT_EQ(Result.ExitStatus, 0);
  // Each index follows the task's place on the command line, not the order in which the tasks
  // finished.
  EXPECT_EQ(SortedLines(Result.Output),
            (std::vector<std::string>{"[0] " + Dir.File("a.avi") + ": Done", "[1] " + Dir.File("b.avi") + ": Done",
                                      "[2] " + Dir.File("c.avi") + ": Done"}));
  for (const char* Name : {"a", "b", "c"}) {
    const std::string Output = Dir.File(std::string(Name) + ".avi");
    const TProbedFile Probed = ProbeWithFFprobe(Output);
    ASSERT_TRUE(Probed.Opened) << Output;
    ASSERT_NE(Probed.First("video"), nullptr);
    EXPECT_EQ(Probed.First("video")->Codec, "mpeg4");
    EXPECT_EQ(DecodeErrors(Output), "");
  }
}

TEST_F(JobsCommand, OptionsOnBothSidesAndTheMainThreadMode) {
  // -ss 1 comes before -i, so it applies to the input of task 0, while -s 160x120 comes after it
  // and applies to that task's output; standard error goes to a file so its progress lines can be
  // searched.
  const TCommandResult Result =
      Jobs("0 -ss 1 -i " + ShellQuoted(Input) + " -vcodec mpeg4 -s 160x120 " + ShellQuoted(Dir.File("a.avi")) + " -i " +
           ShellQuoted(Input) + " -vn -acodec mp2 " + ShellQuoted(Dir.File("b.mp2")) + " 2>" +
           ShellQuoted(Dir.File("progress")));
  EXPECT_EQ(Result.ExitStatus, 0);
  EXPECT_EQ(Result.Output, "[0] " + Dir.File("a.avi") + ": Done\n[1] " + Dir.File("b.mp2") + ": Done\n");
  const TProbedFile A = ProbeWithFFprobe(Dir.File("a.avi"));
  ASSERT_NE(A.First("video"), nullptr);
  EXPECT_EQ(A.First("video")->Width, 160);
  // Two seconds of input from the first on (the audio makes the input a little longer).
  const double Duration = DecodedDuration(Dir.File("a.avi"), "video");
  // One second is cut from a two-second input, so about one second should remain; the upper bound
  // leaves room because the audio makes the input a little longer.
  EXPECT_GT(Duration, 0.9);
  EXPECT_LT(Duration, 1.5);
  const TProbedFile B = ProbeWithFFprobe(Dir.File("b.mp2"));
  EXPECT_EQ(B.First("video"), nullptr);
  ASSERT_NE(B.First("audio"), nullptr);
  // Progress lines name their task.
  const TCommandResult Progress = RunCommand("grep -c '^\\[1\\] .*frame=' " + ShellQuoted(Dir.File("progress")));
  EXPECT_NE(Progress.Output, "0\n");
}

TEST_F(JobsCommand, TaskThatCannotBeSetUpConvertsNothing) {
  // 641 is an odd width, so task 1 fails while it is being set up; the run stops before any
  // conversion starts, which is why task 0's valid output is never created either.
  const TCommandResult Result = Jobs("2 -i " + ShellQuoted(Input) + " " + ShellQuoted(Dir.File("a.avi")) + " -i " +
                                     ShellQuoted(Input) + " -s 641x480 " + ShellQuoted(Dir.File("b.avi")) + " 2>&1");
  EXPECT_EQ(Result.ExitStatus, 1);
  EXPECT_EQ(Result.Output, "[1] Frame size must be a multiple of 2\n");
  EXPECT_FALSE(std::filesystem::exists(Dir.File("a.avi")));
  EXPECT_FALSE(std::filesystem::exists(Dir.File("b.avi")));
}

TEST_F(JobsCommand, FailedConversionFailsTheRun) {
  // H.263 takes only its five picture sizes: the encoder refuses 320x240 when the run opens it.
  const TCommandResult Result =
      Jobs("1 -i " + ShellQuoted(Input) + " -vcodec h263 " + ShellQuoted(Dir.File("a.3gp")) + " -i " +
           ShellQuoted(Input) + " -vcodec mpeg4 " + ShellQuoted(Dir.File("b.avi")) + " 2>/dev/null");
  EXPECT_EQ(Result.ExitStatus, 1);
  const std::vector<std::string> Lines = Split(Result.Output, '\n');
  ASSERT_EQ(Lines.size(), 2u);
  // The text after "Fail: " comes from the encoder, so only the start of the line is checked:
  // rfind at position 0 returns 0 only when the line begins with the prefix.
  EXPECT_EQ(Lines[0].rfind("[0] " + Dir.File("a.3gp") + ": Fail: ", 0), 0u) << Lines[0];
  EXPECT_EQ(Lines[1], "[1] " + Dir.File("b.avi") + ": Done");
}

TEST_F(JobsCommand, ArgumentsThatFormNoTasks) {
  const std::string In = ShellQuoted(Input);
  struct TCase {
    std::string Arguments, Message;
  };
  // Every message goes to standard error, which 2>&1 merges into the output, and each case must
  // exit with status 1.
  const TCase Cases[] = {
      {"2 -i " + In, "Input '" + Input + "' has no output"},
      {"2 out.avi", "Output 'out.avi' has no input (-i INPUT before it)"},
      {"2 -i " + In + " -i " + In + " out.avi", "Each task reads one input: '" + Input + "' has no output"},
      {"2 -i " + In + " out.avi -vn", "Options at the end belong to no task"},
      {"2", "No task given"},
      {"2 -i " + In + " -s", "Missing argument for option 's'"},
      {"2 -i " + In + " -title 'two\nlines' out.avi", "The value of option 'title' must not hold a line break"},
  };
  for (const TCase& Case : Cases) {
    const TCommandResult Result = Jobs(Case.Arguments + " 2>&1");
    EXPECT_EQ(Result.ExitStatus, 1) << Case.Arguments;
    EXPECT_EQ(Result.Output, Case.Message + "\n") << Case.Arguments;
  }
  // A missing, non-numeric or too large count exits with status 2, which keeps a bad count apart
  // from the status 1 given for bad tasks.
  for (const char* Count : {"", "many", "1000"}) EXPECT_EQ(Jobs(std::string(Count) + " 2>/dev/null").ExitStatus, 2);
}

// With --jobs 0 the conversions run on the main thread; Ctrl-C still stops the one running, which
// finishes its file, and the ones after it.
TEST_F(JobsCommand, CtrlCStopsTheConversionOnTheMainThread) {
  // A thirty-second clip that x264 takes seconds to convert, so the signal arrives while the first
  // task is still running.
  const std::string Long = LongVgaClip(), Log = Dir.File("progress.txt");
  const std::string First = Dir.File("first.mp4"), Second = Dir.File("second.mp4");
  const TInterruptedRun Run =
      RunAndInterrupt(ShellQuoted(VANTARO_CLI) + " --jobs 0 -i " + ShellQuoted(Long) + " -vcodec libx264 " +
                          ShellQuoted(First) + " -i " + ShellQuoted(Long) + " -vcodec libx264 " + ShellQuoted(Second),
                      Log, "frame=");
  EXPECT_TRUE(Run.ProgressSeen);
  EXPECT_NE(Run.Output.find("[0] " + First + ": Abort"), std::string::npos) << Run.Output;
  EXPECT_NE(Run.Output.find("[1] " + Second + ": Abort"), std::string::npos) << Run.Output;
  // 130 is 128 plus the number of SIGINT, which is 2.
  EXPECT_EQ(Run.ExitStatus, 130) << Run.Output;
  EXPECT_EQ(DecodeErrors(First), "");
  const double Seconds = DecodedDuration(First, "video");
  EXPECT_GT(Seconds, 0.1);
  // More than 0.1 s shows the stopped file kept its frames; less than 19 s of a 30 s input shows
  // it was cut short.
  EXPECT_LT(Seconds, 19.0);
  EXPECT_FALSE(std::filesystem::exists(Second));
}

}  // namespace
