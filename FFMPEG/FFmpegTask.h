#pragma once
// Turning a task's option records into calls on its engine: the "name=value" lines, the field rules,
// the creation time, the target preset and the frame-hook time ranges.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "FFmpeg.h"
#include "TaskOptions.h"

using THookRanges = std::vector<std::pair<int64_t, int64_t>>;

// Gives every line of Text, "name=value" (a line without "=" is all name), to the engine's named
// options in order. Nothing is trimmed inside a line: "b = 1" names the option "b ". A failing
// handler's FFMpegException ends the run of lines.
void ApplyExtOptions(TCustomFFmpeg& Engine, const std::string& Text);

// Applies an input record before the input file is opened: its lines, the forced format, the start
// position and the program.
void ApplyInputOptions(TCustomFFmpeg& Engine, const TInputOptions& Options);

// Applies an output record once the input is open and before the output is created: its lines, every
// field by its rule, the target preset, and, unless a hook event is asked for, the hook ranges.
// Raises the first handler's FFMpegException; fields after it are not applied.
void ApplyOutputOptions(TCustomFFmpeg& Engine, const TOutputOptions& Options);

// The same requests as command-line words for the engine's named options (see CommandLine.h), in
// the order the Apply functions give them: InputOptionArguments ends with "-i" and the input file,
// OutputOptionArguments leaves the output file to the caller. What has no named option is left out:
// the record's creation time, the fallback norm of an automatic target (a command line's is NTSC)
// and the frame hooks.
std::vector<std::string> InputOptionArguments(const TInputOptions& Options);
std::vector<std::string> OutputOptionArguments(const TOutputOptions& Options);

// "start-end" pieces in milliseconds, separated by commas, as microsecond ranges sorted by their end.
// A start that is no number reads -1, an end that is none drops the piece.
THookRanges ParseHookRanges(const std::string& Text);

// Seconds since 1970-01-01 UTC of a local day count since 1899-12-30 (the time of day its fraction),
// with BiasMinutes the zone's standard bias (UTC = local time + bias); halves round to even.
int64_t DayCountToUnixTime(double LocalDays, int32_t BiasMinutes);
// The system's standard time-zone bias in minutes, without a daylight adjustment.
int32_t TimeZoneBias();
// The current local date and time as a day count since 1899-12-30.
double LocalDayCountNow();

// A colour as the window toolkit hands it over, as plain RGB (red in the low byte). Toolkit system
// colours have no meaning here and give black, the padding's default.
int32_t ResolveColor(int32_t Color);
