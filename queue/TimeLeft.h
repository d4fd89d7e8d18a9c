#pragma once
// How long a conversion (or a whole run of the queue) still needs, estimated from its progress so far.

#include <chrono>
#include <string>

class TTimeLeft {
 public:
  using TClock = std::chrono::steady_clock;
  // The estimate is only worth showing once the work has run this long or got this far: the first
  // moments (opening files, the encoders' start-up) say little about the pace.
  static constexpr double StableAfterSeconds = 3.0;
  static constexpr double StableAfterFraction = 0.03;

  void Start(TClock::time_point Now) { FStart = Now; }
  // Seconds left at Now with Fraction (0 to 1) of the work done, or -1 while there is no stable
  // estimate yet (too early, or nothing done).
  double SecondsLeft(TClock::time_point Now, double Fraction) const;

 private:
  TClock::time_point FStart{};
};

// "45 s", "3 min", "1 h 05 min": the estimate as the file list and the title show it.
std::string TimeLeftText(double Seconds);
