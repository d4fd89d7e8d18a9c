// Frame hooks in the engine: the "vhook" option, the decision whether the modules run for a
// picture (the before hook or the time ranges), and running the custom hook or the modules on the
// working picture. All of it runs on the thread that prepares and encodes the pictures.

#include <algorithm>
#include <exception>

#include "FFmpeg.h"

void TCustomFFmpeg::AddVideoHook(const std::string& Text) {
  // No change of the current folder or of the search path here: both are the process's, shared
  // with conversions running beside this one. The module list loads what a module needs from the
  // module's own folder instead.
  if (HookList.Add(SplitHookArguments(Text)) != 0) throw FFMpegException("Failed to add video hook function: " + Text);
  UsingVhook = true;
}

void TCustomFFmpeg::DecideHookAction(int64_t Timestamp) {
  if (BeforeHookHandler) {
    try {
      BeforeHookHandler(this, HookAction, Timestamp);
    } catch (const std::exception& Error) {
      if (LogHandler) Log(0, std::string("Error occurs OnBeforeHook: ") + Error.what());
      HookAction = haStop;
    } catch (...) {
      // A handler's error of any kind is the handler's, not the conversion's: it stops the hooks
      // and the run goes on.
      if (LogHandler) Log(0, "Error occurs OnBeforeHook: unknown error");
      HookAction = haStop;
    }
    if (HookAction == haStop) UsingVhook = false;
    return;
  }
  const int32_t Count = std::min(HookRangeCount, static_cast<int32_t>(HookRanges.size()));
  if (Count <= 0) return;
  // The ranges are sorted by their end and time only goes forward, so the search starts at the
  // range last matched; past the end of the last one the hooks are done for the run.
  HookAction = haIgnore;
  for (int32_t I = std::max(HookRangeIndex, 0); I < Count; ++I) {
    if (HookRanges[I].first <= Timestamp && Timestamp <= HookRanges[I].second) {
      HookRangeIndex = I;
      HookAction = haContinue;
      break;
    }
    if (I == Count - 1 && HookRanges[I].second < Timestamp) {
      HookAction = haStop;
      UsingVhook = false;
    }
  }
}

void TCustomFFmpeg::RunFrameHooks(AVFrame* Picture, int64_t Timestamp) {
  if (CustomHookHandler) {
    const auto Call = [&](THookBitmap& Bitmap, bool& Update, bool& Stop) {
      CustomHookHandler(this, &Bitmap, HookFrameNumber, Timestamp, Update, Stop);
    };
    const auto LogError = [this](const std::string& Text) { Log(0, Text); };
    if (!CustomHookPicture.Run(Picture, HookRgbPixFmt, Call, LogError)) {
      CustomHookHandler = nullptr;
      HookAction = haStop;
      UsingVhook = false;
    }
    return;
  }
  if (!UsingVhook || HookAction != haContinue) return;
  VantaroPicture Planes;
  for (int P = 0; P < 4; ++P) {
    Planes.data[P] = Picture->data[P];
    Planes.linesize[P] = Picture->linesize[P];
  }
  HookList.Process(Planes, Picture->format, Picture->width, Picture->height, Timestamp);
}
