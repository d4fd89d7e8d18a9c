#pragma once
// The custom frame hook: each decoded picture is shown to a handler as a 24-bit bitmap that it may
// draw on, and what it drew goes back into the picture.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "CodecHolders.h"

// The custom hook's picture: Width x Height pixels of 24 bits, each B, G, R, rows top down. The
// canvas lock is held while the hook runs; a client that draws on the bitmap from another thread
// takes it too (Lock/Unlock, or a std::lock_guard over the bitmap).
class THookBitmap {
 public:
  THookBitmap(int Width, int Height)
      : FWidth(Width), FHeight(Height), FPixels(static_cast<size_t>(Width) * 3 * static_cast<size_t>(Height)) {}
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  int BitsPerPixel() const { return 24; }
  int BytesPerLine() const { return FWidth * 3; }
  uint8_t* ScanLine(int Row) { return FPixels.data() + static_cast<size_t>(Row) * BytesPerLine(); }
  const uint8_t* ScanLine(int Row) const { return FPixels.data() + static_cast<size_t>(Row) * BytesPerLine(); }

  void Lock() { FCanvasLock.lock(); }
  void Unlock() { FCanvasLock.unlock(); }
  void lock() { Lock(); }
  void unlock() { Unlock(); }

 private:
  int FWidth, FHeight;
  std::vector<uint8_t> FPixels;
  std::recursive_mutex FCanvasLock;
};

// What the engine keeps for the custom hook between pictures: the bitmap, the RGB picture and the
// two scalers between it and the decoder's format, all made at first use.
class TCustomHookPicture {
 public:
  // The handler: draws on the bitmap; clears Update to keep the picture as it was, sets Stop to be
  // called no more.
  using TCall = std::function<void(THookBitmap& Bitmap, bool& Update, bool& Stop)>;
  using TLogCall = std::function<void(const std::string& Text)>;

  // Shows Picture (Width x Height in Format, writable) to Call and writes back what it drew. Anything
  // Call throws is logged as "Error occurs OnCustomHook: ..." and the picture stays as it was.
  // Returns false when the hook is to stop: the handler said so, or no scaler could be had.
  bool Run(AVFrame* Picture, AVPixelFormat RgbFormat, const TCall& Call, const TLogCall& LogError);
  // Frees everything; the next Run makes it again.
  void Clear();

  THookBitmap* Bitmap() const { return FBitmap.get(); }

 private:
  std::unique_ptr<THookBitmap> FBitmap;
  TFramePtr FRgbPicture;
  TScalerPtr FToRgb;
  TScalerPtr FFromRgb;
};
