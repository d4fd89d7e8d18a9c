#pragma once
// What the conversion queue needs of the program's main loop: running a call on the UI thread later
// (from any thread, without waiting for it) and a repeating timer. The window gives one on Qt's event
// loop; the command line and the tests give TPlainScheduler.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

class TQueueScheduler {
 public:
  virtual ~TQueueScheduler() = default;
  // Queues Call to run on the UI thread after the calls queued before it. Safe from any thread;
  // never blocks on the UI thread.
  virtual void Post(std::function<void()> Call) = 0;
  // Calls OnTick on the UI thread every IntervalMs milliseconds until StopTimer; a second start
  // replaces the first.
  virtual void StartTimer(int IntervalMs, std::function<void()> OnTick) = 0;
  virtual void StopTimer() = 0;
};

// A main loop without a window: posted calls and timer ticks run inside RunUntil, on the thread that
// calls it.
class TPlainScheduler : public TQueueScheduler {
 public:
  void Post(std::function<void()> Call) override;
  void StartTimer(int IntervalMs, std::function<void()> OnTick) override;
  void StopTimer() override;

  // Runs posted calls and ticks until Done returns true (checked after each call and tick).
  void RunUntil(const std::function<bool()>& Done);
  // The same for at most Limit: false when Done was still false then.
  bool RunUntil(const std::function<bool()>& Done, std::chrono::milliseconds Limit);
  // Runs the calls posted so far, no ticks.
  void RunPending();
  bool TimerActive() const { return static_cast<bool>(FOnTick); }

 private:
  bool RunUntilDeadline(const std::function<bool()>& Done, std::chrono::steady_clock::time_point Deadline);

  std::mutex FLock;
  std::condition_variable FPosted;
  std::deque<std::function<void()>> FCalls;
  // Timer state: touched on the loop's thread only.
  std::function<void()> FOnTick;
  std::chrono::milliseconds FInterval{50};
  std::chrono::steady_clock::time_point FNextTick;
};
