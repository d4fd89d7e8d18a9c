// Runs of many tasks leave nothing behind: after 50 tasks one after another, and 20 tasks two at a
// time, the process has as many open files and threads as before.

#include <chrono>
#include <filesystem>
#include <thread>

#include "ComponentFixture.h"

namespace {

int EntriesIn(const char* Folder) {
  int Count = 0;
  for ([[maybe_unused]] const auto& Entry : std::filesystem::directory_iterator(Folder)) ++Count;
  return Count;
}
int OpenFiles() { return EntriesIn("/proc/self/fd"); }
int Threads() { return EntriesIn("/proc/self/task"); }

// A worker frees itself just after it delivered its last event: give the last one a moment to go.
int ThreadsOnceSettled(int Expected) {
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (Threads() != Expected && std::chrono::steady_clock::now() < Deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return Threads();
}

class ResourceTest : public ComponentTest {
 protected:
  // Converts Count copies of the tiny input, AtOnce at a time, and frees the tasks again.
  void RunTasks(int Count, int AtOnce) {
    Events.Terminations.clear();
    for (int I = 0; I < Count; ++I)
      ASSERT_TRUE(AddTask(Input, Dir.File("out" + std::to_string(I) + ".avi"))) << Component.LastError;
    Component.StartConverting(AtOnce);
    Events.WaitForAllDone();
    Events.ExpectEveryTaskThenAllDone(Count);
    for (const TTerminateRecord& Record : Events.Terminations)
      EXPECT_TRUE(Record.Index < 0 || (Record.Finished && !Record.Exception)) << Record.Message;
    Component.ClearAllTasks();
    for (int I = 0; I < Count; ++I) std::filesystem::remove(Dir.File("out" + std::to_string(I) + ".avi"));
  }

  std::string Input = Dir.File("tiny.rm");
};

TEST_F(ResourceTest, ManyTasksLeaveNoOpenFilesOrThreads) {
  RunFFmpeg("-f lavfi -i testsrc=size=64x48:rate=10 -f lavfi -i sine=sample_rate=44100 -t 0.3 "
            "-vcodec rv10 -acodec ac3 -ac 1 " + Input);
  // One run first, so that what the libraries and the component set up once is not counted.
  RunTasks(1, 1);
  const int FilesBefore = OpenFiles(), ThreadsBefore = Threads();

  RunTasks(50, 1);
  EXPECT_EQ(OpenFiles(), FilesBefore) << "after 50 tasks one after another";
  EXPECT_EQ(ThreadsOnceSettled(ThreadsBefore), ThreadsBefore) << "after 50 tasks one after another";

  RunTasks(20, 2);
  EXPECT_EQ(OpenFiles(), FilesBefore) << "after 20 tasks two at a time";
  EXPECT_EQ(ThreadsOnceSettled(ThreadsBefore), ThreadsBefore) << "after 20 tasks two at a time";
}

}  // namespace
