#pragma once
// One conversion run from the command line, with its progress on standard error.

#include <cstdint>
#include <string>
#include <vector>

#include "FFmpeg.h"

// Converts what Args (the engine's command line) describe. Returns the exit status: 0 when the
// conversion finished, 1 when it failed (the reason on standard error), 128 + the signal's number
// when Ctrl-C, SIGTERM or SIGHUP stopped it (the output is still finished properly).
int Convert(const std::vector<std::string>& Args, bool Verbose);

// A duration in milliseconds as "HH:MM:SS".
std::string Clock(int32_t Milliseconds);

// One progress report as the command line shows it: "frame=250 size=812kB time=00:00:10
// bitrate=665.2kbits/s 50%" (the share only when the whole length is known).
std::string ProgressLine(int32_t FrameNumber, int32_t CurrentDuration, float BitRate, int64_t CurrentSize,
                         int32_t TotalOutputDuration);

// Text with the engine's CR LF line breaks as plain ones.
std::string PlainLines(const std::string& Text);

// Sends the codec libraries' log here: shown on standard error as it comes with Verbose, else only
// the error lines are kept, for ApplyCommandLineOrSay and Convert to print when something fails.
void CollectLibraryLines(bool Verbose);

// Gives Args to Engine as its command line; at the first failure clears the engine, prints the
// error lines kept while the failing input, option or output was read, then the engine's message,
// on standard error and returns false.
bool ApplyCommandLineOrSay(TCustomFFmpeg& Engine, const std::vector<std::string>& Args);
