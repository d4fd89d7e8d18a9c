#pragma once
// When a run's progress reports arrived, and whether they kept to the interval asked for.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <vector>

class TReportTimes {
 public:
  // Called from the reporting thread as each report arrives.
  void Stamp() {
    std::lock_guard<std::mutex> Guard(FLock);
    FTimes.push_back(std::chrono::steady_clock::now());
  }

  // Reports came no more often than Interval, and not much less often either. The last report is
  // left out: it closes the run whenever the run ends. A report may reach the handler late when its
  // thread is held up (a busy machine), which shortens the gap after it by as much as it lengthens
  // the gap before: two gaps in a row are never shorter than two intervals, less a few milliseconds
  // of delivery. A turn of the run may take a while, so the typical gap is allowed half an interval
  // more.
  void ExpectEvery(std::chrono::milliseconds Interval) {
    using std::chrono::duration_cast;
    using std::chrono::milliseconds;
    std::vector<milliseconds> Gaps;
    {
      std::lock_guard<std::mutex> Guard(FLock);
      for (std::size_t I = 1; I + 1 < FTimes.size(); ++I)
        Gaps.push_back(duration_cast<milliseconds>(FTimes[I] - FTimes[I - 1]));
    }
    ASSERT_GE(Gaps.size(), 3u) << "too few reports to judge an interval of " << Interval.count() << " ms";
    for (std::size_t I = 1; I < Gaps.size(); ++I)
      EXPECT_GE(Gaps[I - 1] + Gaps[I], Interval * 2 - milliseconds(25))
          << "gaps " << Gaps[I - 1].count() << " and " << Gaps[I].count() << " ms at an interval of "
          << Interval.count() << " ms";
    std::sort(Gaps.begin(), Gaps.end());
    EXPECT_LE(Gaps[Gaps.size() / 2], Interval * 3 / 2 + milliseconds(40)) << "interval " << Interval.count() << " ms";
  }

 private:
  std::mutex FLock;
  std::vector<std::chrono::steady_clock::time_point> FTimes;
};
