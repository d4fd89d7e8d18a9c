#pragma once
// The threads of a conversion: a worker that is created suspended and frees itself when its work is
// done, the gate that pauses a running conversion, and the thread ids the log relay compares.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

enum TConvertPriority { tpIdle, tpLowest, tpLower, tpNormal };

// The calling thread's kernel id: never 0, unique among the threads alive in the process.
uint32_t CurrentThreadId();

// Names the calling thread as `top -H`, ps and debuggers show it (the first 15 bytes of Name).
void SetCurrentThreadName(const std::string& Name);

// Lowers the calling thread's priority, best effort: tpIdle runs only when the machine is otherwise
// idle (SCHED_IDLE), tpLowest and tpLower get a higher nice value, tpNormal is left as it is.
void SetCurrentThreadPriority(TConvertPriority Priority);

// Closed while a conversion is paused: the conversion's loops pass it at every turn and wait there.
class TPauseGate {
 public:
  void Close();
  void Open();
  bool IsClosed() const;
  // Returns at once while open; waits for Open otherwise.
  void Pass();
  // Waits until a loop is held in Pass (a pause that has taken hold, not just been asked for);
  // false when none is within Timeout.
  bool WaitUntilHeld(std::chrono::milliseconds Timeout);

 private:
  mutable std::mutex FLock;
  std::condition_variable FOpened, FHeldChanged;
  bool FClosed = false;
  int FHeld = 0;  // loops waiting in Pass
};

// A thread created suspended: it exists, with its id and priority, as soon as the constructor
// returns, but runs Body only after Resume. When Body returns the object frees itself, so after
// Resume the creator must not touch it again.
class TWorkerThread {
 public:
  TWorkerThread(std::function<void()> Body, TConvertPriority Priority);
  TWorkerThread(const TWorkerThread&) = delete;
  TWorkerThread& operator=(const TWorkerThread&) = delete;

  uint32_t ThreadId() const { return FThreadId; }
  void Resume();

 private:
  ~TWorkerThread() = default;
  void Run(TConvertPriority Priority);

  // The start handshake lives apart from the object: once resumed, the thread may run its body and
  // free the object while Resume is still waking it.
  struct TStartState {
    std::mutex Lock;
    std::condition_variable Changed;
    bool Started = false;  // the thread has recorded its id
    bool Resumed = false;
  };

  std::function<void()> FBody;
  uint32_t FThreadId = 0;
  std::shared_ptr<TStartState> FStart = std::make_shared<TStartState>();
};
