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

// Sets Listener for the messages of Codec's decoder, from whichever thread it logs them (a decoder
// that decodes pictures on threads of its own logs with copies of its context, which keep its
// opaque pointer: this scope owns that pointer while it lives).
struct AVCodecContext;
class TCodecLogListenerScope {
 public:
  TCodecLogListenerScope(AVCodecContext* Codec, TThreadLogListener& Listener);
  ~TCodecLogListenerScope();
  TCodecLogListenerScope(const TCodecLogListenerScope&) = delete;
  TCodecLogListenerScope& operator=(const TCodecLogListenerScope&) = delete;

 private:
  TThreadLogListener* FListener;
};

// Gives an error's message (Level AV_LOG_ERROR or worse) of the libraries' object Context to the
// calling thread's listener, or else to the listener of Context's decoder.
void TellThreadLogListener(void* Context, int Level, const char* Format, va_list Arguments);
