#pragma once
// Ctrl-C for a command-line run under test: the run goes to the background, and once its standard
// error shows progress it gets SIGINT, as a terminal sends it on Ctrl-C (or another signal: TERM as
// schedulers and GNU parallel send it, HUP as a closed ssh session does, KILL).

#include <cstdlib>
#include <string>
#include <vector>

#include "TestSupport.h"

// Thirty seconds of busy 640x480 RealVideo 2: x264 takes seconds over it, so a run is surely stopped
// halfway.
inline std::string LongVgaClip() {
  return FFmpegFixture("long.rm", "-f lavfi -i testsrc2=size=640x480:rate=25 -t 30 -c:v rv20 -b:v 1500k");
}

struct TInterruptedRun {
  bool ProgressSeen = false;  // SIGINT came once progress showed, not when the wait ran out
  int ExitStatus = -1;        // 128 + the signal's number as well when the signal killed the run outright
  std::string Output;         // the run's standard output
};

// Runs Command (shell words) with its standard error in Log, waits up to 30 s for a line of Log to
// match Progress (a grep pattern), then sends Signal (a name for kill: INT, TERM ...) to the command's
// process and waits for the run to end.
inline TInterruptedRun RunAndInterrupt(const std::string& Command, const std::string& Log, const std::string& Progress,
                                       const std::string& Signal = "INT") {
  // The end is reported on a line of its own after whatever the run printed.
  const std::string Marker = "\nvantaro-test-end ";
  const TCommandResult Shell = RunCommand(
      "(" + Command + " 2>" + ShellQuoted(Log) + " & Pid=$!; Seen=no; " + "for I in $(seq 300); do grep -q -e " +
      ShellQuoted(Progress) + " " + ShellQuoted(Log) + " && { Seen=yes; break; }; sleep 0.1; done; " + "kill -" +
      Signal + " $Pid; wait $Pid; Status=$?; printf '\\nvantaro-test-end %s %s\\n' \"$Status\" \"$Seen\")");
  TInterruptedRun Run;
  const std::size_t At = Shell.Output.rfind(Marker);
  if (At == std::string::npos) {
    Run.Output = Shell.Output;
    return Run;
  }
  Run.Output = Shell.Output.substr(0, At);
  const std::vector<std::string> Words = Split(Shell.Output.substr(At + Marker.size()), ' ');
  if (Words.size() == 2) {
    Run.ExitStatus = std::atoi(Words[0].c_str());
    Run.ProgressSeen = Words[1] == "yes\n";
  }
  return Run;
}
