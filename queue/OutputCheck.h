#pragma once
// Whether a finished conversion holds all of its input. A cut or damaged file converts what could be
// read and the conversion ends well, so only the output's length tells that part of it is missing.

#include <cstdint>
#include <string>

// How long a media file is as a player reads it, in microseconds; 0 where it cannot be read or says
// no length. The first video and audio streams are measured apart, as one of them may end well
// before the other in the input already (a picture that stops while the sound goes on).
struct TMediaLengths {
  bool Opened = false;  // the file opened as media at all
  int64_t Whole = 0;
  int64_t Video = 0;
  int64_t Audio = 0;
};
TMediaLengths MediaLengths(const std::string& Path);

// "0:07", "3:12", "1:02:03": a length as a person reads it, in whole seconds.
std::string ClockText(int64_t Microseconds);

// Why an output needs a look: its picture or its sound (or, where neither can be compared, the
// whole file) is more than 2 s and more than 5 % shorter than the input's, e.g. "The output holds
// 3:12 of 4:00; the input ended early or is damaged". Empty when it is not, or when no length can be
// compared.
std::string ShortOutputWarning(const TMediaLengths& Input, const TMediaLengths& Output);

// Whether the file at Output is a whole conversion of Input, as "Skip files already converted" asks:
// it opens as media, holds something where the input does, and passes the rule of the warning
// above. A conversion cut short by a stop, or a file that is no media file, does not.
bool OutputHoldsInput(const std::string& Input, const std::string& Output);
