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
  // left out: it closes the run whenever the run ends. Delivery may be late by a few milliseconds,
  // so a gap may look that much shorter than the interval; a turn of the run may take a while, so
  // the typical gap is allowed half an interval more.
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
    std::sort(Gaps.begin(), Gaps.end());
    EXPECT_GE(Gaps.front(), Interval - milliseconds(25)) << "interval " << Interval.count() << " ms";
    EXPECT_LE(Gaps[Gaps.size() / 2], Interval * 3 / 2 + milliseconds(40)) << "interval " << Interval.count() << " ms";
  }

 private:
  std::mutex FLock;
  std::vector<std::chrono::steady_clock::time_point> FTimes;
};
