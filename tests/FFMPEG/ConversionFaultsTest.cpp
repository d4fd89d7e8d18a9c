// A conversion whose output device fills up: the task ends with the system's reason, and a file the
// user had under that name before is still there as it was.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "ComponentFixture.h"
#include "FaultSupport.h"

namespace {

// Whether the device that is always full can be opened for writing here.
std::string FullDeviceProblem() {
  const int Descriptor = open("/dev/full", O_WRONLY);
  if (Descriptor < 0) return std::string("/dev/full: ") + std::strerror(errno);
  close(Descriptor);
  return "";
}

TEST_F(ComponentTest, AFullDiskFailsTheTaskAndKeepsTheEarlierFile) {
  // 5.6 s of 352x288 at 4 Mbit/s: well over the 200 kB the small file system holds.
  const std::string Input = RealMedia("ffmpeg-made-rv10-dnet.rm");
  const std::string InputSum = FileChecksum(Input);
  TTestMount Full(Dir.Path() / "full", "size=200k");
  TOutputOptions Options;
  Options.VideoCodec = "mpeg4";
  Options.VideoBitrate = 4'000'000;
  std::string Output;
  if (Full.Mounted()) {
    Output = (Dir.Path() / "full" / "clip.avi").string();
    WriteFile(Output, "the user's earlier file");
  } else {
    const std::string Problem = FullDeviceProblem();
    if (!Problem.empty()) GTEST_SKIP() << Full.Reason() << "; " << Problem;
    std::cout << "No small file system (" << Full.Reason() << "): writing to /dev/full instead\n";
    Output = "/dev/full";
    Options.FileFormat = "avi";
  }

  const int32_t Task = Component.AddInputTask(Input);
  ASSERT_GE(Task, 0) << Component.LastError;
  ASSERT_TRUE(Component.SetTaskOutput(Task, Output, &Options)) << Component.LastError;
  Component.StartConverting(1);
  ASSERT_TRUE(Events.WaitForAllDone());

  ASSERT_EQ(Events.Terminations.size(), 2u);
  const TTerminateRecord& Result = Events.Terminations[0];
  EXPECT_FALSE(Result.Finished);
  EXPECT_TRUE(Result.Exception);
  EXPECT_NE(Result.Message.find("No space left on device"), std::string::npos) << Result.Message;
  if (Full.Mounted()) {
    EXPECT_EQ(FileBytes(Output), "the user's earlier file");
    EXPECT_EQ(LeftTemporaryFiles(Dir.Path() / "full"), "");
  }
  EXPECT_EQ(FileChecksum(Input), InputSum);
}

}  // namespace
