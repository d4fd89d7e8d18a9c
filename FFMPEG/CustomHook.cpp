// The custom frame hook's round trip: the picture to RGB, into the bitmap, through the handler, and
// back.

#include "CustomHook.h"

#include <cstring>
#include <exception>

namespace {

// Scaler from one format to another at the same size, reusing Scaler when it already fits.
bool CachedScaler(TScalerPtr& Scaler, int Width, int Height, AVPixelFormat From, AVPixelFormat To) {
  Scaler.reset(sws_getCachedContext(Scaler.release(), Width, Height, From, Width, Height, To, SWS_BICUBIC, nullptr,
                                    nullptr, nullptr));
  return Scaler != nullptr;
}

}  // namespace

bool TCustomHookPicture::Run(AVFrame* Picture, AVPixelFormat RgbFormat, const TCall& Call, const TLogCall& LogError) {
  const int Width = Picture->width, Height = Picture->height;
  const AVPixelFormat Format = static_cast<AVPixelFormat>(Picture->format);
  // Made at the first picture, and again should the stream's size change, so that rows always fit.
  if (!FBitmap || FBitmap->Width() != Width || FBitmap->Height() != Height)
    FBitmap = std::make_unique<THookBitmap>(Width, Height);

  // The RGB picture is the picture itself when it is in that format already.
  AVFrame* Rgb = Picture;
  if (Format != RgbFormat) {
    if (!FRgbPicture || FRgbPicture->width != Width || FRgbPicture->height != Height) {
      FRgbPicture.reset(av_frame_alloc());
      if (!FRgbPicture) return true;
      FRgbPicture->format = RgbFormat;
      FRgbPicture->width = Width;
      FRgbPicture->height = Height;
      if (av_frame_get_buffer(FRgbPicture.get(), 0) < 0) {
        FRgbPicture.reset();
        LogError("hook buf malloc error.");
        return true;
      }
    }
    if (!CachedScaler(FToRgb, Width, Height, Format, RgbFormat)) {
      LogError("Cannot initialize the toRGB conversion context");
      return false;
    }
    Rgb = FRgbPicture.get();
    sws_scale(FToRgb.get(), Picture->data, Picture->linesize, 0, Height, Rgb->data, Rgb->linesize);
  }
  const size_t RowBytes = static_cast<size_t>(FBitmap->BytesPerLine());
  for (int Row = 0; Row < Height; ++Row)
    std::memcpy(FBitmap->ScanLine(Row), Rgb->data[0] + static_cast<ptrdiff_t>(Row) * Rgb->linesize[0], RowBytes);

  bool Update = true, Stop = false;
  {
    std::lock_guard<THookBitmap> Canvas(*FBitmap);
    try {
      Call(*FBitmap, Update, Stop);
    } catch (const std::exception& Error) {
      LogError(std::string("Error occurs OnCustomHook: ") + Error.what());
      Update = false;
    } catch (...) {
      // Whatever the handler throws, only its picture is lost: the run goes on.
      LogError("Error occurs OnCustomHook: unknown error");
      Update = false;
    }
  }
  if (Update) {
    for (int Row = 0; Row < Height; ++Row)
      std::memcpy(Rgb->data[0] + static_cast<ptrdiff_t>(Row) * Rgb->linesize[0], FBitmap->ScanLine(Row), RowBytes);
    if (Rgb != Picture) {
      if (!CachedScaler(FFromRgb, Width, Height, RgbFormat, Format)) {
        LogError("Cannot initialize the fromRGB conversion context");
        return false;
      }
      sws_scale(FFromRgb.get(), Rgb->data, Rgb->linesize, 0, Height, Picture->data, Picture->linesize);
    }
  }
  return !Stop;
}

void TCustomHookPicture::Clear() {
  FBitmap.reset();
  FRgbPicture.reset();
  FToRgb.reset();
  FFromRgb.reset();
}
