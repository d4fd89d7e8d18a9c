/*
 * Checks that a TWorkerThread starts suspended, runs its body on a thread of its own under the
 * scheduling policy it was given only after Resume, and that a TPauseGate parks a looping thread
 * while closed and lets it go on Open.
 */
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "WorkerThread.h"

namespace {

using namespace std::chrono_literals;

TEST(WorkerThread, RunsOnlyAfterResumeOnItsOwnThreadAtItsPriority) {
  std::atomic<bool> Ran{false};
  // The body hands the thread id and policy it sees from inside back through this promise; the
  // future is taken before Resume so the value cannot be missed.
  std::promise<std::pair<uint32_t, int>> Seen;
  auto* Worker = new TWorkerThread(
      [&] {
        Ran = true;
        int Policy = 0;
        sched_param Param{};
        pthread_getschedparam(pthread_self(), &Policy, &Param);
        Seen.set_value({CurrentThreadId(), Policy});
      },
      tpIdle);
  const uint32_t Id = Worker->ThreadId();
  EXPECT_NE(Id, 0u);
  EXPECT_NE(Id, CurrentThreadId());
  // The pause gives a wrongly started thread time to set Ran; it shows only that the body has not
  // run yet.
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(Ran);  // created suspended

  auto Result = Seen.get_future();
  Worker->Resume();  // it frees itself when done
  // The bound turns a body that never starts into a failure instead of a hang.
  ASSERT_EQ(Result.wait_for(10s), std::future_status::ready);
  const auto [RunId, Policy] = Result.get();
  EXPECT_EQ(RunId, Id);
  EXPECT_EQ(Policy, SCHED_IDLE);
}

TEST(PauseGate, HoldsALoopWhileClosed) {
  TPauseGate Gate;
  std::atomic<int> Turns{0};
  std::atomic<bool> Stop{false};
  std::thread Loop([&] {
    while (!Stop) {
      Gate.Pass();
      ++Turns;
      std::this_thread::yield();
    }
  });
  while (Turns < 3) std::this_thread::yield();
  // A zero wait returns at once, and is false while the loop is not parked.
  EXPECT_FALSE(Gate.WaitUntilHeld(0ms));  // open: nothing waits
  Gate.Close();
  EXPECT_TRUE(Gate.IsClosed());
  // The loop comes to the gate and stays there: only Open lets it on.
  ASSERT_TRUE(Gate.WaitUntilHeld(60s));
  // Turns is read only once the loop is parked, so the next check proves it stays put.
  const int Held = Turns;
  EXPECT_TRUE(Gate.WaitUntilHeld(0ms));
  EXPECT_EQ(Turns, Held);
  Gate.Open();
  while (Turns < Held + 3) std::this_thread::yield();
  EXPECT_FALSE(Gate.WaitUntilHeld(0ms));
  Stop = true;
  Loop.join();
}

}  // namespace
