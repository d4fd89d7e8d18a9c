// The component running real conversions on worker threads.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ComponentFixture.h"
#include "MediaCheck.h"

namespace {

using namespace std::chrono_literals;

class FFmpegVCLRun : public ComponentTest {
 protected:
  // One long input for the tests that stop conversions: long enough that a conversion reports
  // progress many times before it could end.
  static void SetUpTestSuite() {
    LongInput = FFmpegFixture("long.rm",
                              "-f lavfi -i testsrc=size=640x480:rate=25:duration=30 -f lavfi -i "
                              "sine=duration=30:sample_rate=44100 -c:v rv20 -c:a ac3");
  }
  static inline std::string LongInput;

  // Pauses every conversion at the first progress report (the conversions then surely run) and
  // lets the test wait for that moment.
  void PauseAtFirstProgress(TCustomFFmpegVCL& Target) {
    Target.SetProgressInterval(100);
    Target.OnProgress = [this, &Target](int32_t, int32_t, int32_t, int32_t, float, float, int64_t, int32_t) {
      std::lock_guard<std::mutex> Guard(PauseLock);
      if (PausedOnce) return;
      Target.PauseConverting();
      PausedOnce = true;
      PauseTaken.notify_all();
    };
  }
  void WaitForPause() {
    std::unique_lock<std::mutex> Guard(PauseLock);
    ASSERT_TRUE(PauseTaken.wait_for(Guard, WaitLimit, [this] { return PausedOnce; })) << "no progress report came";
  }
  std::mutex PauseLock;
  std::condition_variable PauseTaken;
  bool PausedOnce = false;

  // A RealMedia input written by the ffmpeg program: rv20 video and AC-3 audio.
  static std::string MakeInput(const std::string& Name, int Seconds) {
    const std::string Length = std::to_string(Seconds);
    return FFmpegFixture(Name, "-f lavfi -i testsrc=size=320x240:rate=25:duration=" + Length +
                                   " -f lavfi -i sine=duration=" + Length + ":sample_rate=44100 -c:v rv20 -c:a ac3");
  }
  // Tasks converting Input to out0.avi, out1.avi ...
  void AddTasks(const std::string& Input, int Count) {
    for (int I = 0; I < Count; ++I)
      ASSERT_TRUE(AddTask(Input, Dir.File("out" + std::to_string(I) + ".avi"))) << Component.LastError;
  }

  // Progress ("P") and termination ("T") events in the order they came.
  void RecordOrder() {
    const TProgressEvent Progress = Component.OnProgress;
    Component.OnProgress = [this, Progress](int32_t AIndex, int32_t AFrameNumber, int32_t AFPS,
                                            int32_t ACurrentDuration, float AQuality, float ABitRate,
                                            int64_t ACurrentSize, int32_t ATotalOutputDuration) {
      Order.push_back("P" + std::to_string(AIndex));
      Progress(AIndex, AFrameNumber, AFPS, ACurrentDuration, AQuality, ABitRate, ACurrentSize, ATotalOutputDuration);
    };
    const TTerminateEvent Terminate = Component.OnTerminate;
    Component.OnTerminate = [this, Terminate](int32_t AIndex, bool AFinished, bool AException,
                                              const std::string& AMessage) {
      Order.push_back("T" + std::to_string(AIndex));
      Terminate(AIndex, AFinished, AException, AMessage);
    };
  }

  std::vector<std::string> Order;  // written under the component lock
};

TEST_F(FFmpegVCLRun, OneWorkerRunsTheTasksOneAfterAnother) {
  const std::string Input = MakeInput("in.rm", 2);
  AddTasks(Input, 3);
  RecordOrder();
  Component.SetProgressInterval(50);
  Component.StartConverting(1);
  EXPECT_EQ(Component.Tasks.Items(0)->ReportInterval, 100000);
  ASSERT_TRUE(Events.WaitForAllDone());

  EXPECT_EQ(Events.TerminatedIndexes(), (std::vector<int32_t>{0, 1, 2, -1}));
  for (std::size_t I = 0; I < 3; ++I) {
    const TTerminateRecord& Record = Events.Terminations[I];
    EXPECT_TRUE(Record.Finished) << I;
    EXPECT_FALSE(Record.Exception) << Record.Message;
    EXPECT_NE(Record.ThreadId, CurrentThreadId());
  }
  // No task reports progress before the one before it has terminated.
  int32_t Terminated = -1;
  for (const std::string& Event : Order) {
    const int32_t Index = std::stoi(Event.substr(1));
    if (Index < 0) continue;
    if (Event[0] == 'T') {
      EXPECT_EQ(Index, Terminated + 1) << Event;
      Terminated = Index;
    } else {
      EXPECT_EQ(Index, Terminated + 1) << Event;
    }
  }
  for (int I = 0; I < 3; ++I) {
    const std::string Output = Dir.File("out" + std::to_string(I) + ".avi");
    const TProbedFile Probed = ProbeWithFFprobe(Output);
    ASSERT_TRUE(Probed.Opened) << Output;
    ASSERT_NE(Probed.First("video"), nullptr);
    EXPECT_EQ(Probed.First("video")->Codec, "mpeg4");
    EXPECT_EQ(DecodeErrors(Output), "");
  }
}

TEST_F(FFmpegVCLRun, TwoWorkersStartTwoTasksAtOnce) {
  const std::string Input = MakeInput("in.rm", 2);
  AddTasks(Input, 3);
  // What had started when the first task ended, seen under the component lock.
  std::vector<bool> StartedAtFirstEnd;
  const TTerminateEvent Terminate = Component.OnTerminate;
  Component.OnTerminate = [&](int32_t AIndex, bool AFinished, bool AException, const std::string& AMessage) {
    if (StartedAtFirstEnd.empty())
      for (int32_t I = 0; I < 3; ++I) StartedAtFirstEnd.push_back(Component.Tasks.Items(I)->ThreadId != 0);
    Terminate(AIndex, AFinished, AException, AMessage);
  };
  Component.StartConverting(2);
  ASSERT_TRUE(Events.WaitForAllDone());
  EXPECT_EQ(StartedAtFirstEnd, (std::vector<bool>{true, true, false}));
  Events.ExpectEveryTaskThenAllDone(3);
  for (std::size_t I = 0; I < 3; ++I) EXPECT_TRUE(Events.Terminations[I].Finished);
}

TEST_F(FFmpegVCLRun, StopWhileTheFirstRunsReportsEveryTask) {
  AddTasks(LongInput, 3);
  // The stop comes from the first progress report, so the first task is surely running.
  const TProgressEvent Progress = Component.OnProgress;
  bool Stopped = false;
  Component.OnProgress = [&](int32_t AIndex, int32_t, int32_t, int32_t, float, float, int64_t, int32_t) {
    if (!Stopped) {
      Stopped = true;
      EXPECT_EQ(AIndex, 0);
      Component.StopConverting();  // the component lock is re-entrant
    }
  };
  Component.SetProgressInterval(100);
  Component.StartConverting(1);
  ASSERT_TRUE(Events.WaitForAllDone());
  ASSERT_TRUE(Stopped);

  Events.ExpectEveryTaskThenAllDone(3);
  for (std::size_t I = 0; I < 3; ++I) {
    const TTerminateRecord& Record = Events.Terminations[I];
    EXPECT_FALSE(Record.Finished) << Record.Index;
    EXPECT_FALSE(Record.Exception) << Record.Message;
    EXPECT_EQ(Record.Message, "");
  }
}

// Every report before the resume pauses the conversions (again); both workers are then seen held at
// their gates, and after the resume both move past the frame they were held at.
TEST_F(FFmpegVCLRun, PausedWorkersHoldAndGoOnWhenResumed) {
  AddTasks(LongInput, 2);
  std::mutex Lock;
  std::condition_variable Changed;
  bool Resumed = false;
  int32_t HeldFrames[2] = {0, 0};
  bool MovedOn[2] = {false, false};
  Component.SetProgressInterval(100);
  Component.OnProgress = [&](int32_t AIndex, int32_t AFrameNumber, int32_t, int32_t, float, float, int64_t, int32_t) {
    std::lock_guard<std::mutex> Guard(Lock);
    if (AIndex < 0 || AIndex > 1) return;
    if (!Resumed) {
      Component.PauseConverting();
      HeldFrames[AIndex] = AFrameNumber;
    } else if (AFrameNumber > HeldFrames[AIndex]) {
      MovedOn[AIndex] = true;
    }
    Changed.notify_all();
  };
  Component.StartConverting(2);
  bool Held = true;
  for (int32_t I = 0; I < 2; ++I) Held = Component.Tasks.Items(I)->WaitUntilPaused(60s) && Held;
  EXPECT_TRUE(Events.TerminatedIndexes().empty());
  {
    std::lock_guard<std::mutex> Guard(Lock);
    Resumed = true;  // both are held: no report can come between here and the resume
  }
  if (!Held) {
    Component.ClearAllTasks();  // no report may reach this test's locals once they are gone
    FAIL() << "a worker was not held at its pause gate";
  }
  Component.ResumeConverting();
  {
    std::unique_lock<std::mutex> Guard(Lock);
    EXPECT_TRUE(Changed.wait_for(Guard, WaitLimit, [&] { return MovedOn[0] && MovedOn[1]; }))
        << "the resumed workers did not both go on";
  }
  Component.StopConverting();
  ASSERT_TRUE(Events.WaitForAllDone());
  Events.ExpectEveryTaskThenAllDone(2);
}

// The threads of a conversion carry names that say what they do and whose they are, as `top -H`
// and a debugger show them: the worker writes, the thread beside it reads.
TEST_F(FFmpegVCLRun, ThreadsAreNamedBySideAndTag) {
  Component.ThreadTag = 3;
  AddTasks(LongInput, 1);
  PauseAtFirstProgress(Component);
  Component.StartConverting(1);
  WaitForPause();
  ASSERT_TRUE(Component.Tasks.Items(0)->WaitUntilPaused(60s));
  std::vector<std::string> Names;
  for (const auto& Task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::string Name;
    std::ifstream(Task.path() / "comm") >> Name;
    Names.push_back(Name);
  }
  Component.StopConverting();
  ASSERT_TRUE(Events.WaitForAllDone());
  // The reading side has a thread of its own only where there is a second core.
  for (const char* Expected : {"vantaro-write3", "vantaro-read3"}) {
    if (std::thread::hardware_concurrency() < 2 && std::string(Expected) == "vantaro-read3") continue;
    EXPECT_NE(std::find(Names.begin(), Names.end(), Expected), Names.end())
        << Expected << " among " << ::testing::PrintToString(Names);
  }
}

TEST_F(FFmpegVCLRun, DestroyingTheComponentWhileWorkersRunStopsAndWaitsForThem) {
  TEventRecorder Recorder;
  {
    TFFmpegVCL Short;
    Short.SetLogLevel(llQuiet);
    Recorder.Connect(Short);
    PauseAtFirstProgress(Short);
    for (int I = 0; I < 3; ++I) {
      const int32_t Index = Short.AddInputTask(LongInput);
      ASSERT_EQ(Index, I);
      ASSERT_TRUE(Short.SetTaskOutput(Index, Dir.File("gone" + std::to_string(I) + ".avi")));
    }
    Short.StartConverting(2);
    WaitForPause();
  }
  // The two running tasks were stopped and reported; the third never started.
  std::vector<int32_t> Indexes = Recorder.TerminatedIndexes();
  ASSERT_EQ(Indexes.size(), 2u);
  std::sort(Indexes.begin(), Indexes.end());
  EXPECT_EQ(Indexes, (std::vector<int32_t>{0, 1}));
  for (const TTerminateRecord& Record : Recorder.Terminations) EXPECT_FALSE(Record.Finished);
}

TEST_F(FFmpegVCLRun, RemovingARunningTaskStopsItFirst) {
  AddTasks(LongInput, 2);
  PauseAtFirstProgress(Component);
  Component.StartConverting(1);
  WaitForPause();
  Component.RemoveTaskAt(0);
  ASSERT_TRUE(Events.WaitForTerminations(1));
  EXPECT_EQ(Events.Terminations[0].Index, 0);
  EXPECT_FALSE(Events.Terminations[0].Finished);
  ASSERT_EQ(Component.Tasks.Count(), 1);
  EXPECT_EQ(Component.Tasks.Items(0)->TaskIndex, 0);
  Component.ClearAllTasks();
  EXPECT_EQ(Component.Tasks.Count(), 0);
}

// A component whose deliveries wait before the termination is raised, as a busy machine may make
// them: the moment in which a removal could run ahead of the event.
class TSlowDeliveryComponent final : public TCustomFFmpegVCL {
 public:
  ~TSlowDeliveryComponent() override { ShutDown(); }

 protected:
  void TerminationDue(TFFmpeg*) override { std::this_thread::sleep_for(std::chrono::milliseconds(300)); }
};

// Removing or clearing tasks waits until their terminations have been raised: each event comes while
// its task is still in the list under the index it names, and is counted before the list changes,
// so removing one of two tasks raises no all-done event.
TEST_F(FFmpegVCLRun, RemovalWaitsUntilTheTerminationWasRaised) {
  for (const bool Clear : {false, true}) {
    SCOPED_TRACE(Clear ? "ClearAllTasks" : "RemoveTaskAt");
    TSlowDeliveryComponent Slow;
    ASSERT_TRUE(Slow.LoadLibraries()) << Slow.LastError;
    Slow.SetLogLevel(llQuiet);
    std::mutex SeenLock;
    std::vector<std::pair<int32_t, int32_t>> Seen;  // each event's index and the list's size then
    Slow.OnTerminate = [&](int32_t AIndex, bool, bool, const std::string&) {
      std::lock_guard<std::mutex> Guard(SeenLock);
      Seen.emplace_back(AIndex, Slow.Tasks.Count());
    };
    for (int I = 0; I < 2; ++I) {
      const int32_t Index = Slow.AddInputTask(LongInput);
      ASSERT_GE(Index, 0) << Slow.LastError;
      TOutputOptions Options;
      Options.VideoCodec = "mpeg4";
      ASSERT_TRUE(Slow.SetTaskOutput(Index, Dir.File("slow" + std::to_string(I) + ".avi"), &Options));
    }
    PausedOnce = false;
    PauseAtFirstProgress(Slow);
    Slow.StartConverting(2);
    WaitForPause();

    std::vector<std::pair<int32_t, int32_t>> Expected;
    if (Clear) {
      Slow.ClearAllTasks();
      Expected = {{-1, 2}, {0, 2}, {1, 2}};
    } else {
      Slow.RemoveTaskAt(0);
      Expected = {{0, 2}};
    }
    std::vector<std::pair<int32_t, int32_t>> AtReturn;
    {
      std::lock_guard<std::mutex> Guard(SeenLock);
      AtReturn = Seen;
    }
    std::sort(AtReturn.begin(), AtReturn.end());
    EXPECT_EQ(AtReturn, Expected);
    Slow.ClearAllTasks();
  }
}

// Library complaints about options copied where they do not belong would hide the real reason of a
// failure: a clean conversion logs no error at all.
TEST_F(FFmpegVCLRun, CleanConversionLogsNoError) {
  const std::string Input = MakeInput("in.rm", 1);
  Component.SetLogLevel(llInfo);
  const struct {
    const char* Video;
    const char* Audio;
    const char* Name;
  } Cases[] = {{"rv10", "ac3", "a.rm"},
               {"mpeg4", "libmp3lame", "b.avi"},
               {"libx264", "libfaac", "c.mp4"},
               {"wmv2", "wmav2", "d.wmv"}};
  for (const auto& Case : Cases) {
    const int32_t Index = Component.AddInputTask(Input);
    ASSERT_GE(Index, 0) << Component.LastError;
    TOutputOptions Options;
    Options.VideoCodec = Case.Video;
    Options.AudioCodec = Case.Audio;
    ASSERT_TRUE(Component.SetTaskOutput(Index, Dir.File(Case.Name), &Options)) << Component.LastError;
  }
  Component.StartConverting(1);
  ASSERT_TRUE(Events.WaitForAllDone());
  Events.ExpectEveryTaskThenAllDone(4);
  for (const TLogRecord& Log : Events.TakeLogs()) EXPECT_NE(Log.Level, llError) << Log.Index << ": " << Log.Message;
}

}  // namespace
