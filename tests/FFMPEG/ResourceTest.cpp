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

struct TResources {
  int OpenFiles = 0, Threads = 0;
  bool operator==(const TResources&) const = default;
};

// The open files and threads once they have stood still for a moment: a worker leaves just after it
// delivered its last event, so a count taken at once may still include it.
TResources SettledResources() {
  using Clock = std::chrono::steady_clock;
  const auto Count = [] { return TResources{EntriesIn("/proc/self/fd"), EntriesIn("/proc/self/task")}; };
  const auto GiveUp = Clock::now() + std::chrono::seconds(5);
  TResources Last = Count();
  auto StillSince = Clock::now();
  while (Clock::now() - StillSince < std::chrono::milliseconds(300) && Clock::now() < GiveUp) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const TResources Now = Count();
    if (!(Now == Last)) {
      Last = Now;
      StillSince = Clock::now();
    }
  }
  return Last;
}

class ResourceTest : public ComponentTest {
 protected:
  // Converts Count copies of the tiny input, AtOnce at a time, and frees the tasks again.
  void RunTasks(int Count, int AtOnce) {
    Events.Terminations.clear();
    for (int I = 0; I < Count; ++I)
      ASSERT_TRUE(AddTask(Input, Dir.File("out" + std::to_string(I) + ".avi"))) << Component.LastError;
    Component.StartConverting(AtOnce);
    ASSERT_TRUE(Events.WaitForAllDone());
    Events.ExpectEveryTaskThenAllDone(Count);
    for (const TTerminateRecord& Record : Events.Terminations)
      EXPECT_TRUE(Record.Index < 0 || (Record.Finished && !Record.Exception)) << Record.Message;
    Component.ClearAllTasks();
    for (int I = 0; I < Count; ++I) std::filesystem::remove(Dir.File("out" + std::to_string(I) + ".avi"));
  }

  const std::string Input = FFmpegFixture("tiny.rm",
                                          "-f lavfi -i testsrc=size=64x48:rate=10 -f lavfi -i "
                                          "sine=sample_rate=44100 -t 0.3 -vcodec rv10 -acodec ac3 -ac 1");
};

TEST_F(ResourceTest, ManyTasksLeaveNoOpenFilesOrThreads) {
  // One run first, so that what the libraries and the component set up once is not counted.
  RunTasks(1, 1);
  const TResources Before = SettledResources();

  RunTasks(50, 1);
  TResources After = SettledResources();
  EXPECT_EQ(After.OpenFiles, Before.OpenFiles) << "after 50 tasks one after another";
  EXPECT_EQ(After.Threads, Before.Threads) << "after 50 tasks one after another";

  RunTasks(20, 2);
  After = SettledResources();
  EXPECT_EQ(After.OpenFiles, Before.OpenFiles) << "after 20 tasks two at a time";
  EXPECT_EQ(After.Threads, Before.Threads) << "after 20 tasks two at a time";
}

}  // namespace
