/*
 * Tests the component's task list (adding, renumbering, removing and setting outputs), its relay
 * of codec-library log lines, and how it raises termination events when tasks are started,
 * stopped, destroyed or run through a main-thread scheduler. Each test adds tasks with
 * AddInputTask and SetTaskOutput, or through the fixture's AddTask, then starts or stops
 * converting and waits on an event recorder. It then checks the termination records, whose list
 * ends with index -1 as the all-done event, and the collected logs. Wherever a component is built
 * inside a test, its recorder is declared first so that it outlives the callbacks the component
 * may still raise while it shuts down.
 */
#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <thread>
#include <tuple>

#include "ComponentFixture.h"
#include "ReportTimes.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

using FFmpegVCL = ComponentTest;

// One readable RealMedia input shared by the tests below; most of them only list it as a task and
// never convert it.
const std::string Sample = RealMedia("rv30-cook-176x144.rm");

// Progress comes at the component's interval, 100 ms at the least and 500 ms when it was given
// none, from workers of the program's own priority when no other was chosen.
TEST_F(FFmpegVCL, ProgressComesAtTheIntervalFromWorkersOfNormalPriority) {
  // Fifty pictures a second read at their own pace: a report is due within 20 ms of its time.
  const std::string Clip = FFmpegFixture("clip50.rm", "-f lavfi -i testsrc=size=160x120:rate=50 -t 3 -c:v rv20");
  // The test thread's own scheduling policy and nice value. Every reporting worker must match this
  // pair, since no priority is chosen for any run.
  int OwnPolicy = -1;
  sched_param OwnParam{};
  pthread_getschedparam(pthread_self(), &OwnPolicy, &OwnParam);
  // On Linux, PRIO_PROCESS with a thread id reads that one thread's nice value, not the process's.
  const int OwnNice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));

  struct TCase {
    std::optional<int32_t> Given;
    int32_t Interval;
  };
  // Traced through the rule: no interval gives 500 ms, 250 is kept, and both 50 and the negative
  // -5 are raised to the 100 ms floor.
  const TCase Cases[] = {{std::nullopt, 500}, {250, 250}, {50, 100}, {-5, 100}};
  // One component a case, all running at once. The recorder outlives its component.
  struct TRun {
    TEventRecorder Events;
    TReportTimes Times;
    std::mutex Lock;
    std::set<std::pair<int, int>> Priorities;  // policies and nice values of the reporting threads
    // Members are destroyed in reverse order, so the component goes first and its callbacks can
    // never touch a recorder, lock or set that is already gone.
    TFFmpegVCL Component;
  };
  // Each run is held through a unique_ptr so that its address stays fixed as the vector grows,
  // because the progress lambda captures Run by reference.
  std::vector<std::unique_ptr<TRun>> Runs;
  for (const TCase& Case : Cases) {
    TRun& Run = *Runs.emplace_back(std::make_unique<TRun>());
    Run.Events.Connect(Run.Component);
    Run.Component.OnProgress = [&Run](int32_t, int32_t, int32_t, int32_t, float, float, int64_t, int32_t) {
      // The time is stamped before the lock is taken, so waiting on the lock cannot push a report
      // away from its due time.
      Run.Times.Stamp();
      int Policy = -1;
      sched_param Param{};
      pthread_getschedparam(pthread_self(), &Policy, &Param);
      std::lock_guard<std::mutex> Guard(Run.Lock);
      Run.Priorities.emplace(Policy, getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())));
    };
    if (Case.Given) Run.Component.SetProgressInterval(*Case.Given);
    TInputOptions Input;
    // At 50 pictures a second over 3 seconds, a run lasts about three seconds, so even the 500 ms
    // case yields about six reports to time.
    Input.ExtOptions = "re";
    ASSERT_EQ(Run.Component.AddInputTask(Clip, &Input), 0) << Run.Component.LastError;
    TOutputOptions Output;
    Output.VideoCodec = "mpeg4";
    // Runs.size() already counts the new run here, so the outputs are named out1.avi to out4.avi.
    ASSERT_TRUE(Run.Component.SetTaskOutput(0, Dir.File("out" + std::to_string(Runs.size()) + ".avi"), &Output))
        << Run.Component.LastError;
  }
  // All four are started before any is waited on, so the conversions overlap and compete for the
  // machine.
  for (const auto& Run : Runs) Run->Component.StartConverting(1);
  for (std::size_t I = 0; I < Runs.size(); ++I) {
    TRun& Run = *Runs[I];
    SCOPED_TRACE(Cases[I].Given ? std::to_string(*Cases[I].Given) + " ms" : "no interval");
    ASSERT_TRUE(Run.Events.WaitForAllDone());
    ASSERT_FALSE(Run.Events.Terminations.empty());
    EXPECT_TRUE(Run.Events.Terminations[0].Finished) << Run.Events.Terminations[0].Message;
    // Each run is checked against its rounded interval, not the value it was given.
    Run.Times.ExpectEvery(std::chrono::milliseconds(Cases[I].Interval));
    // The set must hold exactly the test thread's own pair: a single worker with any other policy
    // or nice value would add a second entry.
    EXPECT_EQ(Run.Priorities, (std::set<std::pair<int, int>>{{OwnPolicy, OwnNice}}));
  }
}

TEST_F(FFmpegVCL, AddInputTaskFillsTheRecordOrFails) {
  TInputOptions Options;
  Options.StartPosition = 1000;
  // The record passed in is written back: its FileName is filled in, and the stored task keeps an
  // equal copy.
  EXPECT_EQ(Component.AddInputTask(Sample, &Options), 0);
  EXPECT_EQ(Options.FileName, Sample);
  EXPECT_EQ(Component.Tasks.Items(0)->InputOptions, Options);
  EXPECT_EQ(Component.AddInputTask(Sample), 1);
  EXPECT_EQ(Component.Tasks.Items(1)->InputOptions, TInputOptions());

  const std::string Missing = Dir.File("missing.rm");
  // A failed add returns -1, leaves the count at two and explains itself in LastError.
  EXPECT_EQ(Component.AddInputTask(Missing), -1);
  EXPECT_EQ(Component.LastError, Missing + ": no such file or directory");
  Options = TInputOptions();
  Options.FileFormat = "nosuchformat";
  EXPECT_EQ(Component.AddInputTask(Sample, &Options), -1);
  EXPECT_EQ(Component.LastError, "Unknown input format: nosuchformat");
  EXPECT_EQ(Component.Tasks.Count(), 2);

  Component.ClearAllTasks();
  EXPECT_EQ(Component.Tasks.Count(), 0);
  // Clearing also resets LastError.
  EXPECT_EQ(Component.LastError, "");
}

TEST_F(FFmpegVCL, RemoveTaskAtRenumbers) {
  for (int32_t Start : {1000, 2000, 3000}) {
    TInputOptions Options;
    Options.StartPosition = Start;
    ASSERT_GE(Component.AddInputTask(Sample, &Options), 0);
  }
  // Removing index 0 moves the 2000 and 3000 tasks down to 0 and 1 and renumbers their TaskIndex
  // to match.
  Component.RemoveTaskAt(0);
  ASSERT_EQ(Component.Tasks.Count(), 2);
  for (int32_t I = 0; I < 2; ++I) {
    EXPECT_EQ(Component.Tasks.Items(I)->TaskIndex, I);
    EXPECT_EQ(Component.Tasks.Items(I)->InputOptions.StartPosition, 2000 + 1000 * I);
  }
  // After the removal only indexes 0 and 1 exist, so 2 throws.
  EXPECT_THROW(Component.RemoveTaskAt(2), std::out_of_range);
}

TEST_F(FFmpegVCL, SetTaskOutputAppliesTheRecord) {
  ASSERT_EQ(Component.AddInputTask(Sample), 0);
  EXPECT_THROW(Component.SetTaskOutput(1, Dir.File("a.avi")), std::out_of_range);

  TOutputOptions Options;
  Options.FrameSize = "641x480";
  // An odd width is rejected, yet the record still receives the file name.
  EXPECT_FALSE(Component.SetTaskOutput(0, Dir.File("a.avi"), &Options));
  EXPECT_EQ(Component.LastError, "Frame size must be a multiple of 2");
  EXPECT_EQ(Options.FileName, Dir.File("a.avi"));
  EXPECT_EQ(Component.Tasks.Count(), 1);  // the caller removes it when it wants to

  EXPECT_FALSE(Component.SetTaskOutput(0, Dir.File("a.nosuchextension")));
  EXPECT_EQ(Component.LastError, "Unable to find a suitable output format for '" + Dir.File("a.nosuchextension") + "'");
}

// When a hook is chosen, custom wins over before and no range is counted. When neither is chosen,
// no hook is connected and "0-1000" counts as one range.
TEST_F(FFmpegVCL, HookSwitchesConnectOneHook) {
  struct TCase {
    bool Custom, Before;
    bool CustomConnected, BeforeConnected;
    int32_t Ranges;
  };
  const TCase Cases[] = {
      {true, true, true, false, 0},
      {false, true, false, true, 0},
      {false, false, false, false, 1},
  };
  for (const TCase& Case : Cases) {
    const int32_t Index = Component.AddInputTask(Sample);
    ASSERT_GE(Index, 0);
    TOutputOptions Options;
    Options.UseCustomHook = Case.Custom;
    Options.UseBeforeHook = Case.Before;
    Options.HookRangesText = "0-1000";
    ASSERT_TRUE(Component.SetTaskOutput(Index, Dir.File("hook" + std::to_string(Index) + ".avi"), &Options))
        << Component.LastError;
    const TFFmpeg* Task = Component.Tasks.Items(Index);
    EXPECT_EQ(static_cast<bool>(Task->CustomHookHandler), Case.CustomConnected);
    EXPECT_EQ(static_cast<bool>(Task->BeforeHookHandler), Case.BeforeConnected);
    EXPECT_EQ(Task->HookRangeCount, Case.Ranges);
  }
}

TEST_F(FFmpegVCL, EngineLevelsBecomeLogLevels) {
  ASSERT_EQ(Component.AddInputTask(Sample), 0);
  TFFmpeg* Task = Component.Tasks.Items(0);
  // Engine levels map as follows: any negative level to quiet, 0 to error, 1 to info, 2 to debug,
  // and 3 or more to all.
  const std::pair<int32_t, TLogLevel> Levels[] = {{-3, llQuiet}, {-1, llQuiet}, {0, llError}, {1, llInfo},
                                                  {2, llDebug},  {3, llAll},    {9, llAll}};
  // The task's handler is called directly, on the test thread, with the task itself as sender.
  for (const auto& [Level, Mapped] : Levels) Task->LogHandler(Task, Level, "text");
  const std::vector<TLogRecord> Logs = Events.TakeLogs();
  ASSERT_EQ(Logs.size(), std::size(Levels));
  for (std::size_t I = 0; I < Logs.size(); ++I) {
    EXPECT_EQ(Logs[I].Index, 0);
    EXPECT_EQ(Logs[I].Level, Levels[I].second) << Levels[I].first;
  }
}

TEST_F(FFmpegVCL, StartingNothingRaisesNothing) {
  // With no tasks, neither a worker start nor the main-thread start raises anything, not even the
  // all-done event.
  Component.StartConverting(1);
  Component.StartConverting(0);
  EXPECT_TRUE(Events.TerminatedIndexes().empty());
}

TEST_F(FFmpegVCL, TaskThatCannotStartReportsAndTheNextOnesStillRun) {
  // Task 0 fails with an exception message, yet tasks 1 and 2 still run and finish before
  // all-done.
  ASSERT_EQ(Component.AddInputTask(Sample), 0);  // never given an output
  ASSERT_TRUE(AddTask(Sample, Dir.File("b.avi")));
  ASSERT_TRUE(AddTask(Sample, Dir.File("c.avi")));
  Component.StartConverting(1);
  ASSERT_TRUE(Events.WaitForAllDone());
  EXPECT_EQ(Events.TerminatedIndexes(), (std::vector<int32_t>{0, 1, 2, -1}));
  const TTerminateRecord First = Events.Terminations[0];
  EXPECT_FALSE(First.Finished);
  EXPECT_TRUE(First.Exception);
  EXPECT_EQ(First.Message, "Must supply at least one output file");

  // A task runs once: a second start over terminated tasks reports nothing. Clearing returns only
  // after every termination the start could have set going was raised, so the count sees them.
  const std::size_t Before = Events.TerminatedIndexes().size();
  Component.StartConverting(1);
  Component.ClearAllTasks();
  EXPECT_EQ(Events.TerminatedIndexes().size(), Before);
}

TEST_F(FFmpegVCL, StopBeforeStartReportsEveryTaskFromAnotherThread) {
  for (int I = 0; I < 3; ++I) ASSERT_TRUE(AddTask(Sample, Dir.File("s" + std::to_string(I) + ".avi")));
  // Stopping without a start still reports each task as unfinished and raises all-done, from a
  // thread other than the test's.
  Component.StopConverting();
  ASSERT_TRUE(Events.WaitForAllDone());
  Events.ExpectEveryTaskThenAllDone(3);
  for (std::size_t I = 0; I < 3; ++I) {
    const TTerminateRecord& Record = Events.Terminations[I];
    EXPECT_FALSE(Record.Finished);
    EXPECT_FALSE(Record.Exception);
    EXPECT_EQ(Record.Message, "");
    EXPECT_NE(Record.ThreadId, CurrentThreadId());
  }
  // Stopping again changes nothing (counted after clearing, which waits for every report).
  Component.StopConverting();
  Component.ClearAllTasks();
  // That is three tasks plus the one all-done event.
  EXPECT_EQ(Events.TerminatedIndexes().size(), 4u);
}

TEST_F(FFmpegVCL, DestroyingRightAfterAStopWaitsForEveryReport) {
  TEventRecorder Recorder;
  {
    TFFmpegVCL Short;
    Short.SetLogLevel(llQuiet);
    Recorder.Connect(Short);
    for (int I = 0; I < 3; ++I) {
      const int32_t Index = Short.AddInputTask(Sample);
      ASSERT_EQ(Index, I);
      ASSERT_TRUE(Short.SetTaskOutput(Index, Dir.File("d" + std::to_string(I) + ".avi")));
    }
    // The destructor does not return before all four reports have reached the recorder.
    Short.StopConverting();
  }
  EXPECT_EQ(Recorder.TerminatedIndexes().size(), 4u);
  EXPECT_EQ(Recorder.TerminatedIndexes().back(), -1);
}

// Runs what the component asks to run on the main thread, in order, on the test's thread.
class TTestScheduler {
 public:
  TMainThreadScheduler Scheduler() {
    // The step is stored instead of run, so the test decides when the component's main-thread work
    // happens.
    return [this](int32_t ADelay, std::function<void()> ATask) {
      Delays.push_back(ADelay);
      Pending.push_back(std::move(ATask));
    };
  }
  void RunAll() {
    while (!Pending.empty()) {
      // The step is taken off before it runs, so a step that queues the next one leaves the queue
      // consistent, and the loop runs that one too.
      std::function<void()> Task = std::move(Pending.front());
      Pending.pop_front();
      Task();
    }
  }
  std::vector<int32_t> Delays;
  std::deque<std::function<void()>> Pending;
};

TEST_F(FFmpegVCL, MainThreadModeRunsEachTaskFromTheScheduler) {
  TTestScheduler Scheduler;
  Component.MainThreadScheduler = Scheduler.Scheduler();
  for (int I = 0; I < 3; ++I) ASSERT_TRUE(AddTask(Sample, Dir.File("m" + std::to_string(I) + ".avi")));
  // A count of 0 selects the main-thread mode.
  Component.StartConverting(0);
  EXPECT_TRUE(Events.TerminatedIndexes().empty());  // nothing runs before the scheduler says so
  ASSERT_EQ(Scheduler.Pending.size(), 1u);
  Scheduler.RunAll();
  EXPECT_EQ(Events.TerminatedIndexes(), (std::vector<int32_t>{0, 1, 2, -1}));
  // The start queued one step and running it queued two more, each with a 100 ms delay: one step
  // for each of the three tasks.
  EXPECT_EQ(Scheduler.Delays, (std::vector<int32_t>{100, 100, 100}));
  for (const TTerminateRecord& Record : Events.Terminations) {
    EXPECT_EQ(Record.ThreadId, CurrentThreadId());
    EXPECT_TRUE(Record.Finished) << Record.Index << " " << Record.Message;
  }
}

TEST_F(FFmpegVCL, ScheduledStartAfterTheComponentIsGoneDoesNothing) {
  TTestScheduler Scheduler;
  TEventRecorder Recorder;  // outlives the component
  {
    TFFmpegVCL Short;
    Short.SetLogLevel(llQuiet);
    Recorder.Connect(Short);
    Short.MainThreadScheduler = Scheduler.Scheduler();
    ASSERT_EQ(Short.AddInputTask(Sample), 0);
    ASSERT_TRUE(Short.SetTaskOutput(0, Dir.File("never.avi")));
    Short.StartConverting(0);
  }
  // The queued step survives the component it was queued by.
  ASSERT_EQ(Scheduler.Pending.size(), 1u);  // the start outlived the component
  Scheduler.RunAll();                       // must not touch the freed component
  EXPECT_TRUE(Recorder.TerminatedIndexes().empty());
  EXPECT_TRUE(std::filesystem::is_empty(Dir.Path()));  // nothing was converted, nothing left behind
}

// Logs through the codec library as its own code does.
void LibraryLog(void* Context, int Level, const char* Text) { av_log(Context, Level, "%s", Text); }

TEST_F(FFmpegVCL, LibraryLinesReachTheTaskOfTheLoggingThread) {
  Component.SetLogLevel(llInfo);
  ASSERT_EQ(Component.AddInputTask(Sample), 0);
  ASSERT_EQ(Component.AddInputTask(Sample), 1);
  Events.TakeLogs();

  LibraryLog(nullptr, AV_LOG_INFO, "first\nsecond\n");
  // A line with no end is held and joined with the next call; the level of the call that ends the
  // line wins, giving error.
  LibraryLog(nullptr, AV_LOG_INFO, "held ");
  LibraryLog(nullptr, AV_LOG_ERROR, "and finished\n");
  // Debug lies below the info level, so this line is dropped.
  LibraryLog(nullptr, AV_LOG_DEBUG, "too detailed\n");
  AVFormatContext* Context = avformat_alloc_context();
  LibraryLog(Context, AV_LOG_INFO, "with a context\n");
  char Expected[64];
  // The expected prefix is the context's item name and the address of its class, in uppercase hex
  // padded to eight digits.
  std::snprintf(Expected, sizeof Expected, "[%s @ %08" PRIXPTR "]with a context",
                avformat_get_class()->item_name(Context), reinterpret_cast<uintptr_t>(avformat_get_class()));
  avformat_free_context(Context);
  // The same thread as task 1's conversion would be.
  Component.Tasks.Items(1)->ThreadId = CurrentThreadId();
  LibraryLog(nullptr, AV_LOG_WARNING, "for task 1\n");
  std::thread([] { LibraryLog(nullptr, AV_LOG_INFO, "from elsewhere\n"); }).join();
  // A conversion that decodes on a thread of its own beside its worker: that thread's lines too.
  std::thread([this] {
    // A thread marked as task 0's reader sends its lines to task 0, while the unmarked thread
    // above gets index -1.
    Component.Tasks.Items(0)->ReaderThreadId = CurrentThreadId();
    LibraryLog(nullptr, AV_LOG_INFO, "while decoding\n");
  }).join();
  const std::vector<TLogRecord> Logs = Events.TakeLogs();
  const std::vector<std::tuple<int32_t, TLogLevel, std::string>> Want = {
      {-1, llInfo, "first"},        {-1, llInfo, "second"},     {-1, llError, "held and finished"},
      {-1, llInfo, Expected},       {1, llError, "for task 1"}, {-1, llInfo, "from elsewhere"},
      {0, llInfo, "while decoding"}};
  ASSERT_EQ(Logs.size(), Want.size());
  for (std::size_t I = 0; I < Want.size(); ++I) {
    EXPECT_EQ(Logs[I].Index, std::get<0>(Want[I])) << I;
    EXPECT_EQ(Logs[I].Level, std::get<1>(Want[I])) << I;
    EXPECT_EQ(Logs[I].Message, std::get<2>(Want[I])) << I;
  }
}

// A component relays what the codec libraries say down to its log level: information when it was
// given none.
TEST_F(FFmpegVCL, LogLevelDecidesWhatTheLibraryRelays) {
  // Declared before Fresh so that it is destroyed after it.
  TEventRecorder Heard;  // outlives the component
  TFFmpegVCL Fresh;
  Heard.Connect(Fresh);
  ASSERT_TRUE(Fresh.LoadLibraries()) << Fresh.LastError;
  LibraryLog(nullptr, AV_LOG_INFO, "information\n");
  // At the default info level, information passes and verbose detail is dropped.
  LibraryLog(nullptr, AV_LOG_VERBOSE, "detail\n");
  Fresh.SetLogLevel(llDebug);
  // Setting the component's level also raises the libraries' own level and the relay threshold.
  EXPECT_EQ(av_log_get_level(), AV_LOG_DEBUG);  // the libraries themselves say more
  EXPECT_EQ(AVLibraryLogThreshold(), AV_LOG_DEBUG);
  LibraryLog(nullptr, AV_LOG_DEBUG, "debugging\n");
  Fresh.SetLogLevel(llQuiet);
  // Quiet drops even errors.
  LibraryLog(nullptr, AV_LOG_ERROR, "silenced\n");
  std::vector<std::string> Messages;
  for (const TLogRecord& Record : Heard.TakeLogs()) Messages.push_back(Record.Message);
  EXPECT_EQ(Messages, (std::vector<std::string>{"information", "debugging"}));
}

TEST_F(FFmpegVCL, OverlongLibraryMessageIsCutNotLost) {
  Component.SetLogLevel(llInfo);
  Events.TakeLogs();
  const std::string Long(5000, 'x');
  // Five thousand characters with no line end arrive as a single 2047-character line; the rest is
  // dropped, and "next" starts a line of its own.
  LibraryLog(nullptr, AV_LOG_INFO, Long.c_str());
  LibraryLog(nullptr, AV_LOG_INFO, "next\n");
  const std::vector<TLogRecord> Logs = Events.TakeLogs();
  ASSERT_EQ(Logs.size(), 2u);
  EXPECT_EQ(Logs[0].Message, std::string(2047, 'x'));
  EXPECT_EQ(Logs[1].Message, "next");
}

TEST_F(FFmpegVCL, EveryComponentHearsTheLibrary) {
  Component.SetLogLevel(llInfo);
  TEventRecorder Other;
  TFFmpegVCL Second;
  Other.Connect(Second);
  Events.TakeLogs();
  // A single library call reaches both components, and each records it exactly once.
  LibraryLog(nullptr, AV_LOG_INFO, "for both\n");
  EXPECT_EQ(Events.TakeLogs().size(), 1u);
  EXPECT_EQ(Other.TakeLogs().size(), 1u);
}

}  // namespace
