#include "FFmpegVCL.h"

#include <algorithm>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "AVLibraries.h"
#include "FFmpegTask.h"

extern "C" {
#include <libavutil/log.h>
}

TFFmpeg::TFFmpeg() {
  InitInputOptions(InputOptions);
  InitOutputOptions(OutputOptions);
}

// ---------------------------------------------------------------------------------------------
// Task list

TFFmpeg* TFFmpegList::Items(int32_t Index) const {
  if (Index < 0 || Index >= Count())
    throw std::out_of_range("List index out of bounds (" + std::to_string(Index) + ")");
  return FItems[static_cast<std::size_t>(Index)].get();
}

int32_t TFFmpegList::Add(std::unique_ptr<TFFmpeg> Task) {
  const int32_t Index = Count();
  Task->TaskIndex = Index;
  FItems.push_back(std::move(Task));
  return Index;
}

std::unique_ptr<TFFmpeg> TFFmpegList::Extract(int32_t Index) {
  Items(Index);  // the index check
  std::unique_ptr<TFFmpeg> Task = std::move(FItems[static_cast<std::size_t>(Index)]);
  FItems.erase(FItems.begin() + Index);
  for (int32_t I = Index; I < Count(); ++I) FItems[static_cast<std::size_t>(I)]->TaskIndex = I;
  return Task;
}

std::vector<std::unique_ptr<TFFmpeg>> TFFmpegList::ExtractAll() {
  std::vector<std::unique_ptr<TFFmpeg>> All;
  All.swap(FItems);
  return All;
}

TFFmpeg* TFFmpegList::FindByThreadId(uint32_t Id) const {
  for (const auto& Task : FItems)
    if (Task->ThreadId == Id || Task->ReaderThreadId == Id) return Task.get();
  return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Pending library log lines per thread

TLogItem& TLogList::FindOrAdd(uint32_t Id) {
  if (FHead.ThreadId == 0 || FHead.ThreadId == Id) {
    FHead.ThreadId = Id;
    return FHead;
  }
  for (TLogItem* Item = FHead.Next; Item; Item = Item->Next)
    if (Item->ThreadId == Id) return *Item;
  TLogItem* Item = new TLogItem;
  Item->ThreadId = Id;
  Item->Next = FHead.Next;
  FHead.Next = Item;
  return *Item;
}

void TLogList::Clear() {
  FHead.ThreadId = 0;
  FHead.PendingText.clear();
  while (TLogItem* Item = FHead.Next) {
    FHead.Next = Item->Next;
    delete Item;
  }
}

// ---------------------------------------------------------------------------------------------
// The process-wide registry of components and the library log relay

struct TComponentRegistry {
  std::mutex Lock;
  std::condition_variable RelayDone;
  std::vector<TCustomFFmpegVCL*> Components;
  TLogList LogList;

  static TComponentRegistry& Instance() {
    // Never freed: the libraries may still log while the program's statics are destroyed.
    static TComponentRegistry* Registry = new TComponentRegistry;
    return *Registry;
  }

  void Add(TCustomFFmpegVCL* Component) {
    std::lock_guard<std::mutex> Guard(Lock);
    Components.push_back(Component);
  }

  // After this returns no relay call uses the component any more.
  void Remove(TCustomFFmpegVCL* Component) {
    std::unique_lock<std::mutex> Guard(Lock);
    Components.erase(std::remove(Components.begin(), Components.end(), Component), Components.end());
    RelayDone.wait(Guard, [Component] { return Component->FRelayUsers == 0; });
  }

  void ClearLogList() {
    std::lock_guard<std::mutex> Guard(Lock);
    LogList.Clear();
  }

  // The line buffer holds a message with its prefix or the pending start of its line.
  static constexpr std::size_t LineBufferSize = 2048;

  static void Relay(void* Context, int Level, const char* Format, va_list Arguments) {
    va_list Copy;
    va_copy(Copy, Arguments);
    TellThreadLogListener(Context, Level, Format, Copy);
    va_end(Copy);
    if (Level > AVLibraryLogThreshold()) return;
    TComponentRegistry& Registry = Instance();
    const uint32_t ThreadId = CurrentThreadId();
    std::vector<std::string> Lines;
    std::vector<TCustomFFmpegVCL*> Targets;
    {
      std::lock_guard<std::mutex> Guard(Registry.Lock);
      TLogItem& Item = Registry.LogList.FindOrAdd(ThreadId);
      char Buffer[LineBufferSize] = {};
      const AVClass* Class = Context ? *static_cast<const AVClass* const*>(Context) : nullptr;
      if (Class && Item.PendingText.empty()) {
        const char* Name = Class->item_name ? Class->item_name(Context) : Class->class_name;
        std::snprintf(Buffer, sizeof Buffer, "[%s @ %08" PRIXPTR "]", Name ? Name : "",
                      reinterpret_cast<uintptr_t>(Class));
      } else {
        Item.PendingText.copy(Buffer, sizeof Buffer - 1);
      }
      const std::size_t Used = std::strlen(Buffer);
      std::vsnprintf(Buffer + Used, sizeof Buffer - Used, Format, Arguments);

      const std::string Text(Buffer);
      std::size_t Start = 0;
      for (std::size_t End; (End = Text.find('\n', Start)) != std::string::npos; Start = End + 1)
        Lines.push_back(Text.substr(Start, End - Start));
      Item.PendingText = Text.substr(Start);
      // A full buffer without a line break would be held for ever and crowd out every later message
      // of this thread: it goes out as a line of its own.
      if (Item.PendingText.size() >= LineBufferSize - 1) {
        Lines.push_back(Item.PendingText);
        Item.PendingText.clear();
      }
      if (Lines.empty()) return;
      Targets = Registry.Components;
      for (TCustomFFmpegVCL* Component : Targets) ++Component->FRelayUsers;
    }
    // The components are called without the registry's lock, so that a component lock held while
    // something logs can never wait for a relay that waits for it.
    const int32_t ProgramLevel = AVLogLevelToProgram(Level);
    for (const std::string& Line : Lines)
      for (TCustomFFmpegVCL* Component : Targets) Component->RelayLibraryLine(ThreadId, ProgramLevel, Line);
    {
      std::lock_guard<std::mutex> Guard(Registry.Lock);
      for (TCustomFFmpegVCL* Component : Targets) --Component->FRelayUsers;
    }
    Registry.RelayDone.notify_all();
  }
};

// ---------------------------------------------------------------------------------------------
// The component

TCustomFFmpegVCL::TCustomFFmpegVCL() { TComponentRegistry::Instance().Add(this); }

TCustomFFmpegVCL::~TCustomFFmpegVCL() { ShutDown(); }

void TCustomFFmpegVCL::ShutDown() {
  if (FShutDown) return;
  FShutDown = true;
  TComponentRegistry::Instance().Remove(this);
  *FAlive = false;
  StopAndWait(AllTasks());
  // Every termination owed has been delivered and no delivering thread is still inside: the
  // tasks, the lock and the rest can go.
  std::unique_lock<std::mutex> Guard(FDeliveries->Lock);
  FDeliveries->Changed.wait(Guard, [this] { return FDeliveries->InProgress == 0; });
}

bool TCustomFFmpegVCL::LoadLibraries(const std::string& Folder, bool Versioned) {
  if (!LoadAVLibraries(Folder, Versioned)) {
    LastError = AVLibrariesError();
    return false;
  }
  av_log_set_callback(TComponentRegistry::Relay);
  SetLogLevel(FLogLevel);
  return true;
}

void TCustomFFmpegVCL::SetLogLevel(TLogLevel Value) {
  FLogLevel = Value;
  if (!AVLibrariesLoaded()) return;
  av_log_set_level(ProgramLogLevelToAV(static_cast<int>(Value) - 1));
  RefreshAVLibraryLogThreshold();
}

void TCustomFFmpegVCL::SetProgressInterval(int32_t Milliseconds) { FProgressInterval = std::max(Milliseconds, 100); }

std::vector<TFFmpeg*> TCustomFFmpegVCL::AllTasks() {
  std::lock_guard<std::recursive_mutex> Guard(FLock);
  std::vector<TFFmpeg*> All;
  for (int32_t I = 0; I < Tasks.Count(); ++I) All.push_back(Tasks.Items(I));
  return All;
}

void TCustomFFmpegVCL::StopAndWait(const std::vector<TFFmpeg*>& Stopping) {
  {
    std::lock_guard<std::recursive_mutex> Guard(FLock);
    // Nothing more starts: the tasks are going away.
    PendingCount = 0;
    for (TFFmpeg* Task : Stopping)
      if (Task->Running) {
        Task->RequestStop();
        Task->ResumeEngine();
      }
  }
  std::unique_lock<std::mutex> Guard(FDeliveries->Lock);
  FDeliveries->Changed.wait(Guard, [&Stopping] {
    return std::all_of(Stopping.begin(), Stopping.end(), [](TFFmpeg* Task) { return !Task->Owed || Task->Delivered; });
  });
}

void TCustomFFmpegVCL::ClearAllTasks() {
  StopAndWait(AllTasks());
  std::vector<std::unique_ptr<TFFmpeg>> Freed;
  {
    std::lock_guard<std::recursive_mutex> Guard(FLock);
    Freed = Tasks.ExtractAll();
    LastError.clear();
    ParallelCount = 0;
  }
  // Freed here, outside the lock: an engine joins its own reporting thread when it goes.
}

void TCustomFFmpegVCL::RemoveTaskAt(int32_t Index) {
  TFFmpeg* Task = nullptr;
  {
    std::lock_guard<std::recursive_mutex> Guard(FLock);
    Task = Tasks.Items(Index);
  }
  if (Task->Owed && !Task->Delivered) {
    Task->RequestStop();
    Task->ResumeEngine();
    std::unique_lock<std::mutex> Guard(FDeliveries->Lock);
    FDeliveries->Changed.wait(Guard, [Task] { return Task->Delivered.load(); });
  }
  std::unique_ptr<TFFmpeg> Freed;
  std::lock_guard<std::recursive_mutex> Guard(FLock);
  Freed = Tasks.Extract(Task->TaskIndex);
}

void TCustomFFmpegVCL::ConnectTask(TFFmpeg* Task) {
  Task->ThreadTag = ThreadTag;
  Task->LogHandler = [this](TCustomFFmpeg* Sender, int32_t Level, const std::string& Text) {
    DoLog(static_cast<TFFmpeg*>(Sender), Level, Text);
  };
  Task->ProgressHandler = [this](TCustomFFmpeg* Sender, int32_t FrameNumber, int32_t FPS, int32_t CurrentDuration,
                                 float Quality, float BitRate, int64_t CurrentSize, int32_t TotalOutputDuration) {
    DoProgress(static_cast<TFFmpeg*>(Sender), FrameNumber, FPS, CurrentDuration, Quality, BitRate, CurrentSize,
               TotalOutputDuration);
  };
  Task->TerminateHandler = [this](TCustomFFmpeg* Sender) { DoTerminate(static_cast<TFFmpeg*>(Sender)); };
}

int32_t TCustomFFmpegVCL::AddInputTask(const std::string& FileName, TInputOptions* Options) {
  auto Task = std::make_unique<TFFmpeg>();
  try {
    // Without the libraries an engine cannot even be reset; say which one is missing.
    Probe.CheckLibrariesLoaded();
    Task->ResetEngine();
    Task->SetVerbosity(static_cast<int32_t>(FLogLevel) - 1);
    if (Options) {
      if (Options->FileName.empty()) Options->FileName = FileName;
      Task->InputOptions = *Options;
      ApplyInputOptions(*Task, Task->InputOptions);
    } else {
      InitInputOptions(Task->InputOptions);
    }
    if (!Task->OpenInputFile(FileName)) {
      LastError = Task->LastErrorText;
      return -1;
    }
  } catch (const std::exception& Error) {
    LastError = Error.what();
    return -1;
  }
  ConnectTask(Task.get());
  std::lock_guard<std::recursive_mutex> Guard(FLock);
  return Tasks.Add(std::move(Task));
}

bool TCustomFFmpegVCL::SetTaskOutput(int32_t TaskIndex, const std::string& FileName, TOutputOptions* Options) {
  TFFmpeg* Task = nullptr;
  {
    std::lock_guard<std::recursive_mutex> Guard(FLock);
    Task = Tasks.Items(TaskIndex);
  }
  try {
    if (Options) {
      if (Options->FileName.empty()) Options->FileName = FileName;
      Task->OutputOptions = *Options;
      ApplyOutputOptions(*Task, Task->OutputOptions);
      // One hook at most: the custom hook wins over the before hook; ranges were stored otherwise.
      if (Task->OutputOptions.UseCustomHook)
        Task->CustomHookHandler = [this](TCustomFFmpeg* Sender, THookBitmap* Bitmap, int32_t FrameNumber,
                                         int64_t Timestamp, bool& Update, bool& Stop) {
          DoCustomHook(static_cast<TFFmpeg*>(Sender), Bitmap, FrameNumber, Timestamp, Update, Stop);
        };
      else if (Task->OutputOptions.UseBeforeHook)
        Task->BeforeHookHandler = [this](TCustomFFmpeg* Sender, THookAction& Action, int64_t Timestamp) {
          DoBeforeHook(static_cast<TFFmpeg*>(Sender), Timestamp, Action);
        };
    } else {
      InitOutputOptions(Task->OutputOptions);
    }
    if (!Task->OpenOutputFile(FileName)) {
      LastError = Task->LastErrorText;
      return false;
    }
  } catch (const std::exception& Error) {
    LastError = Error.what();
    return false;
  }
  return true;
}

void TCustomFFmpegVCL::StartConverting(int32_t ThreadCount) {
  std::lock_guard<std::recursive_mutex> Guard(FLock);
  TComponentRegistry::Instance().ClearLogList();
  NextIndex = 0;
  FinishedCount = 0;
  ParallelCount = ThreadCount;
  PendingCount = Tasks.Count();
  StartNextTask();
  for (int32_t Started = 1; Started < ThreadCount && PendingCount > 0; ++Started) StartNextTask();
}

void TCustomFFmpegVCL::StartNextTask() {
  if (PendingCount <= 0) return;
  --PendingCount;
  // The index moves on before the task starts: a start that fails at once reports, and starts the
  // next task, before returning here.
  const int32_t Index = NextIndex++;
  if (ParallelCount > 0 || !MainThreadScheduler) {
    RunTask(Index);
    return;
  }
  const std::weak_ptr<bool> Alive = FAlive;
  MainThreadScheduler(100, [this, Alive, Index] {
    const std::shared_ptr<bool> Component = Alive.lock();
    if (Component && *Component) RunTaskOnMainThread(Index);
  });
}

TFFmpeg* TCustomFFmpegVCL::PrepareStart(int32_t Index) {
  if (Index < 0 || Index >= Tasks.Count()) return nullptr;
  TFFmpeg* Task = Tasks.Items(Index);
  // A task runs at most once; one that ran or was stopped reports nothing more.
  if (Task->Owed) return nullptr;
  Task->ReportInterval = int64_t{FProgressInterval} * 1000;
  Task->SetVerbosity(static_cast<int32_t>(FLogLevel) - 1);
  Task->Owed = true;
  return Task;
}

void TCustomFFmpegVCL::RunTask(int32_t Index) {
  TFFmpeg* Task = PrepareStart(Index);
  if (!Task) return;
  if (TFFmpegThread* Thread = Task->StartEngine(true, FThreadPriority)) {
    // The id is known before the thread runs, so that its first log line finds the task.
    Task->ThreadId = Thread->ThreadId();
    Thread->Resume();
  } else {
    Task->ThreadId = 0;
  }
}

void TCustomFFmpegVCL::RunTaskOnMainThread(int32_t Index) {
  TFFmpeg* Task = nullptr;
  {
    std::lock_guard<std::recursive_mutex> Guard(FLock);
    Task = PrepareStart(Index);
    if (!Task) return;
    Task->ThreadId = CurrentThreadId();
  }
  // The whole conversion runs here, without the component lock, so that other threads' log lines
  // are not held up by it.
  Task->StartEngine(false, FThreadPriority);
}

void TCustomFFmpegVCL::StopConverting() {
  std::lock_guard<std::recursive_mutex> Guard(FLock);
  PendingCount = 0;
  for (int32_t I = 0; I < Tasks.Count(); ++I) {
    TFFmpeg* Task = Tasks.Items(I);
    // A task that never ran owes its termination from now on: the engine reports it from a thread
    // of its own.
    Task->Owed = true;
    Task->StopEngine();
    Task->ResumeEngine();
  }
}

void TCustomFFmpegVCL::PauseConverting() {
  std::lock_guard<std::recursive_mutex> Guard(FLock);
  for (int32_t I = 0; I < Tasks.Count(); ++I) Tasks.Items(I)->PauseEngine();
}

void TCustomFFmpegVCL::ResumeConverting() {
  std::lock_guard<std::recursive_mutex> Guard(FLock);
  for (int32_t I = 0; I < Tasks.Count(); ++I) Tasks.Items(I)->ResumeEngine();
}

void TCustomFFmpegVCL::RelayLibraryLine(uint32_t LoggingThreadId, int32_t Level, const std::string& Line) {
  if (!OnLog) return;
  std::lock_guard<std::recursive_mutex> Guard(FLock);
  DoLog(Tasks.FindByThreadId(LoggingThreadId), Level, Line);
}

void TCustomFFmpegVCL::DoBeforeHook(TFFmpeg* Task, int64_t PTS, THookAction& Action) {
  if (OnBeforeHook) OnBeforeHook(Task->TaskIndex, PTS, Action);
}

void TCustomFFmpegVCL::DoCustomHook(TFFmpeg* Task, THookBitmap* Bitmap, int32_t FrameNumber, int64_t PTS, bool& Update,
                                    bool& Stop) {
  if (OnCustomHook) OnCustomHook(Task->TaskIndex, Bitmap, FrameNumber, PTS, Update, Stop);
}

void TCustomFFmpegVCL::DoLog(TFFmpeg* Task, int32_t Level, const std::string& Text) {
  if (!OnLog) return;
  std::lock_guard<std::recursive_mutex> Guard(FLock);
  const TLogLevel Mapped = Level < 0 ? llQuiet : Level >= 3 ? llAll : static_cast<TLogLevel>(Level + 1);
  OnLog(Task ? Task->TaskIndex.load() : -1, Mapped, Text);
}

void TCustomFFmpegVCL::DoProgress(TFFmpeg* Task, int32_t FrameNumber, int32_t FPS, int32_t CurrentDuration,
                                  float Quality, float BitRate, int64_t CurrentSize, int32_t TotalOutputDuration) {
  if (!OnProgress) return;
  std::lock_guard<std::recursive_mutex> Guard(FLock);
  OnProgress(Task->TaskIndex, FrameNumber, FPS, CurrentDuration, Quality, BitRate, CurrentSize, TotalOutputDuration);
}

void TCustomFFmpegVCL::TerminationDue(TFFmpeg* /*Task*/) {}

void TCustomFFmpegVCL::DoTerminate(TFFmpeg* Task) {
  const std::shared_ptr<TDeliveries> Deliveries = FDeliveries;
  {
    std::lock_guard<std::mutex> Guard(Deliveries->Lock);
    ++Deliveries->InProgress;
  }
  TerminationDue(Task);
  {
    std::lock_guard<std::recursive_mutex> Guard(FLock);
    if (!Task) {
      if (OnTerminate) OnTerminate(-1, true, false, "");
      TComponentRegistry::Instance().ClearLogList();
    } else {
      // Read under the lock, so that the index is the one the task has when the event is raised.
      const int32_t Index = Task->TaskIndex.load();
      const bool Finished = Task->Finished.load();
      const bool Exception = Task->ErrorOccurred;
      const std::string Message = Task->ErrorMessage;
      if (OnTerminate) OnTerminate(Index, Finished, Exception, Message);
      ++FinishedCount;
      if (PendingCount > 0) {
        StartNextTask();
      } else if (FinishedCount >= Tasks.Count()) {
        if (OnTerminate) OnTerminate(-1, true, false, "");
        TComponentRegistry::Instance().ClearLogList();
      }
      // Delivered only now that the termination has been raised and counted: a removal waiting for
      // it then finds nothing more to come. From here on the component may free the task at any
      // moment, so it is not touched again.
      std::lock_guard<std::mutex> DeliveryGuard(Deliveries->Lock);
      Task->Delivered = true;
    }
  }
  Deliveries->Changed.notify_all();
  // The last touch: after this the component may be gone; Deliveries stays alive with this thread.
  {
    std::lock_guard<std::mutex> Guard(Deliveries->Lock);
    --Deliveries->InProgress;
  }
  Deliveries->Changed.notify_all();
}
