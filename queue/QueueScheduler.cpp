#include "QueueScheduler.h"

void TPlainScheduler::Post(std::function<void()> Call) {
  {
    std::lock_guard<std::mutex> Guard(FLock);
    FCalls.push_back(std::move(Call));
  }
  FPosted.notify_one();
}

void TPlainScheduler::StartTimer(int IntervalMs, std::function<void()> OnTick) {
  FInterval = std::chrono::milliseconds(IntervalMs);
  FNextTick = std::chrono::steady_clock::now() + FInterval;
  FOnTick = std::move(OnTick);
}

void TPlainScheduler::StopTimer() { FOnTick = nullptr; }

void TPlainScheduler::RunPending() {
  for (;;) {
    std::function<void()> Call;
    {
      std::lock_guard<std::mutex> Guard(FLock);
      if (FCalls.empty()) return;
      Call = std::move(FCalls.front());
      FCalls.pop_front();
    }
    Call();
  }
}

void TPlainScheduler::RunUntil(const std::function<bool()>& Done) {
  RunUntilDeadline(Done, std::chrono::steady_clock::time_point::max());
}

bool TPlainScheduler::RunUntil(const std::function<bool()>& Done, std::chrono::milliseconds Limit) {
  return RunUntilDeadline(Done, std::chrono::steady_clock::now() + Limit);
}

// The loop wakes at least every timer interval, so the deadline is noticed that late at most.
bool TPlainScheduler::RunUntilDeadline(const std::function<bool()>& Done,
                                       std::chrono::steady_clock::time_point Deadline) {
  while (!Done()) {
    if (std::chrono::steady_clock::now() >= Deadline) return false;
    std::function<void()> Call;
    {
      std::unique_lock<std::mutex> Guard(FLock);
      const auto HasCall = [this] { return !FCalls.empty(); };
      if (FOnTick)
        FPosted.wait_until(Guard, FNextTick, HasCall);
      else
        // Without a timer only a posted call can change anything; the predicate is checked again
        // at least every timer interval so that a caller may poll outside state (Ctrl-C).
        FPosted.wait_for(Guard, FInterval, HasCall);
      if (!FCalls.empty()) {
        Call = std::move(FCalls.front());
        FCalls.pop_front();
      }
    }
    if (Call) {
      Call();
      continue;
    }
    if (FOnTick && std::chrono::steady_clock::now() >= FNextTick) {
      FNextTick = std::chrono::steady_clock::now() + FInterval;
      // A copy: the tick may stop or restart the timer.
      const std::function<void()> Tick = FOnTick;
      Tick();
    }
  }
  return true;
}
