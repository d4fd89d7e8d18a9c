// Frame hooks in a run: the decision whether the modules run for a picture (the before hook or the
// time ranges), and running the custom hook or the modules on the working picture. All of it runs on
// the writing side, where the pictures are prepared and encoded.

#include <algorithm>
#include <exception>

#include "RunState.h"

void TRun::DecideHookAction(int64_t Timestamp) {
  if (Engine.BeforeHookHandler) {
    try {
      Engine.BeforeHookHandler(&Engine, Engine.HookAction, Timestamp);
    } catch (const std::exception& Error) {
      if (Engine.LogHandler) Engine.Log(0, std::string("Error occurs OnBeforeHook: ") + Error.what());
      Engine.HookAction = haStop;
    } catch (...) {
      // A handler's error of any kind is the handler's, not the conversion's: it stops the hooks
      // and the run goes on.
      if (Engine.LogHandler) Engine.Log(0, "Error occurs OnBeforeHook: unknown error");
      Engine.HookAction = haStop;
    }
    if (Engine.HookAction == haStop) Engine.UsingVhook = false;
    return;
  }
  const int32_t Count = std::min(Engine.HookRangeCount, static_cast<int32_t>(Engine.HookRanges.size()));
  if (Count <= 0) return;
  // The ranges are sorted by their end and time only goes forward, so the search starts at the
  // range last matched; past the end of the last one the hooks are done for the run.
  Engine.HookAction = haIgnore;
  for (int32_t I = std::max(Engine.HookRangeIndex, 0); I < Count; ++I) {
    if (Engine.HookRanges[I].first <= Timestamp && Timestamp <= Engine.HookRanges[I].second) {
      Engine.HookRangeIndex = I;
      Engine.HookAction = haContinue;
      break;
    }
    if (I == Count - 1 && Engine.HookRanges[I].second < Timestamp) {
      Engine.HookAction = haStop;
      Engine.UsingVhook = false;
    }
  }
}

void TRun::RunFrameHooks(AVFrame* Picture, int64_t Timestamp) {
  if (Engine.CustomHookHandler) {
    const auto Call = [&](THookBitmap& Bitmap, bool& Update, bool& Stop) {
      Engine.CustomHookHandler(&Engine, &Bitmap, Engine.HookFrameNumber, Timestamp, Update, Stop);
    };
    const auto LogError = [this](const std::string& Text) { Engine.Log(0, Text); };
    if (!Engine.CustomHookPicture.Run(Picture, Engine.HookRgbPixFmt, Call, LogError)) {
      Engine.CustomHookHandler = nullptr;
      Engine.HookAction = haStop;
      Engine.UsingVhook = false;
    }
    return;
  }
  if (!Engine.UsingVhook || Engine.HookAction != haContinue) return;
  VantaroPicture Planes;
  for (int P = 0; P < 4; ++P) {
    Planes.data[P] = Picture->data[P];
    Planes.linesize[P] = Picture->linesize[P];
  }
  Engine.HookList.Process(Planes, Picture->format, Picture->width, Picture->height, Timestamp);
}
