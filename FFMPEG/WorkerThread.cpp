/*
 * Wraps the Linux thread calls a conversion uses, a pause gate built on one mutex and two
 * condition variables, and a worker that deletes itself. The worker's constructor and Run meet
 * through the shared start state. The constructor waits for Started, so the thread id is recorded
 * before it returns. Run then waits for Resumed before it calls the body and deletes the object.
 */
#include "WorkerThread.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <thread>

uint32_t CurrentThreadId() { return static_cast<uint32_t>(gettid()); }

void SetCurrentThreadName(const std::string& Name) {
  // The kernel keeps 15 bytes and the end mark.
  pthread_setname_np(pthread_self(), Name.substr(0, 15).c_str());
}

void SetCurrentThreadPriority(TConvertPriority Priority) {
  switch (Priority) {
    case tpIdle: {
      sched_param Param{};
      // SCHED_IDLE takes a static priority of 0, hence the zeroed parameter; a failing call is
      // ignored.
      pthread_setschedparam(pthread_self(), SCHED_IDLE, &Param);
      break;
    }
    case tpLowest:
      // Given a thread id, Linux's PRIO_PROCESS changes that one thread's nice value, not the
      // whole process's.
      setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 10);
      break;
    case tpLower:
      setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 5);
      break;
    case tpNormal:
      break;
  }
}

void TPauseGate::Close() {
  std::lock_guard<std::mutex> Guard(FLock);
  FClosed = true;
}

void TPauseGate::Open() {
  {
    std::lock_guard<std::mutex> Guard(FLock);
    FClosed = false;
  }
  FOpened.notify_all();
}

bool TPauseGate::IsClosed() const {
  std::lock_guard<std::mutex> Guard(FLock);
  return FClosed;
}

void TPauseGate::Pass() {
  std::unique_lock<std::mutex> Guard(FLock);
  if (!FClosed) return;
  ++FHeld;
  // Wakes WaitUntilHeld, whose wait ends once FHeld is above 0.
  FHeldChanged.notify_all();
  FOpened.wait(Guard, [this] { return !FClosed; });
  --FHeld;
}

bool TPauseGate::WaitUntilHeld(std::chrono::milliseconds Timeout) {
  std::unique_lock<std::mutex> Guard(FLock);
  return FHeldChanged.wait_for(Guard, Timeout, [this] { return FHeld > 0; });
}

TWorkerThread::TWorkerThread(std::function<void()> Body, TConvertPriority Priority) : FBody(std::move(Body)) {
  // Detached, since nothing joins it: the thread ends by deleting the object at the end of Run.
  std::thread(&TWorkerThread::Run, this, Priority).detach();
  std::unique_lock<std::mutex> Guard(FStart->Lock);
  FStart->Changed.wait(Guard, [this] { return FStart->Started; });
}

void TWorkerThread::Resume() {
  // Kept alive here: the object itself may be gone as soon as Resumed is set.
  const std::shared_ptr<TStartState> Start = FStart;
  {
    std::lock_guard<std::mutex> Guard(Start->Lock);
    Start->Resumed = true;
  }
  Start->Changed.notify_all();
}

void TWorkerThread::Run(TConvertPriority Priority) {
  SetCurrentThreadPriority(Priority);
  {
    std::unique_lock<std::mutex> Guard(FStart->Lock);
    FThreadId = CurrentThreadId();
    FStart->Started = true;
    FStart->Changed.notify_all();
    // Reading FStart through this is fine here, as the object is deleted only after FBody returns.
    FStart->Changed.wait(Guard, [this] { return FStart->Resumed; });
  }
  FBody();
  delete this;
}
