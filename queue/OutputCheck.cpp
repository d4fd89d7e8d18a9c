/*
 * Measures media lengths with the probe and compares an output's lengths with its input's.
 * MediaLengths reads the container's duration and those of the first video and audio streams.
 * ShortOutputWarning chooses which pair to compare, and OutputHoldsInput combines both to judge
 * whether an existing output is complete.
 */
#include "OutputCheck.h"

#include <cstdio>

#include "AVProbe.h"

namespace {

int64_t StreamLength(const AVFormatContext* Format, int Index) {
  if (Index < 0) return 0;
  const AVStream* Stream = Format->streams[Index];
  // AV_NOPTS_VALUE or a duration of 0 or less means unknown and gives 0. Otherwise the duration is
  // rescaled from the stream's time base to microseconds.
  if (Stream->duration == AV_NOPTS_VALUE || Stream->duration <= 0) return 0;
  return av_rescale_q(Stream->duration, Stream->time_base, AV_TIME_BASE_Q);
}

// More than 2 s and more than 5 % short.
bool FallsShort(int64_t Input, int64_t Output) {
  if (Input <= 0 || Output <= 0) return false;
  const int64_t Missing = Input - Output;
  // Missing * 20 > Input means more than 5 % is missing. With 240 s in and 228 s out, 12 s × 20 =
  // 240 is not above 240, so it passes; 227 s out fails.
  return Missing > 2000000 && Missing * 20 > Input;
}

}  // namespace

TMediaLengths MediaLengths(const std::string& Path) {
  TMediaLengths Lengths;
  TAVProbe Probe;
  if (!Probe.LoadFile(Path)) return Lengths;
  Lengths.Opened = true;
  const AVFormatContext* Format = Probe.FormatContext;
  if (Format->duration != AV_NOPTS_VALUE && Format->duration > 0) Lengths.Whole = Format->duration;
  Lengths.Video = StreamLength(Format, Probe.FirstVideoStream);
  Lengths.Audio = StreamLength(Format, Probe.FirstAudioStream);
  return Lengths;
}

std::string ClockText(int64_t Microseconds) {
  const long long Seconds = Microseconds / 1000000;
  char Text[32];
  // Seconds are truncated, so 59.9 s shows as "0:59"; the hour field appears only from 3600 s on.
  if (Seconds >= 3600)
    std::snprintf(Text, sizeof Text, "%lld:%02lld:%02lld", Seconds / 3600, Seconds / 60 % 60, Seconds % 60);
  else
    std::snprintf(Text, sizeof Text, "%lld:%02lld", Seconds / 60, Seconds % 60);
  return Text;
}

std::string ShortOutputWarning(const TMediaLengths& Input, const TMediaLengths& Output) {
  int64_t Had = 0, Holds = 0;
  if (FallsShort(Input.Video, Output.Video))
    Had = Input.Video, Holds = Output.Video;
  else if (FallsShort(Input.Audio, Output.Audio))
    Had = Input.Audio, Holds = Output.Audio;
  else if (!(Input.Video > 0 && Output.Video > 0) && !(Input.Audio > 0 && Output.Audio > 0) &&
           FallsShort(Input.Whole, Output.Whole))
    Had = Input.Whole, Holds = Output.Whole;
  if (Had == 0) return {};
  return "The output holds " + ClockText(Holds) + " of " + ClockText(Had) + "; the input ended early or is damaged";
}

bool OutputHoldsInput(const std::string& Input, const std::string& Output) {
  const TMediaLengths Out = MediaLengths(Output);
  // An output that does not open fails at once, before the input is probed.
  if (!Out.Opened) return false;
  const TMediaLengths In = MediaLengths(Input);
  const bool InputHasLength = In.Whole > 0 || In.Video > 0 || In.Audio > 0;
  const bool OutputHasLength = Out.Whole > 0 || Out.Video > 0 || Out.Audio > 0;
  // An output with no length at all passes when the input has none either.
  if (InputHasLength && !OutputHasLength) return false;
  return ShortOutputWarning(In, Out).empty();
}
