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

// Text with the engine's CR LF line breaks as plain ones.
std::string PlainLines(const std::string& Text);

// Sends the codec libraries' log here: shown on standard error as it comes with Verbose, else only
// the error lines are kept, for ApplyCommandLineOrSay and Convert to print when something fails.
void CollectLibraryLines(bool Verbose);

// Gives Args to Engine as its command line; at the first failure clears the engine, prints the
// error lines kept while the failing input, option or output was read, then the engine's message,
// on standard error and returns false.
bool ApplyCommandLineOrSay(TCustomFFmpeg& Engine, const std::vector<std::string>& Args);
