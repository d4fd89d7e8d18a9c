#include "Jobs.h"

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "Convert.h"
#include "FFmpegVCL.h"
#include "Interrupt.h"
#include "TemporaryOutput.h"

namespace {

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

// A task's result line on standard output, written at once: the lines of several processes share it.
void PrintResult(std::size_t Number, const std::string& Output, const std::string& Outcome) {
  std::printf("[%zu] %s: %s\n", Number, Output.c_str(), Outcome.c_str());
  std::fflush(stdout);
}

// The component of a run, with its events printed. The tasks in its list are the command line's
// tasks from First on, so that every line names the task by its number on the command line.
class TJobsComponent {
 public:
  TJobsComponent(const std::vector<TJob>& Jobs, std::size_t First, bool Verbose)
      : FJobs(Jobs), FFirst(First), FVerbose(Verbose) {}

  // Loads the libraries and sets the events; false with the reason on standard error.
  bool Prepare() {
    if (!Component.LoadLibraries()) {
      std::fprintf(stderr, "%s\n", Component.LastError.c_str());
      return false;
    }
    Component.SetLogLevel(FVerbose ? llInfo : llError);
    // The component serialises its events, so the output lines never mix.
    Component.OnLog = [this](int32_t AIndex, TLogLevel ALogLevel, const std::string& AMsg) {
      // A run-ending error comes again with the task's result.
      if (FVerbose && ALogLevel != llQuiet)
        std::fprintf(stderr, "[%zu] %s\n", Number(AIndex), PlainLines(AMsg).c_str());
      std::lock_guard<std::mutex> Guard(FSetupLock);
      if (!FVerbose && FSettingUp && ALogLevel == llError) FSetupLines.push_back(PlainLines(AMsg));
    };
    Component.OnProgress = [this](int32_t AIndex, int32_t AFrameNumber, int32_t, int32_t ACurrentDuration, float,
                                  float ABitRate, int64_t ACurrentSize, int32_t ATotalOutputDuration) {
      std::fprintf(stderr, "[%zu] %s\n", Number(AIndex),
                   ProgressLine(AFrameNumber, ACurrentDuration, ABitRate, ACurrentSize, ATotalOutputDuration).c_str());
    };
    Component.OnTerminate = [this](int32_t AIndex, bool AFinished, bool AException, const std::string& AMessage) {
      std::lock_guard<std::mutex> Guard(Lock);
      if (AIndex < 0) {
        AllDone = true;
        Changed.notify_all();
        return;
      }
      // The name the output took: a numbered one when "-n" kept a file that took its own meanwhile.
      const std::string& Placed = Component.Tasks.Items(AIndex)->PlacedOutputNames[0];
      const std::string& Output = Placed.empty() ? FJobs[Number(AIndex)].Output : Placed;
      PrintResult(Number(AIndex), Output, AException ? "Fail: " + PlainLines(AMessage) : AFinished ? "Done" : "Abort");
      if (!AFinished || AException) AllFinished = false;
    };
    return true;
  }

  // Adds task Number of the command line; false after printing why it cannot be set up (with the
  // library lines logged for the failing step, since they often say why).
  bool Add(std::size_t Number) {
    const TJob& Job = FJobs[Number];
    TInputOptions Input;
    Input.ExtOptions = Job.InputOptions;
    TakeSetupLines();
    const int32_t Index = Component.AddInputTask(Job.Input, &Input);
    TOutputOptions Output;
    Output.ExtOptions = Job.OutputOptions;
    // Only the lines of the step that failed are shown: opening a RealMedia input logs harmless ones.
    if (Index >= 0) TakeSetupLines();
    if (Index >= 0 && Component.SetTaskOutput(Index, Job.Output, &Output)) return true;
    for (const std::string& Line : TakeSetupLines()) std::fprintf(stderr, "[%zu] %s\n", Number, Line.c_str());
    std::fprintf(stderr, "[%zu] %s\n", Number, PlainLines(Component.LastError).c_str());
    return false;
  }

  void SetUpDone() {
    std::lock_guard<std::mutex> Guard(FSetupLock);
    FSettingUp = false;
  }

  TFFmpegVCL Component;
  std::mutex Lock;
  std::condition_variable Changed;
  bool AllDone = false;
  bool AllFinished = true;

 private:
  std::size_t Number(int32_t AIndex) const { return FFirst + static_cast<std::size_t>(AIndex < 0 ? 0 : AIndex); }
  // Error lines logged while a task is set up, kept for when it cannot be. (The libraries may log on
  // threads of their own, hence the lock.)
  std::vector<std::string> TakeSetupLines() {
    std::lock_guard<std::mutex> Guard(FSetupLock);
    return std::exchange(FSetupLines, {});
  }

  const std::vector<TJob>& FJobs;
  std::size_t FFirst;
  bool FVerbose;
  std::mutex FSetupLock;
  std::vector<std::string> FSetupLines;
  bool FSettingUp = true;
};

// Runs the tasks of Run's component ThreadCount at a time (<= 0: on this thread) until every one
// has ended or the run is interrupted. The exit status.
int RunTasks(TJobsComponent& Run, int ThreadCount, const TInterruptWatch& Interrupt) {
  TMainThreadQueue MainThread;
  Run.Component.MainThreadScheduler = [&](int32_t ADelay, std::function<void()> ATask) {
    std::lock_guard<std::mutex> Guard(Run.Lock);
    MainThread.Items.push_back({TClock::now() + std::chrono::milliseconds(ADelay), std::move(ATask)});
    Run.Changed.notify_all();
  };
  Run.Component.StartConverting(ThreadCount);
  // The signals are watched on a thread of their own: with --jobs 0 a whole conversion runs on this
  // thread, inside the loop below, and the one running must stop too (it still finishes its file).
  std::atomic<bool> StopSent{false}, RunOver{false};
  std::thread Watcher([&] {
    while (!RunOver) {
      if (Interrupt.Interrupted() && !StopSent.exchange(true)) Run.Component.StopConverting();
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });
  std::unique_lock<std::mutex> Guard(Run.Lock);
  while (!Run.AllDone) {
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
    Run.Changed.wait_until(Guard, Wake);
  }
  Guard.unlock();
  RunOver = true;
  Watcher.join();
  if (StopSent) return Interrupt.ExitStatus();
  return Run.AllFinished ? 0 : 1;
}

// What a task's process exits with when it has printed its result.
enum TJobStatus { jsDone = 0, jsFailed = 1, jsAborted = 2 };

// Task Number converted in this (forked) process; its exit status.
int RunJobHere(const std::vector<TJob>& Jobs, std::size_t Number, bool Verbose, const TInterruptWatch& Interrupt) {
  TJobsComponent Run(Jobs, Number, Verbose);
  if (!Run.Prepare()) return jsFailed;
  Run.Component.ThreadTag = static_cast<int32_t>(Number);
  if (!Run.Add(Number)) {
    PrintResult(Number, Jobs[Number].Output, "Fail: " + PlainLines(Run.Component.LastError));
    return jsFailed;
  }
  Run.SetUpDone();
  const int Status = RunTasks(Run, 1, Interrupt);
  return Status == 0 ? jsDone : Interrupt.Interrupted() ? jsAborted : jsFailed;
}

// The tasks in processes of their own, ThreadCount at a time: a task that crashes (a frame-hook
// module that dereferences a bad pointer) ends with its own process, and the others go on. The
// first interrupting signal reaches every running task, and no further task starts.
int RunJobsInProcesses(const std::vector<TJob>& Jobs, int ThreadCount, bool Verbose, const TInterruptWatch& Interrupt) {
  std::map<pid_t, std::size_t> Running;
  std::size_t Next = 0;
  bool AllFinished = true, Forwarded = false;
  while (!Running.empty() || (Next < Jobs.size() && !Interrupt.Interrupted())) {
    if (Interrupt.Interrupted() && !Forwarded) {
      // Those that got it from the terminal's process group take the second one as nothing new.
      for (const auto& [Pid, Number] : Running) kill(Pid, Interrupt.Signal());
      Forwarded = true;
    }
    while (!Interrupt.Interrupted() && Next < Jobs.size() && Running.size() < static_cast<std::size_t>(ThreadCount)) {
      std::fflush(stdout);
      std::fflush(stderr);
      const pid_t Pid = fork();
      if (Pid == 0) {
        const int Status = RunJobHere(Jobs, Next, Verbose, Interrupt);
        std::fflush(stdout);
        std::fflush(stderr);
        _exit(Status);
      }
      if (Pid < 0) {
        PrintResult(Next, Jobs[Next].Output, std::string("Fail: no process for it (") + std::strerror(errno) + ")");
        AllFinished = false;
      } else {
        Running[Pid] = Next;
      }
      ++Next;
    }
    int Status = 0;
    const pid_t Ended = waitpid(-1, &Status, WNOHANG);
    if (Ended <= 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      continue;
    }
    const auto Found = Running.find(Ended);
    if (Found == Running.end()) continue;
    const std::size_t Number = Found->second;
    Running.erase(Found);
    if (WIFEXITED(Status) && WEXITSTATUS(Status) == jsDone) continue;
    AllFinished = false;
    if (WIFEXITED(Status) && (WEXITSTATUS(Status) == jsFailed || WEXITSTATUS(Status) == jsAborted)) continue;
    // It ended without a word: crashed, or killed from outside. Its temporary output lost its writer.
    const std::string Why = WIFSIGNALED(Status) ? std::string(strsignal(WTERMSIG(Status)))
                                                : "exit status " + std::to_string(WEXITSTATUS(Status));
    RemoveAbandonedOutputs(std::filesystem::path(Jobs[Number].Output).parent_path().string());
    PrintResult(Number, Jobs[Number].Output, "Fail: the conversion ended abnormally (" + Why + ")");
  }
  for (std::size_t Number = Next; Number < Jobs.size(); ++Number) PrintResult(Number, Jobs[Number].Output, "Abort");
  if (Interrupt.Interrupted()) return Interrupt.ExitStatus();
  return AllFinished ? 0 : 1;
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
  const TInterruptWatch Interrupt;
  {
    // Every task is set up before any runs: a mistake in the last one converts nothing.
    TJobsComponent Run(Jobs, 0, Verbose);
    if (!Run.Prepare()) return 1;
    for (std::size_t I = 0; I < Jobs.size(); ++I)
      if (!Run.Add(I)) {
        Run.Component.ClearAllTasks();  // removes the outputs created so far, all still empty
        return 1;
      }
    Run.SetUpDone();
    if (ThreadCount <= 0) return RunTasks(Run, ThreadCount, Interrupt);
  }  // the checked tasks and their empty outputs go: each process sets its own task up again
  return RunJobsInProcesses(Jobs, ThreadCount, Verbose, Interrupt);
}
