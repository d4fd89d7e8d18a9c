// Video output: the working copy of a decoded picture, frame-rate synchronisation that duplicates and
// drops frames, cropping, scaling, padding and encoding.

#include <algorithm>
#include <cmath>

#include "PictureOps.h"
#include "RunState.h"
#include "TextFormat.h"

namespace {

TPicturePlanes PlanesOf(const AVFrame* Frame) {
  TPicturePlanes Planes;
  for (int P = 0; P < 4; ++P) {
    Planes.Data[P] = Frame->data[P];
    Planes.LineSize[P] = Frame->linesize[P];
  }
  return Planes;
}

void SetPlanes(AVFrame* Frame, const TPicturePlanes& Planes) {
  for (int P = 0; P < 4; ++P) {
    Frame->data[P] = Planes.Data[P];
    Frame->linesize[P] = Planes.LineSize[P];
  }
}

// How many output frames the picture on screen so far still fills, and how many the new one fills.
struct TFrameCopies {
  int Previous = 0;
  int Current = 1;
};

// A picture that starts at Start and lasts Length (both in output frames; a length not known counts
// as one frame) fills the output frames from its start to its end, counted from NextFrame, the
// first frame not yet written; the frames of a gap before its start (a source picture left out or
// lost) repeat the picture before it, when there is one. Both ends are rounded to the nearest
// frame, with a tenth of a frame to spare, so that timestamps that jitter around a half do not add
// and then leave out frames in turn.
TFrameCopies DecideFrameCopies(double Start, double Length, int64_t NextFrame, bool HavePrevious) {
  if (Length <= 0) Length = 1;
  const double Lead = Start - static_cast<double>(NextFrame);  // > 0: a gap before this picture
  const double Reach = Lead + Length;                          // frames up to this picture's end
  int Total = 1;
  if (Reach < 0.4)
    Total = 0;
  else if (Reach > 1.6)
    Total = static_cast<int>(std::min<long long>(std::llrint(Reach - 0.1), INT32_MAX));
  TFrameCopies Copies;
  if (HavePrevious && Lead > 0.6)
    Copies.Previous = static_cast<int>(std::min<long long>(std::llrint(Lead - 0.1), Total));
  Copies.Current = Total - Copies.Previous;
  return Copies;
}

}  // namespace

void TRun::PreProcessVideoFrame(TInputStream& Ist, AVFrame* Frame) {
  ++Engine.HookFrameNumber;
  const int64_t HookTimestamp = Ist.Writing.Clock.Pts;
  if (!Engine.CustomHookHandler && Engine.UsingVhook) DecideHookAction(HookTimestamp);
  // Hooks always work on a copy: the decoder may still refer to its own picture.
  const bool Hooked = Engine.CustomHookHandler || (Engine.UsingVhook && Engine.HookAction == haContinue);
  if (!Engine.DoDeinterlace && !Hooked) return;
  const AVPixelFormat Format = static_cast<AVPixelFormat>(Frame->format);
  if (Ist.Writing.DeinterlacePool.GetPicture(Write.WorkFrame.get(), Format, Frame->width, Frame->height) < 0) {
    av_frame_unref(Write.WorkFrame.get());
    Engine.Log(0, "hook buf malloc error.");
    return;
  }
  TPicturePlanes Target = PlanesOf(Write.WorkFrame.get());
  bool Copied = false;
  if (Engine.DoDeinterlace) {
    Copied = DeinterlacePicture(Target, PlanesOf(Frame), Format, Frame->width, Frame->height) >= 0;
    if (!Copied) Engine.Log(0, "deinterlace error.");
  }
  if (!Copied && (!Hooked || av_frame_copy(Write.WorkFrame.get(), Frame) < 0)) {
    av_frame_unref(Write.WorkFrame.get());
    return;
  }
  av_frame_copy_props(Write.WorkFrame.get(), Frame);
  RunFrameHooks(Write.WorkFrame.get(), HookTimestamp);
  // The copy replaces the decoded picture (the decoder's buffer goes back to it).
  av_frame_unref(Frame);
  av_frame_move_ref(Frame, Write.WorkFrame.get());
}

int TRun::DoVideoOut(TOutputStream& Ost, TInputStream& Ist, AVFrame* Frame) {
  AVCodecContext* Enc = Ost.Codec;
  const double TimeBase = av_q2d(Enc->time_base);
  const TInputStream& Sync = *Ost.SyncStream;
  // The picture's start and length in output frames.
  const double Start = static_cast<double>(Sync.Writing.Clock.Pts - Engine.StartTime) / 1000000 / TimeBase;
  const double Length =
      Sync.Writing.Clock.NextPts > Sync.Writing.Clock.Pts
          ? static_cast<double>(Sync.Writing.Clock.NextPts - Sync.Writing.Clock.Pts) / 1000000 / TimeBase
          : 0;
  AVFrame* Out = Ost.EncodeFrame.get();
  TFrameCopies Copies;
  if (Engine.VideoSyncMethod > 0 || (Engine.VideoSyncMethod != 0 && TimeBase > 0.001)) {
    if (Engine.VideoSyncMethod == 2) {
      // Each picture keeps its own time; only one that falls behind the output is dropped.
      if (Start - static_cast<double>(Ost.SyncOpts) < -1.1)
        Copies.Current = 0;
      else
        Ost.SyncOpts = std::llrint(Start);
    } else {
      Copies = DecideFrameCopies(Start, Length, Ost.SyncOpts, Out->buf[0] != nullptr);
    }
    if (Copies.Current == 0) {
      ++Engine.FramesDropped;
      if (Engine.Verbose > 2) Engine.Log(1, "*** drop!");
    }
    if (Copies.Previous + Copies.Current > 1) {
      Engine.FramesDuplicated += Copies.Previous + Copies.Current - 1;
      if (Engine.Verbose > 2) Engine.Log(1, FormatText("*** %d dup!", Copies.Previous + Copies.Current - 1));
    }
  } else {
    Ost.SyncOpts = std::llrint(Start);
  }
  int Allowed = Engine.MaxFrames[AVMEDIA_TYPE_VIDEO] - Ost.FrameNumber;
  // Copies past the recording time are never kept: a timestamp jump in a damaged file must not write
  // hours of them before the main loop looks at the time again.
  if (Copies.Previous + Copies.Current > 1 && Engine.RecordingTime != INT64_MAX && TimeBase > 0) {
    const double Left =
        static_cast<double>(Engine.RecordingTime) / 1000000 / TimeBase - static_cast<double>(Ost.SyncOpts);
    Allowed = std::min(Allowed, static_cast<int>(std::clamp(std::ceil(Left), 1.0, static_cast<double>(INT32_MAX))));
  }
  Copies.Previous = std::clamp(Copies.Previous, 0, std::max(Allowed, 0));
  Copies.Current = std::clamp(Copies.Current, 0, std::max(Allowed - Copies.Previous, 0));

  int EncodedSize = 0;
  const auto EncodeCopies = [&](int Count) {
    for (int Pass = 0; Pass < Count && !Engine.StopRequested; ++Pass) {
      if (Pass > 0) Engine.FPauseGate.Pass();
      // Encoders need rising timestamps; a stream whose own ones stand still moves on by one.
      Out->pts = std::max<int64_t>(Ost.SyncOpts, Ost.LastPts == INT64_MIN ? Ost.SyncOpts : Ost.LastPts + 1);
      Ost.LastPts = Ost.SyncOpts = Out->pts;
      const int Size = EncodeAndWrite(Ost, Out);
      if (Size > 0) EncodedSize = Size;
      ++Ost.SyncOpts;
      ++Ost.FrameNumber;
    }
  };
  // Frames before this picture's start still show the one before it, as a player would have it.
  EncodeCopies(Copies.Previous);
  if (Copies.Current <= 0) return EncodedSize;
  if (!PrepareVideoPicture(Ost, Frame)) return EncodedSize;

  Out->interlaced_frame = Frame->interlaced_frame;
  if (Engine.CodecDefaults[AVMEDIA_TYPE_VIDEO]->flags & (AV_CODEC_FLAG_INTERLACED_DCT | AV_CODEC_FLAG_INTERLACED_ME))
    Out->top_field_first = Engine.TopFieldFirst == -1 ? Frame->top_field_first : Engine.TopFieldFirst;
  const float Quality =
      Engine.SameQuality ? Ist.Writing.Quality : Engine.OutputCodecs[Ost.FileIndex][Ost.Index].Quality;
  Out->quality = static_cast<int>(std::lrint(Quality));
  Out->pict_type = AV_PICTURE_TYPE_NONE;
  EncodeCopies(Copies.Current);
  // The picture stays in Out (a reference, not a copy) for the frames of a gap before the next one.
  return EncodedSize;
}

bool TRun::PrepareVideoPicture(TOutputStream& Ost, AVFrame* Frame) {
  AVCodecContext* Enc = Ost.Codec;
  AVFrame* Out = Ost.EncodeFrame.get();
  av_frame_unref(Out);
  const AVPixelFormat InFormat = static_cast<AVPixelFormat>(Frame->format);

  TPicturePlanes Formatted = PlanesOf(Frame);
  if (Ost.VideoCrop && CropView(Formatted, PlanesOf(Frame), InFormat, Ost.TopBand, Ost.LeftBand) < 0) {
    Engine.Log(0, "error cropping picture");
    return false;
  }
  // The decoder's real picture decides, not what the file said before decoding.
  const int SourceWidth = Frame->width - Engine.FrameLeftBand - Engine.FrameRightBand;
  const int SourceHeight = Frame->height - Engine.FrameTopBand - Engine.FrameBottomBand;
  const int InnerWidth = Enc->width - Ost.PadLeft - Ost.PadRight;
  const int InnerHeight = Enc->height - Ost.PadTop - Ost.PadBottom;
  if (SourceWidth <= 0 || SourceHeight <= 0) {
    Engine.Log(0, "error cropping picture");
    return false;
  }
  const bool Scale =
      Ost.VideoResample || InFormat != Enc->pix_fmt || SourceWidth != InnerWidth || SourceHeight != InnerHeight;

  if (!Scale && !Ost.VideoPad) {
    // The decoded picture itself, seen through the crop, goes to the encoder.
    if (av_frame_ref(Out, Frame) < 0) throw FFMpegException("av_malloc fail");
    SetPlanes(Out, Formatted);
    Out->width = Enc->width;
    Out->height = Enc->height;
    return true;
  }

  if (Ost.PicturePool.GetPicture(Out, Enc->pix_fmt, Enc->width, Enc->height) < 0)
    throw FFMpegException("Cannot allocate temp picture, check pix fmt");
  const TPicturePlanes Final = PlanesOf(Out);
  if (Scale) {
    TPicturePlanes Target = Final;
    if (Ost.VideoPad && CropView(Target, Final, Enc->pix_fmt, Ost.PadTop, Ost.PadLeft) < 0) {
      av_frame_unref(Out);
      Engine.Log(0, "error padding picture");
      return false;
    }
    // The cached-context call frees the old context itself when it cannot reuse it.
    Ost.ScaleContext.reset(sws_getCachedContext(Ost.ScaleContext.release(), SourceWidth, SourceHeight, InFormat,
                                                InnerWidth, InnerHeight, Enc->pix_fmt, Engine.SwsFlags, nullptr,
                                                nullptr, nullptr));
    if (!Ost.ScaleContext) throw FFMpegException("Cannot get resampling context");
    sws_scale(Ost.ScaleContext.get(), Formatted.Data, Formatted.LineSize, 0, SourceHeight, Target.Data,
              Target.LineSize);
  }
  if (Ost.VideoPad) {
    TPicturePlanes Padded = Final;
    if (PadPicture(Padded, Scale ? nullptr : &Formatted, Enc->pix_fmt, Enc->width, Enc->height, Ost.PadTop,
                   Ost.PadBottom, Ost.PadLeft, Ost.PadRight, Engine.PadColor) < 0) {
      av_frame_unref(Out);
      Engine.Log(0, "error padding picture");
      return false;
    }
  }
  return true;
}
