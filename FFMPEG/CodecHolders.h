#pragma once
// Owners for the codec libraries' objects. Each holder frees its object with the library's own
// function when it goes, so a record that holds them frees everything it was given on every way
// out, early returns and exceptions included, without a clean-up step of its own.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/frame.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

// Serialises every codec open and close across all engines of the process: the codec library's open
// and close are not safe to run concurrently.
extern std::mutex CodecLock;

// Closes an opened codec (under CodecLock; the caller must not hold it) and frees the context with
// the two-pass statistics that the engine gave it.
struct TCodecContextFree {
  void operator()(AVCodecContext* Context) const {
    av_freep(&Context->stats_in);
    if (avcodec_is_open(Context)) {
      std::lock_guard<std::mutex> Guard(CodecLock);
      avcodec_free_context(&Context);
    } else {
      avcodec_free_context(&Context);
    }
  }
};
// An input container: closes what it opened and frees the context.
struct TInputFormatClose {
  void operator()(AVFormatContext* Context) const { avformat_close_input(&Context); }
};
// An output container, or a context only used for its option table: closes the byte output when the
// format writes a file of its own and has one open, then frees the context.
struct TFormatContextFree {
  void operator()(AVFormatContext* Context) const {
    if (Context->pb && Context->oformat && !(Context->oformat->flags & AVFMT_NOFILE)) avio_closep(&Context->pb);
    avformat_free_context(Context);
  }
};
struct TFrameFree {
  void operator()(AVFrame* Frame) const { av_frame_free(&Frame); }
};
struct TPacketFree {
  void operator()(AVPacket* Packet) const { av_packet_free(&Packet); }
};
struct TResamplerFree {
  void operator()(SwrContext* Context) const { swr_free(&Context); }
};
struct TScalerFree {
  void operator()(SwsContext* Context) const { sws_freeContext(Context); }
};
struct TAudioFifoFree {
  void operator()(AVAudioFifo* Fifo) const { av_audio_fifo_free(Fifo); }
};
struct TFileClose {
  void operator()(FILE* File) const { std::fclose(File); }
};
// A block the libraries' allocator gave (av_malloc, av_memdup).
struct TLibraryFree {
  void operator()(void* Block) const { av_free(Block); }
};

using TCodecContextPtr = std::unique_ptr<AVCodecContext, TCodecContextFree>;
using TInputFormatPtr = std::unique_ptr<AVFormatContext, TInputFormatClose>;
using TFormatContextPtr = std::unique_ptr<AVFormatContext, TFormatContextFree>;
using TFramePtr = std::unique_ptr<AVFrame, TFrameFree>;
using TPacketPtr = std::unique_ptr<AVPacket, TPacketFree>;
using TResamplerPtr = std::unique_ptr<SwrContext, TResamplerFree>;
using TScalerPtr = std::unique_ptr<SwsContext, TScalerFree>;
using TAudioFifoPtr = std::unique_ptr<AVAudioFifo, TAudioFifoFree>;
using TFilePtr = std::unique_ptr<FILE, TFileClose>;
using TMatrixPtr = std::unique_ptr<uint16_t[], TLibraryFree>;  // 64 quantiser coefficients

// A resampler made and initialised by swr_alloc_set_opts2 and swr_init with the given arguments, or
// an empty holder when either fails. Matrix, when given, is the channel mix: for each output channel
// the gain of each input channel (the library's own mix otherwise).
inline TResamplerPtr MakeResampler(AVChannelLayout* OutLayout, AVSampleFormat OutFormat, int OutRate,
                                   AVChannelLayout* InLayout, AVSampleFormat InFormat, int InRate, int64_t Flags = 0,
                                   const double* Matrix = nullptr) {
  SwrContext* Context = nullptr;
  if (swr_alloc_set_opts2(&Context, OutLayout, OutFormat, OutRate, InLayout, InFormat, InRate, 0, nullptr) < 0)
    return TResamplerPtr();
  TResamplerPtr Resampler(Context);
  if (Flags != 0) av_opt_set_int(Context, "flags", Flags, 0);
  if (Matrix && swr_set_matrix(Context, Matrix, InLayout->nb_channels) < 0) return TResamplerPtr();
  if (swr_init(Context) < 0) return TResamplerPtr();
  return Resampler;
}
