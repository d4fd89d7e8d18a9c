#pragma once
// A conversion component with its events recorded, for the component's tests.

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "AVLibraries.h"
#include "FFmpegVCL.h"
#include "TestSupport.h"

extern "C" {
#include <libavutil/log.h>
}

struct TTerminateRecord {
  int32_t Index;
  bool Finished, Exception;
  std::string Message;
  uint32_t ThreadId;
};

struct TLogRecord {
  int32_t Index;
  TLogLevel Level;
  std::string Message;
};

// What the events delivered, from whichever threads they came.
class TEventRecorder {
 public:
  void Connect(TCustomFFmpegVCL& Component) {
    Component.OnTerminate = [this](int32_t AIndex, bool AFinished, bool AException, const std::string& AMessage) {
      std::lock_guard<std::mutex> Guard(FLock);
      Terminations.push_back({AIndex, AFinished, AException, AMessage, CurrentThreadId()});
      FChanged.notify_all();
    };
    Component.OnLog = [this](int32_t AIndex, TLogLevel ALogLevel, const std::string& AMsg) {
      std::lock_guard<std::mutex> Guard(FLock);
      Logs.push_back({AIndex, ALogLevel, AMsg});
    };
    Component.OnProgress = [this](int32_t AIndex, int32_t, int32_t, int32_t ACurrentDuration, float, float,
                                  int64_t ACurrentSize, int32_t) {
      std::lock_guard<std::mutex> Guard(FLock);
      ProgressIndexes.push_back(AIndex);
      LastSize = ACurrentSize;
      LastDuration = ACurrentDuration;
    };
  }

  // Waits for the all-done event; false, with a failure that says so, when it has not come within
  // WaitLimit.
  bool WaitForAllDone() {
    return WaitFor("the all-done event", [this] {
      for (const TTerminateRecord& Record : Terminations)
        if (Record.Index == -1) return true;
      return false;
    });
  }
  // Waits until Count terminations of tasks (not the all-done one) have come.
  bool WaitForTerminations(std::size_t Count) {
    return WaitFor("the tasks' terminations", [this, Count] {
      return static_cast<std::size_t>(std::count_if(Terminations.begin(), Terminations.end(),
                                                    [](const TTerminateRecord& R) { return R.Index >= 0; })) >= Count;
    });
  }

  template <typename TCondition>
  bool WaitFor(const char* What, TCondition Condition) {
    std::unique_lock<std::mutex> Guard(FLock);
    if (FChanged.wait_for(Guard, WaitLimit, Condition)) return true;
    ADD_FAILURE() << "waited " << WaitLimit.count() << " s for " << What;
    return false;
  }

  std::vector<int32_t> TerminatedIndexes() {
    std::lock_guard<std::mutex> Guard(FLock);
    std::vector<int32_t> Indexes;
    for (const TTerminateRecord& Record : Terminations) Indexes.push_back(Record.Index);
    return Indexes;
  }
  // Each of tasks 0 .. Tasks - 1 reported once, in any order, and the all-done event came last.
  void ExpectEveryTaskThenAllDone(int32_t Tasks) {
    std::vector<int32_t> Indexes = TerminatedIndexes();
    ASSERT_EQ(Indexes.size(), static_cast<std::size_t>(Tasks) + 1);
    EXPECT_EQ(Indexes.back(), -1);
    std::sort(Indexes.begin(), Indexes.end() - 1);
    for (int32_t I = 0; I < Tasks; ++I) EXPECT_EQ(Indexes[static_cast<std::size_t>(I)], I);
  }
  std::vector<TLogRecord> TakeLogs() {
    std::lock_guard<std::mutex> Guard(FLock);
    std::vector<TLogRecord> Taken;
    Taken.swap(Logs);
    return Taken;
  }

  std::mutex FLock;
  std::condition_variable FChanged;
  std::vector<TTerminateRecord> Terminations;
  std::vector<TLogRecord> Logs;
  std::vector<int32_t> ProgressIndexes;
  int64_t LastSize = 0;
  int32_t LastDuration = 0;
};

class ComponentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Component.LoadLibraries()) << Component.LastError;
    Component.SetLogLevel(llQuiet);
    Events.Connect(Component);
  }
  void TearDown() override {
    av_log_set_level(AV_LOG_QUIET);
    RefreshAVLibraryLogThreshold();
  }

  // Adds a task reading Input and writing Output with mpeg4 video; false when either step fails.
  bool AddTask(const std::string& Input, const std::string& Output) {
    const int32_t Index = Component.AddInputTask(Input);
    if (Index < 0) return false;
    TOutputOptions Options;
    Options.VideoCodec = "mpeg4";
    return Component.SetTaskOutput(Index, Output, &Options);
  }

  TTempDir Dir;
  TEventRecorder Events;  // outlives the component, whose destruction may still deliver events
  TFFmpegVCL Component;
};
