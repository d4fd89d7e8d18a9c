// The hand-over between a run's reading and writing sides: items arrive whole and in order through a
// queue far smaller than the run, whichever side is faster, and either side's end reaches the other.

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "WorkQueue.h"

namespace {

// Sends Count items through a two-place queue, the reading side pausing every ReaderPause items and
// the writing side every WriterPause: each side waits on the other in turn, and none of its wakes
// may be lost (a lost one hangs the test).
void SendThrough(int Count, int ReaderPause, int WriterPause) {
  TWorkQueue Queue(2);
  std::thread Reader([&] {
    for (int I = 0; I < Count; ++I) {
      TWorkItem* Item = Queue.Reserve();
      ASSERT_NE(Item, nullptr);
      Item->IstIndex = I;
      Item->SampleBytes = I;
      Queue.Push();
      if (ReaderPause && I % ReaderPause == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    Queue.Finish();
  });
  int Taken = 0;
  while (TWorkItem* Item = Queue.Front()) {
    EXPECT_EQ(Item->IstIndex, Taken);
    EXPECT_EQ(Item->SampleBytes, Taken);
    Queue.Pop();
    if (WriterPause && Taken % WriterPause == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
    ++Taken;
  }
  Reader.join();
  EXPECT_EQ(Taken, Count);
  EXPECT_EQ(Queue.Failure(), nullptr);
}

TEST(WorkQueue, ItemsArriveInOrderWhicheverSideIsFaster) {
  SendThrough(20000, 0, 0);  // both at full speed
  SendThrough(2000, 7, 0);   // the writing side waits on an empty queue
  SendThrough(2000, 0, 7);   // the reading side waits on a full one
  SendThrough(2000, 3, 5);
}

TEST(WorkQueue, EitherSidesEndReachesTheOther) {
  {  // the reading side fails while the writing side waits: the failure is handed over
    TWorkQueue Queue(2);
    std::thread Reader([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      Queue.Finish(std::make_exception_ptr(std::runtime_error("unreadable")));
    });
    EXPECT_EQ(Queue.Front(), nullptr);
    Reader.join();
    EXPECT_NE(Queue.Failure(), nullptr);
  }
  {  // the writing side gives up while the reading side waits on a full queue
    TWorkQueue Queue(2);
    for (int I = 0; I < 2; ++I) {
      ASSERT_NE(Queue.Reserve(), nullptr);
      Queue.Push();
    }
    std::thread Writer([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      Queue.Close();
    });
    EXPECT_EQ(Queue.Reserve(), nullptr);
    Writer.join();
  }
}

}  // namespace
