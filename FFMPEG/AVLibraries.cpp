#include "AVLibraries.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

namespace {

// The largest block the libraries may allocate at once: far above any picture or buffer this
// program needs, and low enough that a damaged header's size field (a 159-byte WAV file whose INFO
// chunk claims 1.8 GB) fails as an allocation error instead of taking the machine's memory.
constexpr std::size_t MaxLibraryBlock = 256u << 20;

std::mutex LoadLock;  // loading normally happens once on the UI thread; the lock keeps tests honest
bool Loaded = false;
std::string LoadError;
std::atomic<int> LogThreshold{AV_LOG_INFO};

}  // namespace

bool LoadAVLibraries(const std::string& /*Folder*/, bool Versioned) {
  std::lock_guard<std::mutex> Guard(LoadLock);
  if (Loaded) return true;
  LoadError.clear();
  Loaded = AVCodecHlpr.Load(LoadError, Versioned, true) && AVFormatHlpr.Load(LoadError, Versioned, true) &&
           AVUtilHlpr.Load(LoadError, Versioned) && SwScaleHlpr.Load(LoadError, Versioned) &&
           MyUtilHlpr.Load(LoadError, Versioned);
  if (Loaded) {
    av_max_alloc(MaxLibraryBlock);
    RefreshAVLibraryLogThreshold();
  } else {
    for (TLinkedLibrary* Library : {&AVCodecHlpr, &AVFormatHlpr, &AVUtilHlpr, &SwScaleHlpr, &MyUtilHlpr})
      Library->Unload();
  }
  return Loaded;
}

void UnloadAVLibraries() {
  std::lock_guard<std::mutex> Guard(LoadLock);
  for (TLinkedLibrary* Library : {&AVCodecHlpr, &AVFormatHlpr, &AVUtilHlpr, &SwScaleHlpr, &MyUtilHlpr})
    Library->Unload();
  Loaded = false;
}

bool AVLibrariesLoaded() {
  std::lock_guard<std::mutex> Guard(LoadLock);
  return Loaded;
}

std::string AVLibrariesError() {
  std::lock_guard<std::mutex> Guard(LoadLock);
  return LoadError;
}

int AVLibraryLogThreshold() { return LogThreshold.load(std::memory_order_relaxed); }

void RefreshAVLibraryLogThreshold() { LogThreshold.store(av_log_get_level(), std::memory_order_relaxed); }

int ProgramLogLevelToAV(int Level) {
  if (Level < 0) return AV_LOG_QUIET;
  switch (Level) {
    case 0:
      return AV_LOG_WARNING;
    case 1:
      return AV_LOG_INFO;
    case 2:
      return AV_LOG_DEBUG;
    default:
      return AV_LOG_TRACE;
  }
}

int AVLogLevelToProgram(int AVLevel) {
  if (AVLevel <= AV_LOG_QUIET) return -1;
  if (AVLevel <= AV_LOG_WARNING) return 0;
  if (AVLevel <= AV_LOG_INFO) return 1;
  if (AVLevel <= AV_LOG_DEBUG) return 2;  // verbose lines count as debug
  return 3;
}

std::string AVErrorText(int Code) {
  char Text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(Code, Text, sizeof Text);
  return Text;
}

namespace {
thread_local TThreadLogListener* ThreadListener = nullptr;

// The listeners of TCodecLogListenerScope, which their decoders' contexts name by their opaque
// pointer. The lock is held while one hears a message, so a scope never ends under it.
std::mutex CodecListenersLock;
std::vector<TThreadLogListener*> CodecListeners;
}  // namespace

TCodecLogListenerScope::TCodecLogListenerScope(AVCodecContext* Codec, TThreadLogListener& Listener)
    : FListener(&Listener) {
  std::lock_guard<std::mutex> Guard(CodecListenersLock);
  CodecListeners.push_back(FListener);
  Codec->opaque = FListener;
}

TCodecLogListenerScope::~TCodecLogListenerScope() {
  std::lock_guard<std::mutex> Guard(CodecListenersLock);
  CodecListeners.erase(std::find(CodecListeners.begin(), CodecListeners.end(), FListener));
}

TThreadLogListenerScope::TThreadLogListenerScope(TThreadLogListener& Listener) : FEarlier(ThreadListener) {
  ThreadListener = &Listener;
}

TThreadLogListenerScope::~TThreadLogListenerScope() { ThreadListener = FEarlier; }

namespace {

// The message without its line break; empty for one that says nothing.
std::string MessageLine(const char* Format, va_list Arguments) {
  char Text[1024] = {};
  std::vsnprintf(Text, sizeof Text, Format, Arguments);
  std::string Line(Text);
  while (!Line.empty() && (Line.back() == '\n' || Line.back() == '\r')) Line.pop_back();
  return Line;
}

}  // namespace

void TellThreadLogListener(void* Context, int Level, const char* Format, va_list Arguments) {
  if (Level > AV_LOG_ERROR) return;
  if (ThreadListener) {
    const std::string Line = MessageLine(Format, Arguments);
    if (!Line.empty()) ThreadListener->HeardError(Line);
    return;
  }
  // Found before the message is formatted: a conversion's own decoders report damage of its input
  // often, and none of them has a listener.
  if (!Context || *static_cast<const AVClass* const*>(Context) != avcodec_get_class()) return;
  void* const Opaque = static_cast<AVCodecContext*>(Context)->opaque;
  std::lock_guard<std::mutex> Guard(CodecListenersLock);
  const auto Found = std::find(CodecListeners.begin(), CodecListeners.end(), Opaque);
  if (Found == CodecListeners.end()) return;
  const std::string Line = MessageLine(Format, Arguments);
  if (!Line.empty()) (*Found)->HeardError(Line);
}
