#include "TimeLeft.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

double TTimeLeft::SecondsLeft(TClock::time_point Now, double Fraction) const {
  const double Elapsed = std::chrono::duration<double>(Now - FStart).count();
  if (!(Fraction > 0) || Elapsed <= 0) return -1;
  Fraction = std::min(Fraction, 1.0);
  if (Elapsed < StableAfterSeconds && Fraction < StableAfterFraction) return -1;
  // The pace so far holds for the rest.
  return Elapsed * (1 - Fraction) / Fraction;
}

std::string TimeLeftText(double Seconds) {
  if (!(Seconds >= 0)) return "";
  char Text[32];
  // Under a minute in 5 s steps, so the cell does not flicker with every report.
  if (Seconds < 57.5) {
    std::snprintf(Text, sizeof Text, "%d s", std::max(5, static_cast<int>(std::lround(Seconds / 5)) * 5));
    return Text;
  }
  const long Minutes = std::max(1L, std::lround(Seconds / 60));
  if (Minutes < 60) {
    std::snprintf(Text, sizeof Text, "%ld min", Minutes);
    return Text;
  }
  std::snprintf(Text, sizeof Text, "%ld h %02ld min", Minutes / 60, Minutes % 60);
  return Text;
}
