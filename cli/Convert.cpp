#include "Convert.h"

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <deque>
#include <mutex>
#include <utility>

#include "AVLibraries.h"
#include "CommandLine.h"
#include "FFmpeg.h"
#include "Interrupt.h"

extern "C" {
#include <libavutil/log.h>
}

namespace {

// The codec libraries' own error lines: kept quietly (RealMedia files make harmless ones), shown
// when the conversion or an option fails, since they say what the library did not like.
std::mutex LibraryLinesLock;
std::deque<std::string> LibraryLines;
bool ShowLibraryLines = false;

void CollectLibraryLine(void* Context, int Level, const char* Format, va_list Args) {
  if (Level > (ShowLibraryLines ? AV_LOG_INFO : AV_LOG_ERROR)) return;
  char Line[1024];
  int Prefix = 1;
  av_log_format_line(Context, Level, Format, Args, Line, sizeof Line, &Prefix);
  std::lock_guard<std::mutex> Guard(LibraryLinesLock);
  if (ShowLibraryLines) {
    std::fputs(Line, stderr);
    return;
  }
  LibraryLines.emplace_back(Line);
  if (LibraryLines.size() > 8) LibraryLines.pop_front();
}

// The lines kept so far, which are then forgotten.
std::deque<std::string> TakeLibraryLines() {
  std::lock_guard<std::mutex> Guard(LibraryLinesLock);
  return std::exchange(LibraryLines, {});
}

void PrintLines(const std::deque<std::string>& Lines) {
  for (const std::string& Line : Lines) std::fputs(Line.c_str(), stderr);
}

}  // namespace

void CollectLibraryLines(bool Verbose) {
  ShowLibraryLines = Verbose;
  av_log_set_callback(&CollectLibraryLine);
  av_log_set_level(Verbose ? AV_LOG_INFO : AV_LOG_ERROR);
  RefreshAVLibraryLogThreshold();
}

std::string Clock(int32_t Milliseconds) {
  const int32_t Seconds = Milliseconds / 1000;
  char Text[32];
  std::snprintf(Text, sizeof Text, "%02d:%02d:%02d", Seconds / 3600, Seconds / 60 % 60, Seconds % 60);
  return Text;
}

std::string ProgressLine(int32_t FrameNumber, int32_t CurrentDuration, float BitRate, int64_t CurrentSize,
                         int32_t TotalOutputDuration) {
  char Text[160];
  std::snprintf(Text, sizeof Text, "frame=%d size=%lldkB time=%s bitrate=%.1fkbits/s",
                FrameNumber < 0 ? 0 : FrameNumber, static_cast<long long>(CurrentSize / 1024),
                Clock(CurrentDuration).c_str(), BitRate);
  std::string Line = Text;
  if (TotalOutputDuration > 0)
    Line += " " + std::to_string(std::min<int64_t>(100, int64_t{CurrentDuration} * 100 / TotalOutputDuration)) + "%";
  return Line;
}

std::string PlainLines(const std::string& Text) {
  std::string Out;
  for (std::size_t I = 0; I < Text.size(); ++I)
    if (!(Text[I] == '\r' && I + 1 < Text.size() && Text[I + 1] == '\n')) Out += Text[I];
  return Out;
}

bool ApplyCommandLineOrSay(TCustomFFmpeg& Engine, const std::vector<std::string>& Args) {
  try {
    ApplyCommandLine(Engine, Args, [] { TakeLibraryLines(); });
    return true;
  } catch (const FFMpegException& Error) {
    // The engine's message names the option; why it was refused (a hook module's loader, say) is
    // often only in what the libraries logged for it, so those lines go first. Lines of the
    // options before it were forgotten: they did no harm.
    const std::deque<std::string> Lines = TakeLibraryLines();
    Engine.ClearEngine();
    PrintLines(Lines);
    std::fprintf(stderr, "%s\n", PlainLines(Error.what()).c_str());
    return false;
  }
}

int Convert(const std::vector<std::string>& Args, bool Verbose) {
  CollectLibraryLines(Verbose);

  const bool Terminal = isatty(STDERR_FILENO);
  std::mutex Lock;
  std::condition_variable Ended;
  bool Done = false;
  bool ProgressShown = false;

  TCustomFFmpeg Engine;
  Engine.ResetEngine();
  Engine.SetVerbosity(Verbose ? 1 : 0);
  av_log_set_level(Verbose ? AV_LOG_INFO : AV_LOG_ERROR);
  Engine.LogHandler = [&](TCustomFFmpeg*, int32_t Level, const std::string& Text) {
    // Errors end the run and are printed at its end; the summary and, with --verbose, the rest here.
    if (Level < 0) return;
    if (Level == 0 || Verbose || Text.rfind("video:", 0) == 0) {
      std::lock_guard<std::mutex> Guard(Lock);
      if (ProgressShown && Terminal) std::fputc('\n', stderr);
      ProgressShown = false;
      std::fprintf(stderr, "%s\n", PlainLines(Text).c_str());
    }
  };
  Engine.ProgressHandler = [&](TCustomFFmpeg*, int32_t FrameNumber, int32_t, int32_t CurrentDuration, float,
                               float BitRate, int64_t CurrentSize, int32_t TotalOutputDuration) {
    const std::string Line = ProgressLine(FrameNumber, CurrentDuration, BitRate, CurrentSize, TotalOutputDuration);
    std::lock_guard<std::mutex> Guard(Lock);
    std::fprintf(stderr, "%s%s%s", Terminal ? "\r" : "", Line.c_str(), Terminal ? "   " : "\n");
    ProgressShown = true;
  };
  Engine.TerminateHandler = [&](TCustomFFmpeg*) {
    std::lock_guard<std::mutex> Guard(Lock);
    Done = true;
    Ended.notify_all();
  };

  if (!ApplyCommandLineOrSay(Engine, Args)) return 1;

  TInterruptWatch Interrupt;
  if (TFFmpegThread* Worker = Engine.StartEngine(true, tpNormal)) Worker->Resume();
  bool StopSent = false;
  {
    std::unique_lock<std::mutex> Guard(Lock);
    while (!Done) {
      Ended.wait_for(Guard, std::chrono::milliseconds(100));
      if (Interrupt.Interrupted() && !StopSent) {
        StopSent = true;
        Engine.RequestStop();
      }
    }
    if (ProgressShown && Terminal) std::fputc('\n', stderr);
  }

  if (Engine.ErrorOccurred) {
    PrintLines(TakeLibraryLines());
    std::fprintf(stderr, "%s\n", PlainLines(Engine.ErrorMessage).c_str());
    return 1;
  }
  if (StopSent) return Interrupt.ExitStatus();
  return Engine.Finished ? 0 : 1;
}
