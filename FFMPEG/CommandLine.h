#pragma once
// The engine's command line: arguments read from left to right, as the engine reads its options.

#include <functional>
#include <string>
#include <vector>

#include "FFmpeg.h"

// Gives Args to Engine from left to right: "-i FILE" opens an input file, "-NAME VALUE" gives the
// option NAME (switches such as -vn take no value), and any other word creates an output file.
// Throws FFMpegException with the engine's message at the first failure, and when the command line
// names no input or no output. BeforeEach, when given, is called before each input, option or
// output is read and before the check for missing files, so that a caller can tell what the
// libraries logged for the step that failed.
void ApplyCommandLine(TCustomFFmpeg& Engine, const std::vector<std::string>& Args,
                      const std::function<void()>& BeforeEach = nullptr);
