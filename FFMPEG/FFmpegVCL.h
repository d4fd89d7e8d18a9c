#pragma once
// The conversion component: what the rest of the program sees of the engine. It holds a list of
// tasks (one engine each, with its input opened and its output set), runs them a given number at a
// time on worker threads, and turns the engines' callbacks into five events. It also relays the codec
// libraries' own log lines to the task running on the thread that logged them.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "AVProbe.h"
#include "FFmpeg.h"
#include "TaskOptions.h"
#include "WorkerThread.h"

enum TLogLevel { llQuiet, llError, llInfo, llDebug, llAll };

// The events carry no sender; AIndex is the task's position in the list, -1 for no task or for the
// end of all tasks.
using TLogEvent = std::function<void(int32_t AIndex, TLogLevel ALogLevel, const std::string& AMsg)>;
using TProgressEvent =
    std::function<void(int32_t AIndex, int32_t AFrameNumber, int32_t AFPS, int32_t ACurrentDuration, float AQuality,
                       float ABitRate, int64_t ACurrentSize, int32_t ATotalOutputDuration)>;
using TTerminateEvent =
    std::function<void(int32_t AIndex, bool AFinished, bool AException, const std::string& AMessage)>;
using TBeforeHookEvent = std::function<void(int32_t AIndex, int64_t APTS, THookAction& AHookAction)>;
using TCustomHookEvent = std::function<void(int32_t AIndex, THookBitmap* ABitmap, int32_t AFrameNumber, int64_t APTS,
                                            bool& AUpdate, bool& AStopHook)>;

// Runs ATask on the program's main thread once ADelay milliseconds have passed (the Qt program gives
// QTimer::singleShot). Only tasks converted on the main thread need it.
using TMainThreadScheduler = std::function<void(int32_t ADelay, std::function<void()> ATask)>;

// One conversion task: an engine with its place in the list and its copies of the two records.
class TFFmpeg : public TCustomFFmpeg {
 public:
  TFFmpeg();

  std::atomic<int32_t> TaskIndex{-1};  // position in the component's list; read by running threads
  std::atomic<uint32_t> ThreadId{0};   // the thread that runs the conversion, 0 until started
  TInputOptions InputOptions;
  TOutputOptions OutputOptions;

  // The component's bookkeeping of the one termination a started or stopped task owes: Owed once it
  // was started or stopped, Delivered once its termination has been read and the task is no longer
  // touched by the delivering thread.
  std::atomic<bool> Owed{false};
  std::atomic<bool> Delivered{false};
};

// The ordered, owning list of tasks; each task's TaskIndex is its position.
class TFFmpegList {
 public:
  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
  // The task at Index; std::out_of_range for an index outside the list.
  TFFmpeg* Items(int32_t Index) const;
  int32_t Add(std::unique_ptr<TFFmpeg> Task);
  // Removes the task at Index and renumbers the following ones; the task is handed back to be freed.
  std::unique_ptr<TFFmpeg> Extract(int32_t Index);
  void Delete(int32_t Index) { Extract(Index); }
  std::vector<std::unique_ptr<TFFmpeg>> ExtractAll();
  void Clear() { ExtractAll(); }
  // The first task whose ThreadId is Id, or null.
  TFFmpeg* FindByThreadId(uint32_t Id) const;

 private:
  std::vector<std::unique_ptr<TFFmpeg>> FItems;
};

// The start of a library log line whose end has not come yet, one per logging thread.
struct TLogItem {
  uint32_t ThreadId = 0;  // 0: free
  std::string PendingText;
  TLogItem* Next = nullptr;
};

class TLogList {
 public:
  TLogList() = default;
  TLogList(const TLogList&) = delete;
  TLogList& operator=(const TLogList&) = delete;
  ~TLogList() { Clear(); }

  TLogItem& FindOrAdd(uint32_t Id);
  void Clear();

 private:
  TLogItem FHead;
};

class TCustomFFmpegVCL {
 public:
  TCustomFFmpegVCL();
  // Shuts down (see ShutDown). Must not run inside one of the component's own events.
  virtual ~TCustomFFmpegVCL();
  TCustomFFmpegVCL(const TCustomFFmpegVCL&) = delete;
  TCustomFFmpegVCL& operator=(const TCustomFFmpegVCL&) = delete;

  // Loads the codec libraries (once per process) and installs the library log relay. False leaves
  // the loader's text in LastError.
  bool LoadLibraries(const std::string& Folder = "", bool Versioned = true);
  // Frees every task (stopping and waiting for running ones), clears LastError and ParallelCount.
  // Like RemoveTaskAt, not for the component's own events: a task that is still delivering its
  // termination would wait for the very lock the event holds.
  void ClearAllTasks();
  // A new task reading FileName; its index, or -1 with the reason in LastError. An Options record
  // whose FileName is empty gets FileName written into it.
  int32_t AddInputTask(const std::string& FileName, TInputOptions* Options = nullptr);
  // Gives task TaskIndex its output; false with the reason in LastError. An index outside the list
  // raises std::out_of_range before anything else happens.
  bool SetTaskOutput(int32_t TaskIndex, const std::string& FileName, TOutputOptions* Options = nullptr);
  // Frees the task at Index (stopping and waiting for it when it runs) and renumbers the rest.
  void RemoveTaskAt(int32_t Index);
  // Runs the tasks, up to ThreadCount at a time on worker threads; ThreadCount <= 0 runs them one at
  // a time on the main thread through MainThreadScheduler (on worker threads, one at a time, when no
  // scheduler is set).
  void StartConverting(int32_t ThreadCount);
  void StopConverting();
  void PauseConverting();
  void ResumeConverting();

  TLogLevel LogLevel() const { return FLogLevel; }
  void SetLogLevel(TLogLevel Value);
  int32_t ProgressInterval() const { return FProgressInterval; }
  void SetProgressInterval(int32_t Milliseconds);  // 100 at the least
  TConvertPriority ThreadPriority() const { return FThreadPriority; }
  void SetThreadPriority(TConvertPriority Value) { FThreadPriority = Value; }
  std::string Version() const { return "2.0b"; }

  std::string About;
  std::string LastError;
  int32_t NextIndex = -1;
  int32_t ParallelCount = 0;
  // The number in the names of the threads of the tasks added from now on (TCustomFFmpeg::ThreadTag).
  int32_t ThreadTag = -1;
  TBeforeHookEvent OnBeforeHook;
  TCustomHookEvent OnCustomHook;
  TLogEvent OnLog;
  TProgressEvent OnProgress;
  TTerminateEvent OnTerminate;
  TMainThreadScheduler MainThreadScheduler;
  TAVProbe Probe;
  TFFmpegList Tasks;
  int32_t FinishedCount = 0;
  int32_t PendingCount = 0;

  // The library log relay hands each line of a library message here, for the task running on the
  // thread that logged it.
  void RelayLibraryLine(uint32_t LoggingThreadId, int32_t Level, const std::string& Line);

 protected:
  // Stops every running task and waits until each has delivered its termination, so that no worker
  // outlives the tasks, the lock or the component; later calls do nothing. The events reach the
  // component through its virtual dispatchers, so a class that derives from this one calls it first
  // in its own destructor, while the dispatchers it overrides still exist.
  void ShutDown();

  virtual void DoBeforeHook(TFFmpeg* Task, int64_t PTS, THookAction& Action);
  virtual void DoCustomHook(TFFmpeg* Task, THookBitmap* Bitmap, int32_t FrameNumber, int64_t PTS, bool& Update,
                            bool& Stop);
  virtual void DoLog(TFFmpeg* Task, int32_t Level, const std::string& Text);
  virtual void DoProgress(TFFmpeg* Task, int32_t FrameNumber, int32_t FPS, int32_t CurrentDuration, float Quality,
                          float BitRate, int64_t CurrentSize, int32_t TotalOutputDuration);
  virtual void DoTerminate(TFFmpeg* Task);
  // Called on the delivering thread, without the component lock, when Task's termination is about
  // to be raised. Nothing happens here; a derived class may hold a delivery back at this point (the
  // tests do, to show that a removal still waits for the event).
  virtual void TerminationDue(TFFmpeg* Task);

 private:
  // Terminations on their way: a delivering thread keeps this alive while it finishes, so that the
  // component can wait for it without the thread touching the component afterwards.
  struct TDeliveries {
    std::mutex Lock;
    std::condition_variable Changed;
    int32_t InProgress = 0;
  };

  void StartNextTask();
  void RunTask(int32_t Index);
  void RunTaskOnMainThread(int32_t Index);
  // Prepares task Index for its start; null when there is no such task or it ran or was stopped.
  TFFmpeg* PrepareStart(int32_t Index);
  void ConnectTask(TFFmpeg* Task);
  std::vector<TFFmpeg*> AllTasks();
  // Asks the running tasks to stop, then waits until every termination owed has been delivered.
  void StopAndWait(const std::vector<TFFmpeg*>& Stopping);

  std::recursive_mutex FLock;  // the component lock
  std::shared_ptr<TDeliveries> FDeliveries = std::make_shared<TDeliveries>();
  std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);  // scheduled starts check it
  TLogLevel FLogLevel = llInfo;
  int32_t FProgressInterval = 500;
  TConvertPriority FThreadPriority = tpNormal;

  friend struct TComponentRegistry;
  int32_t FRelayUsers = 0;  // relay calls using this component; guarded by the registry's lock
  bool FShutDown = false;
};

class TFFmpegVCL final : public TCustomFFmpegVCL {
 public:
  ~TFFmpegVCL() override { ShutDown(); }
};
