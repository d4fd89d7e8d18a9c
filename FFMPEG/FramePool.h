#pragma once
// Reused picture and sample buffers for frames handed to encoders. An encoder may keep a reference
// to a frame it was given (B-frames, look-ahead), so the next frame cannot simply overwrite the
// last one; taking buffers from a pool gives a fresh one when the old is still held, without a
// new allocation once the pool has warmed up.

extern "C" {
#include <libavutil/buffer.h>
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
#include <libavutil/samplefmt.h>
}

class TFramePool {
 public:
  TFramePool() = default;
  ~TFramePool();
  TFramePool(const TFramePool&) = delete;
  TFramePool& operator=(const TFramePool&) = delete;

  // Gives Frame (which must hold no buffers) a picture of Width x Height in Format. Returns 0 or
  // FFmpeg's negative error code.
  int GetPicture(AVFrame* Frame, AVPixelFormat Format, int Width, int Height);
  // Gives Frame room for Samples samples of Channels channels in Format; Frame's channel layout is
  // set to the default one for Channels.
  int GetSamples(AVFrame* Frame, AVSampleFormat Format, int Channels, int Samples);

 private:
  AVBufferRef* Take(int Size);

  AVBufferPool* FPool = nullptr;
  int FSize = 0;
};
