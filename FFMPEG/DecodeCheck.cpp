#include "DecodeCheck.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "AVLibraries.h"
#include "CodecHolders.h"
#include "MediaSource.h"

namespace {

constexpr AVRational MicrosecondBase{1, 1'000'000};

// The decoder of one picture or sound stream and what it gave.
struct TStreamDecoder {
  AVStream* Stream = nullptr;
  TCodecContextPtr Codec;
  // Hears what the decoder's own threads report; goes before the context it names.
  std::unique_ptr<TCodecLogListenerScope> Listening;
  int64_t First = AV_NOPTS_VALUE;  // in the stream's time base
  int64_t End = AV_NOPTS_VALUE;
  int64_t Pictures = 0;
  int64_t Samples = 0;
};

// Reads the file on the calling thread, and hears the errors the libraries report there.
class TFileDecoder : public TThreadLogListener {
 public:
  explicit TFileDecoder(TDecodedFile& Result) : FResult(Result) {}

  // A decoder that meets damage conceals it and says so in its log ("ac-tex damaged at 3 7"), on
  // this thread or on one of its own.
  void HeardError(const std::string& Text) override { Fault(Text, FLastTime); }

  // Opens Path and a decoder for each picture and sound stream; false when it is no media file.
  bool Open(const std::string& Path) {
    AVFormatContext* Opened = nullptr;
    if (OpenMediaInput(Opened, Path, nullptr, nullptr, FDeadline) < 0) return false;
    FFormat.reset(Opened);
    if (avformat_find_stream_info(FFormat.get(), nullptr) < 0) return false;
    FStart = FFormat->start_time == AV_NOPTS_VALUE ? 0 : FFormat->start_time;
    FDecoders.resize(FFormat->nb_streams);
    for (unsigned Index = 0; Index < FFormat->nb_streams; ++Index) {
      AVStream* Stream = FFormat->streams[Index];
      const AVMediaType Type = Stream->codecpar->codec_type;
      if (Type != AVMEDIA_TYPE_VIDEO && Type != AVMEDIA_TYPE_AUDIO) continue;
      // A cover picture is no part of the playing time.
      if (Stream->disposition & AV_DISPOSITION_ATTACHED_PIC) continue;
      OpenDecoder(FDecoders[Index], Stream);
    }
    return true;
  }

  void DecodeAll(const std::atomic<bool>* Stop) {
    TPacketPtr Packet(av_packet_alloc());
    FFrame.reset(av_frame_alloc());
    if (!Packet || !FFrame) {
      Fault("out of memory", -1);
      return;
    }
    for (;;) {
      if (Stop && *Stop) {
        FResult.Stopped = true;
        return;
      }
      const int Read = av_read_frame(FFormat.get(), Packet.get());
      if (Read == AVERROR_EOF) break;
      if (Read < 0) {
        Fault(AVErrorText(Read), FLastTime);
        break;
      }
      if (Packet->stream_index >= 0 && static_cast<unsigned>(Packet->stream_index) < FDecoders.size()) {
        TStreamDecoder& Decoder = FDecoders[static_cast<std::size_t>(Packet->stream_index)];
        if (Decoder.Codec) Send(Decoder, Packet.get());
      }
      av_packet_unref(Packet.get());
    }
    // What the decoders still hold.
    for (TStreamDecoder& Decoder : FDecoders)
      if (Decoder.Codec) Send(Decoder, nullptr);
    for (const TStreamDecoder& Decoder : FDecoders) Count(Decoder);
  }

 private:
  void OpenDecoder(TStreamDecoder& Decoder, AVStream* Stream) {
    Decoder.Stream = Stream;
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
    // Its own threads, one a core (the check of a single file is waited for): what they report
    // reaches this decoder through the context's listener. Not AV_EF_EXPLODE: FFmpeg 5.1's MPEG-4
    // decoder then aborts the process on a damaged picture (an assertion in decode.c).
    Context->thread_count = 0;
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

  // Gives Packet (null: the end) to its decoder and takes every frame it has ready.
  void Send(TStreamDecoder& Decoder, const AVPacket* Packet) {
    const int64_t At = Packet && Packet->pts != AV_NOPTS_VALUE ? Time(Packet->pts, Decoder.Stream) : FLastTime.load();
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

  void Take(TStreamDecoder& Decoder, const AVFrame& Frame) {
    const int64_t Pts = Frame.best_effort_timestamp;
    const bool Sound = Decoder.Stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO;
    if (Frame.decode_error_flags)
      Fault(Sound ? "a damaged sound frame" : "a damaged picture",
            Pts == AV_NOPTS_VALUE ? FLastTime.load() : Time(Pts, Decoder.Stream));
    if (Sound) {
      Decoder.Samples += Frame.nb_samples;
      return;
    }
    ++Decoder.Pictures;
    if (Pts == AV_NOPTS_VALUE) return;
    int64_t Duration = Frame.pkt_duration;
    if (Duration <= 0 && Decoder.Stream->avg_frame_rate.num > 0)
      Duration = av_rescale_q(1, av_inv_q(Decoder.Stream->avg_frame_rate), Decoder.Stream->time_base);
    Decoder.First = Decoder.First == AV_NOPTS_VALUE ? Pts : std::min(Decoder.First, Pts);
    Decoder.End = Decoder.End == AV_NOPTS_VALUE ? Pts + Duration : std::max(Decoder.End, Pts + Duration);
  }

  void Count(const TStreamDecoder& Decoder) {
    if (!Decoder.Codec) return;
    FResult.Pictures += Decoder.Pictures;
    FResult.Samples += Decoder.Samples;
    if (Decoder.First != AV_NOPTS_VALUE)
      FResult.PictureLength = std::max(
          FResult.PictureLength, av_rescale_q(Decoder.End - Decoder.First, Decoder.Stream->time_base, MicrosecondBase));
    if (Decoder.Samples > 0 && Decoder.Codec->sample_rate > 0)
      FResult.SoundLength =
          std::max(FResult.SoundLength, av_rescale(Decoder.Samples, 1'000'000, Decoder.Codec->sample_rate));
  }

  // A stream time as microseconds from the file's start.
  int64_t Time(int64_t Value, const AVStream* Stream) const {
    return std::max<int64_t>(0, av_rescale_q(Value, Stream->time_base, MicrosecondBase) - FStart);
  }

  void Fault(const std::string& What, int64_t At) {
    std::lock_guard<std::mutex> Guard(FFaultLock);
    if (!FResult.Error.empty()) return;
    FResult.Error = What;
    FResult.ErrorAt = At;
  }

  TDecodedFile& FResult;
  TOpenDeadline FDeadline;
  TInputFormatPtr FFormat;
  TFramePtr FFrame;
  std::vector<TStreamDecoder> FDecoders;
  int64_t FStart = 0;
  std::atomic<int64_t> FLastTime{-1};  // read by the decoders' threads when they report
  std::mutex FFaultLock;
};

}  // namespace

TDecodedFile DecodeWholeFile(const std::string& Path, const std::atomic<bool>* Stop) {
  TDecodedFile Result;
  TFileDecoder Decoder(Result);
  const TThreadLogListenerScope Listening(Decoder);
  if (!Decoder.Open(Path)) {
    Result.Error.clear();
    return Result;
  }
  Result.Opened = true;
  Decoder.DecodeAll(Stop);
  return Result;
}
