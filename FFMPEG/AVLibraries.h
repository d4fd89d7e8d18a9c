#pragma once
// Loading of the codec libraries as one unit, and the library log threshold.

#include <cstdarg>
#include <string>

#include "AVCodecHlpr.h"
#include "AVFormatHlpr.h"
#include "AVUtilHlpr.h"
#include "MyUtilHlpr.h"
#include "SwScaleHlpr.h"

// Loads the five libraries, all or nothing, once per process: after a success every later call
// returns true at once. Folder is kept for callers that pass the program's folder; the libraries are
// linked at build time, so it is not used to find them.
bool LoadAVLibraries(const std::string& Folder = "", bool Versioned = true);
// Releases all five modules; only a failed load needs this.
void UnloadAVLibraries();
bool AVLibrariesLoaded();
// The first failure of the last load attempt; empty after a successful one.
std::string AVLibrariesError();

// The libraries' log level as last read with av_log_get_level (FFmpeg's scale). The log relay drops
// library messages above it without formatting them.
int AVLibraryLogThreshold();
void RefreshAVLibraryLogThreshold();

// The program's log scale (-1 quiet, 0 errors and warnings, 1 information, 2 debug, 3 all) against
// FFmpeg's AV_LOG_* levels.
int ProgramLogLevelToAV(int Level);
int AVLogLevelToProgram(int AVLevel);

// The libraries' own words for one of their error codes ("No space left on device").
std::string AVErrorText(int Code);

// Hears the libraries' messages of errors (AV_LOG_ERROR and worse) raised on one thread, whatever
// the program's log level, for a caller that must know of damage a decoder working on its own
// thread met and concealed (the decode check). Set by a TThreadLogListenerScope on that thread; the
// component's log relay, the libraries' log callback once the component loaded them, passes the
// messages on.
class TThreadLogListener {
 public:
  virtual ~TThreadLogListener() = default;
  virtual void HeardError(const std::string& Text) = 0;
};

// Sets Listener for the calling thread while it lives, and puts back the one before.
class TThreadLogListenerScope {
 public:
  explicit TThreadLogListenerScope(TThreadLogListener& Listener);
  ~TThreadLogListenerScope();
  TThreadLogListenerScope(const TThreadLogListenerScope&) = delete;
  TThreadLogListenerScope& operator=(const TThreadLogListenerScope&) = delete;

 private:
  TThreadLogListener* FEarlier;
};

// Gives the message to the calling thread's listener when one is set and Level is an error's.
void TellThreadLogListener(int Level, const char* Format, va_list Arguments);
