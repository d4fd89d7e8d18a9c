/*
 * Wraps the opencore-amrnb coder as a TEncoder. Open checks that the context is 8 kHz mono 16-bit,
 * starts the coder and snaps the bit rate to the nearest of the eight modes. SendFrame codes one
 * frame into a single buffered packet, which ReceivePacket hands out, so the two calls must
 * alternate. A null frame starts draining; after that, ReceivePacket returns end of file once the
 * buffer is empty.
 */
#include "AmrNbEncoder.h"

#include <cstdlib>
#include <cstring>

extern "C" {
#include <libavutil/channel_layout.h>
#include <opencore-amrnb/interf_enc.h>
}

namespace {

// The index is the coding mode, 0 to 7, and the value is its bit rate.
constexpr int ModeBitRates[] = {4750, 5150, 5900, 6700, 7400, 7950, 10200, 12200};

}  // namespace

int TAmrNbEncoder::ModeForBitRate(int64_t BitRate) {
  int Best = 0;
  for (int Mode = 1; Mode < 8; ++Mode)
    if (std::llabs(ModeBitRates[Mode] - BitRate) < std::llabs(ModeBitRates[Best] - BitRate)) Best = Mode;
  return Best;
}

// Mode indexes the table directly, so it must be 0 to 7.
int TAmrNbEncoder::BitRateOfMode(int Mode) { return ModeBitRates[Mode]; }

const AVSampleFormat* TAmrNbEncoder::SampleFormats() const {
  static const AVSampleFormat Formats[] = {AV_SAMPLE_FMT_S16, AV_SAMPLE_FMT_NONE};
  return Formats;
}

TAmrNbEncoder::~TAmrNbEncoder() {
  if (FState) Encoder_Interface_exit(FState);
}

int TAmrNbEncoder::Open(AVCodecContext* Context, AVDictionary** /*Options*/) {
  if (Context->sample_rate != SampleRate) {
    av_log(Context, AV_LOG_ERROR, "Only 8000Hz sample rate supported\n");
    return AVERROR(ENOSYS);
  }
  if (Context->ch_layout.nb_channels != 1) {
    av_log(Context, AV_LOG_ERROR, "Only mono supported\n");
    return AVERROR(ENOSYS);
  }
  // An unset format is accepted because Open sets S16 below.
  if (Context->sample_fmt != AV_SAMPLE_FMT_S16 && Context->sample_fmt != AV_SAMPLE_FMT_NONE) {
    av_log(Context, AV_LOG_ERROR, "Only 16-bit samples supported\n");
    return AVERROR(EINVAL);
  }
  FState = Encoder_Interface_init(0);
  if (!FState) return AVERROR(ENOMEM);
  FMode = ModeForBitRate(Context->bit_rate);
  // For example, a requested 12000 becomes mode 7 at 12200, with a warning.
  if (Context->bit_rate != ModeBitRates[FMode])
    av_log(Context, AV_LOG_WARNING, "bitrate not supported: use %d\n", ModeBitRates[FMode]);
  Context->bit_rate = ModeBitRates[FMode];
  Context->sample_fmt = AV_SAMPLE_FMT_S16;
  Context->frame_size = FrameSamples;
  Context->initial_padding = 0;
  if (Context->time_base.num == 0) Context->time_base = AVRational{1, SampleRate};
  return 0;
}

int TAmrNbEncoder::SendFrame(const AVFrame* Frame) {
  if (!FState) return AVERROR(EINVAL);
  if (FDraining) return AVERROR_EOF;
  if (!Frame) {
    FDraining = true;
    return 0;
  }
  // Only one packet is held, so another frame is refused until ReceivePacket takes it.
  if (FHavePacket) return AVERROR(EAGAIN);
  if (Frame->format != AV_SAMPLE_FMT_S16 || Frame->nb_samples > FrameSamples || Frame->nb_samples < 0)
    return AVERROR(EINVAL);

  // The zero-filled buffer pads a short last frame with silence.
  short Speech[FrameSamples] = {};
  std::memcpy(Speech, Frame->data[0], static_cast<std::size_t>(Frame->nb_samples) * sizeof(short));
  const int Size = Encoder_Interface_Encode(FState, static_cast<Mode>(FMode), Speech, FPacketData, 0);
  if (Size <= 0) return AVERROR_EXTERNAL;
  FPacketSize = Size;
  FPacketPts = Frame->pts;
  FPacketDuration = FrameSamples;
  FHavePacket = true;
  return 0;
}

int TAmrNbEncoder::ReceivePacket(AVPacket* Packet) {
  // EAGAIN asks for another frame; after draining with nothing held, the stream is over.
  if (!FHavePacket) return FDraining ? AVERROR_EOF : AVERROR(EAGAIN);
  const int Result = av_new_packet(Packet, FPacketSize);
  if (Result < 0) return Result;
  std::memcpy(Packet->data, FPacketData, static_cast<std::size_t>(FPacketSize));
  Packet->pts = Packet->dts = FPacketPts;
  Packet->duration = FPacketDuration;
  // Each packet is marked as a key packet.
  Packet->flags |= AV_PKT_FLAG_KEY;
  FHavePacket = false;
  return 0;
}
