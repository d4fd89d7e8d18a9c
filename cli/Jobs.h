#pragma once
// Several conversions through the conversion component, a given number at a time.

#include <string>
#include <vector>

// One task of the command line: "[input options] -i INPUT [output options] OUTPUT", the options as
// "name=value" lines the way the option records carry them.
struct TJob {
  std::string InputOptions;
  std::string Input;
  std::string OutputOptions;
  std::string Output;
};

// Cuts Args into tasks. Throws std::invalid_argument with the reason when they do not form tasks.
std::vector<TJob> SplitJobs(const std::vector<std::string>& Args);

// Converts the tasks ThreadCount at a time, each in a process of its own so that one that crashes
// ends alone (ThreadCount <= 0: one at a time on this thread, in this process), with each task's
// progress on standard error and its result on standard output. Returns the exit status: 0 when
// every task finished, 1 when one could not be set up or failed, 128 + the signal's number after
// Ctrl-C, SIGTERM or SIGHUP.
int ConvertJobs(int ThreadCount, const std::vector<std::string>& Args, bool Verbose);
