#include "StreamDecoders.h"

#include <algorithm>

#include "PacketPrints.h"

namespace {
constexpr AVRational MicrosecondBase{1, 1'000'000};
}

// The decoder of one picture or sound stream and what it gave.
struct TStreamDecoders::TDecoder {
  // What is needed of the stream, copied: a witness outlives the muxer's streams.
  bool Sound = false;
  AVRational TimeBase{1, 1};
  AVRational FrameRate{0, 1};
  TCodecContextPtr Codec;
  // Hears what the decoder's own threads report; goes before the context it names.
  std::unique_ptr<TCodecLogListenerScope> Listening;
  TPictureSpan Span;  // in the stream's time base
  int64_t Pictures = 0;
  int64_t Samples = 0;
};

TStreamDecoders::TStreamDecoders(int ThreadCount) : FThreadCount(ThreadCount) {}

TStreamDecoders::~TStreamDecoders() = default;

bool TStreamDecoders::Open(const AVFormatContext& File) {
  FStart = File.start_time == AV_NOPTS_VALUE ? 0 : File.start_time;
  FFrame.reset(av_frame_alloc());
  if (!FFrame) {
    Fault("out of memory", -1);
    return false;
  }
  FDecoders.resize(File.nb_streams);
  for (unsigned Index = 0; Index < File.nb_streams; ++Index) {
    const AVStream* Stream = File.streams[Index];
    if (!IsCheckedStream(*Stream->codecpar, Stream->disposition)) continue;
    FDecoders[Index] = std::make_unique<TDecoder>();
    OpenDecoder(*FDecoders[Index], Stream);
  }
  return true;
}

void TStreamDecoders::OpenDecoder(TDecoder& Decoder, const AVStream* Stream) {
  Decoder.Sound = Stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO;
  Decoder.TimeBase = Stream->time_base;
  Decoder.FrameRate = Stream->avg_frame_rate;
  const AVCodec* Codec = avcodec_find_decoder(Stream->codecpar->codec_id);
  if (!Codec) {
    Fault(std::string("no decoder for ") + avcodec_get_name(Stream->codecpar->codec_id), -1);
    return;
  }
  TCodecContextPtr Context(avcodec_alloc_context3(Codec));
  if (!Context || avcodec_parameters_to_context(Context.get(), Stream->codecpar) < 0) {
    Fault("out of memory", -1);
    return;
  }
  Context->pkt_timebase = Stream->time_base;
  // What the decoder's own threads report reaches this object through the context's listener. Not
  // AV_EF_EXPLODE: FFmpeg 5.1's MPEG-4 decoder then aborts the process on a damaged picture (an
  // assertion in decode.c).
  Context->thread_count = FThreadCount;
  // Damage shows where the bitstream is read, not in the finished pixels: the steps that only
  // polish them are left out (H.264's deblocking is a fifth of its decoding time).
  Context->skip_loop_filter = AVDISCARD_ALL;
  Context->skip_idct = AVDISCARD_ALL;
  Context->flags2 |= AV_CODEC_FLAG2_FAST;
  Decoder.Listening = std::make_unique<TCodecLogListenerScope>(Context.get(), *this);
  int Opened = 0;
  {
    std::lock_guard<std::mutex> Guard(CodecLock);
    Opened = avcodec_open2(Context.get(), Codec, nullptr);
  }
  if (Opened < 0) {
    Fault(std::string("the ") + Codec->name + " decoder did not open: " + AVErrorText(Opened), -1);
    return;
  }
  Decoder.Codec = std::move(Context);
}

void TStreamDecoders::Send(const AVPacket& Packet) {
  if (!FFrame || Packet.stream_index < 0 || static_cast<std::size_t>(Packet.stream_index) >= FDecoders.size()) return;
  TDecoder* Decoder = FDecoders[static_cast<std::size_t>(Packet.stream_index)].get();
  if (Decoder && Decoder->Codec) SendTo(*Decoder, &Packet);
}

// Gives Packet (null: the end) to its decoder and takes every frame it has ready.
void TStreamDecoders::SendTo(TDecoder& Decoder, const AVPacket* Packet) {
  const int64_t At = Packet && Packet->pts != AV_NOPTS_VALUE ? Time(Packet->pts, Decoder.TimeBase) : FLastTime.load();
  if (Packet) FLastTime = At;
  const int Sent = avcodec_send_packet(Decoder.Codec.get(), Packet);
  if (Sent < 0 && Sent != AVERROR_EOF) Fault(AVErrorText(Sent), At);
  for (;;) {
    const int Got = avcodec_receive_frame(Decoder.Codec.get(), FFrame.get());
    if (Got == AVERROR(EAGAIN) || Got == AVERROR_EOF) return;
    if (Got < 0) {
      Fault(AVErrorText(Got), At);
      return;
    }
    Take(Decoder, *FFrame);
    av_frame_unref(FFrame.get());
  }
}

void TStreamDecoders::Take(TDecoder& Decoder, const AVFrame& Frame) {
  const int64_t Pts = Frame.best_effort_timestamp;
  const bool Sound = Decoder.Sound;
  if (Frame.decode_error_flags)
    Fault(Sound ? "a damaged sound frame" : "a damaged picture",
          Pts == AV_NOPTS_VALUE ? FLastTime.load() : Time(Pts, Decoder.TimeBase));
  if (Sound) {
    Decoder.Samples += Frame.nb_samples;
    return;
  }
  ++Decoder.Pictures;
  Decoder.Span.Add(Pts, Frame.pkt_duration, Decoder.FrameRate, Decoder.TimeBase);
}

void TStreamDecoders::Finish(TDecodedFile& Result) {
  // What the decoders still hold.
  for (const auto& Decoder : FDecoders)
    if (FFrame && Decoder && Decoder->Codec) SendTo(*Decoder, nullptr);
  for (const auto& Decoder : FDecoders) {
    if (!Decoder || !Decoder->Codec) continue;
    Result.Pictures += Decoder->Pictures;
    Result.Samples += Decoder->Samples;
    Result.PictureLength = std::max(Result.PictureLength, Decoder->Span.Microseconds(Decoder->TimeBase));
    if (Decoder->Samples > 0 && Decoder->Codec->sample_rate > 0)
      Result.SoundLength =
          std::max(Result.SoundLength, av_rescale(Decoder->Samples, 1'000'000, Decoder->Codec->sample_rate));
  }
  std::lock_guard<std::mutex> Guard(FFaultLock);
  Result.Error = FError;
  Result.ErrorAt = FErrorAt;
}

// A stream time as microseconds from the file's start.
int64_t TStreamDecoders::Time(int64_t Value, AVRational TimeBase) const {
  return std::max<int64_t>(0, av_rescale_q(Value, TimeBase, MicrosecondBase) - FStart);
}

void TStreamDecoders::Fault(const std::string& What, int64_t At) {
  std::lock_guard<std::mutex> Guard(FFaultLock);
  if (!FError.empty()) return;
  FError = What;
  FErrorAt = At;
}
