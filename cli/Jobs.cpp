#include "Jobs.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <deque>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "Convert.h"
#include "FFmpegVCL.h"

namespace {

std::atomic<bool> Interrupted{false};

void OnInterrupt(int) { Interrupted = true; }

using TClock = std::chrono::steady_clock;

// What the component hands to the main thread: run each task once its time has come.
struct TMainThreadQueue {
  struct TItem {
    TClock::time_point Due;
    std::function<void()> Task;
  };
  std::deque<TItem> Items;  // in the order given; every delay is the same
};

// Adds "-NAME [VALUE]" at Args[I] to Lines as "NAME=VALUE"; I moves past what was read.
void TakeOption(const std::vector<std::string>& Args, std::size_t& I, std::string& Lines) {
  const std::string Name = Args[I].substr(1);
  std::string Line = Name;
  if (!IsValuelessOption(Name)) {
    if (I + 1 >= Args.size()) throw std::invalid_argument("Missing argument for option '" + Name + "'");
    const std::string& Value = Args[++I];
    // One option a line: a line break inside a value would make it two.
    if (Value.find_first_of("\r\n") != std::string::npos)
      throw std::invalid_argument("The value of option '" + Name + "' must not hold a line break");
    Line += "=" + Value;
  }
  Lines += Line + "\n";
}

}  // namespace

std::vector<TJob> SplitJobs(const std::vector<std::string>& Args) {
  std::vector<TJob> Jobs;
  TJob Job;
  bool HasInput = false;
  for (std::size_t I = 0; I < Args.size(); ++I) {
    const std::string& Arg = Args[I];
    const bool Option = Arg.size() >= 2 && Arg[0] == '-';
    if (Option && Arg == "-i") {
      if (HasInput) throw std::invalid_argument("Each task reads one input: '" + Job.Input + "' has no output");
      if (I + 1 >= Args.size()) throw std::invalid_argument("Missing argument for option 'i'");
      Job.Input = Args[++I];
      HasInput = true;
    } else if (Option) {
      TakeOption(Args, I, HasInput ? Job.OutputOptions : Job.InputOptions);
    } else {
      if (!HasInput) throw std::invalid_argument("Output '" + Arg + "' has no input (-i INPUT before it)");
      Job.Output = Arg;
      Jobs.push_back(Job);
      Job = TJob();
      HasInput = false;
    }
  }
  if (HasInput) throw std::invalid_argument("Input '" + Job.Input + "' has no output");
  if (!Job.InputOptions.empty()) throw std::invalid_argument("Options at the end belong to no task");
  if (Jobs.empty()) throw std::invalid_argument("No task given");
  return Jobs;
}

int ConvertJobs(int ThreadCount, const std::vector<std::string>& Args, bool Verbose) {
  std::vector<TJob> Jobs;
  try {
    Jobs = SplitJobs(Args);
  } catch (const std::invalid_argument& Error) {
    std::fprintf(stderr, "%s\n", Error.what());
    return 1;
  }

  std::mutex Lock;
  std::condition_variable Changed;
  TMainThreadQueue MainThread;
  bool AllDone = false;
  bool AllFinished = true;

  TFFmpegVCL Component;
  if (!Component.LoadLibraries()) {
    std::fprintf(stderr, "%s\n", Component.LastError.c_str());
    return 1;
  }
  Component.SetLogLevel(Verbose ? llInfo : llError);
  Component.MainThreadScheduler = [&](int32_t ADelay, std::function<void()> ATask) {
    std::lock_guard<std::mutex> Guard(Lock);
    MainThread.Items.push_back({TClock::now() + std::chrono::milliseconds(ADelay), std::move(ATask)});
    Changed.notify_all();
  };
  // Error lines logged while a task is set up, kept for when it cannot be: they often say why.
  // (The libraries may log on threads of their own, hence the lock.)
  std::mutex SetupLock;
  std::vector<std::string> SetupLines;
  bool SettingUp = true;
  const auto TakeSetupLines = [&] {
    std::lock_guard<std::mutex> Guard(SetupLock);
    return std::exchange(SetupLines, {});
  };
  // The component serialises its events, so the output lines never mix.
  Component.OnLog = [&](int32_t AIndex, TLogLevel ALogLevel, const std::string& AMsg) {
    // A run-ending error comes again with the task's result.
    if (Verbose && ALogLevel != llQuiet) std::fprintf(stderr, "[%d] %s\n", AIndex, PlainLines(AMsg).c_str());
    std::lock_guard<std::mutex> Guard(SetupLock);
    if (!Verbose && SettingUp && ALogLevel == llError) SetupLines.push_back(PlainLines(AMsg));
  };
  Component.OnProgress = [&](int32_t AIndex, int32_t AFrameNumber, int32_t, int32_t ACurrentDuration, float,
                             float ABitRate, int64_t ACurrentSize, int32_t ATotalOutputDuration) {
    std::string Percent;
    if (ATotalOutputDuration > 0)
      Percent = std::to_string(std::min<int64_t>(100, int64_t{ACurrentDuration} * 100 / ATotalOutputDuration)) + "% ";
    std::fprintf(stderr, "[%d] %sframe=%d size=%lldkB time=%s bitrate=%.1fkbits/s\n", AIndex, Percent.c_str(),
                 AFrameNumber < 0 ? 0 : AFrameNumber, static_cast<long long>(ACurrentSize / 1024),
                 Clock(ACurrentDuration).c_str(), ABitRate);
  };
  Component.OnTerminate = [&](int32_t AIndex, bool AFinished, bool AException, const std::string& AMessage) {
    std::lock_guard<std::mutex> Guard(Lock);
    if (AIndex < 0) {
      AllDone = true;
      Changed.notify_all();
      return;
    }
    const std::string& Output = Jobs[static_cast<std::size_t>(AIndex)].Output;
    if (AException)
      std::printf("[%d] %s: Fail: %s\n", AIndex, Output.c_str(), PlainLines(AMessage).c_str());
    else
      std::printf("[%d] %s: %s\n", AIndex, Output.c_str(), AFinished ? "Done" : "Abort");
    std::fflush(stdout);
    if (!AFinished || AException) AllFinished = false;
  };

  // Every task is set up before any runs: a mistake in the last one converts nothing.
  // Only the lines of the step that failed are shown: opening a RealMedia input logs harmless ones.
  for (std::size_t I = 0; I < Jobs.size(); ++I) {
    TInputOptions Input;
    Input.ExtOptions = Jobs[I].InputOptions;
    TakeSetupLines();
    const int32_t Index = Component.AddInputTask(Jobs[I].Input, &Input);
    TOutputOptions Output;
    Output.ExtOptions = Jobs[I].OutputOptions;
    if (Index >= 0) TakeSetupLines();
    if (Index < 0 || !Component.SetTaskOutput(Index, Jobs[I].Output, &Output)) {
      for (const std::string& Line : TakeSetupLines()) std::fprintf(stderr, "[%zu] %s\n", I, Line.c_str());
      std::fprintf(stderr, "[%zu] %s\n", I, PlainLines(Component.LastError).c_str());
      Component.ClearAllTasks();  // removes the outputs created so far, all still empty
      return 1;
    }
  }

  {
    std::lock_guard<std::mutex> Guard(SetupLock);
    SettingUp = false;
  }
  Interrupted = false;
  std::signal(SIGINT, OnInterrupt);
  Component.StartConverting(ThreadCount);
  // Ctrl-C is watched on a thread of its own: with --jobs 0 a whole conversion runs on this thread,
  // inside the loop below, and the one running must stop too (it still finishes its file).
  std::atomic<bool> StopSent{false}, RunOver{false};
  std::thread Watcher([&] {
    while (!RunOver) {
      if (Interrupted && !StopSent.exchange(true)) Component.StopConverting();
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });
  std::unique_lock<std::mutex> Guard(Lock);
  while (!AllDone) {
    if (!MainThread.Items.empty() && MainThread.Items.front().Due <= TClock::now()) {
      std::function<void()> Task = std::move(MainThread.Items.front().Task);
      MainThread.Items.pop_front();
      Guard.unlock();
      Task();  // a whole conversion when it runs on this thread
      Guard.lock();
      continue;
    }
    const TClock::time_point Wake = MainThread.Items.empty() ? TClock::now() + std::chrono::milliseconds(100)
                                                             : std::min(MainThread.Items.front().Due,
                                                                        TClock::now() + std::chrono::milliseconds(100));
    Changed.wait_until(Guard, Wake);
  }
  Guard.unlock();
  RunOver = true;
  Watcher.join();
  std::signal(SIGINT, SIG_DFL);
  if (StopSent) return 130;
  return AllFinished ? 0 : 1;
}
