#include "FramePool.h"

extern "C" {
#include <libavcodec/defs.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/imgutils.h>
}

namespace {
constexpr int Alignment = 64;  // what the SIMD code of encoders and the scaler like best
}

TFramePool::~TFramePool() { av_buffer_pool_uninit(&FPool); }

AVBufferRef* TFramePool::Take(int Size) {
  if (Size > FSize) {
    // Buffers still held elsewhere stay valid: the old pool goes when its last buffer returns.
    av_buffer_pool_uninit(&FPool);
    FPool = av_buffer_pool_init(static_cast<size_t>(Size) + AV_INPUT_BUFFER_PADDING_SIZE, nullptr);
    FSize = FPool ? Size : 0;
  }
  return FPool ? av_buffer_pool_get(FPool) : nullptr;
}

int TFramePool::GetPicture(AVFrame* Frame, AVPixelFormat Format, int Width, int Height) {
  const int Size = av_image_get_buffer_size(Format, Width, Height, Alignment);
  if (Size < 0) return Size;
  Frame->buf[0] = Take(Size);
  if (!Frame->buf[0]) return AVERROR(ENOMEM);
  Frame->format = Format;
  Frame->width = Width;
  Frame->height = Height;
  const int Filled =
      av_image_fill_arrays(Frame->data, Frame->linesize, Frame->buf[0]->data, Format, Width, Height, Alignment);
  return Filled < 0 ? Filled : 0;
}

int TFramePool::GetSamples(AVFrame* Frame, AVSampleFormat Format, int Channels, int Samples) {
  int LineSize = 0;
  const int Size = av_samples_get_buffer_size(&LineSize, Channels, Samples, Format, Alignment);
  if (Size < 0) return Size;
  Frame->buf[0] = Take(Size);
  if (!Frame->buf[0]) return AVERROR(ENOMEM);
  Frame->format = Format;
  Frame->nb_samples = Samples;
  av_channel_layout_uninit(&Frame->ch_layout);
  av_channel_layout_default(&Frame->ch_layout, Channels);
  // Planar formats with more than eight channels would need extended_data; no output here has them.
  if (av_sample_fmt_is_planar(Format) && Channels > AV_NUM_DATA_POINTERS) return AVERROR(EINVAL);
  const int Filled = av_samples_fill_arrays(Frame->data, &Frame->linesize[0], Frame->buf[0]->data, Channels, Samples,
                                            Format, Alignment);
  Frame->extended_data = Frame->data;
  return Filled < 0 ? Filled : 0;
}
