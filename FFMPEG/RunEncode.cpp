// The bottom of the writing side: sending a frame to its encoder and writing the packets it gives
// back, and how far an output stream has come.

#include <algorithm>

#include "AVLibraries.h"
#include "PacketWitness.h"
#include "RunState.h"

extern "C" {
#include <libavutil/intreadwrite.h>
}

std::string WriteErrorText(const std::string& What, int Code) { return What + ": " + AVErrorText(Code); }

double TRun::OutputPosition(const TOutputStream& Ost) const {
  if (Ost.Codec->codec_type == AVMEDIA_TYPE_VIDEO)
    return static_cast<double>(Ost.SyncOpts) * av_q2d(Ost.Codec->time_base);
  return Ost.WrittenUntil;
}

int TRun::EncodeAndWrite(TOutputStream& Ost, const AVFrame* Frame) {
  AVCodecContext* Enc = Ost.Codec;
  const bool Video = Enc->codec_type == AVMEDIA_TYPE_VIDEO;
  const char* Failure = Video ? "Video encoding failed" : "Audio encoding failed";
  const int Sent = Ost.Encoder->SendFrame(Frame);
  if (Sent < 0 && Sent != AVERROR_EOF) throw FFMpegException(Failure);
  if (Frame && !Video && Sent >= 0) Ost.SamplesEncoded += Frame->nb_samples;
  int LastSize = 0;
  for (;;) {
    AVPacket* Packet = Write.Packet.get();
    const int Received = Ost.Encoder->ReceivePacket(Packet);
    if (Received == AVERROR(EAGAIN) || Received == AVERROR_EOF) break;
    if (Received < 0) throw FFMpegException(Failure);

    std::size_t StatsSize = 0;
    if (const uint8_t* Stats = av_packet_get_side_data(Packet, AV_PKT_DATA_QUALITY_STATS, &StatsSize);
        Stats && StatsSize >= 6) {
      Ost.LastQuality = static_cast<int32_t>(AV_RL32(Stats));
      Ost.LastPictType = Stats[4];
      for (int Plane = 0; Plane < std::min<int>(Stats[5], 3); ++Plane)
        if (StatsSize >= static_cast<std::size_t>(16 + 8 * Plane)) {
          Ost.LastErrors[Plane] = AV_RL64(Stats + 8 + 8 * Plane);
          Ost.TotalErrors[Plane] += Ost.LastErrors[Plane];
        }
    }
    LastSize = Packet->size;
    (Video ? Engine.VideoSize : Engine.AudioSize) += Packet->size;
    if (Ost.PassLogFile && Enc->stats_out) std::fputs(Enc->stats_out, Ost.PassLogFile.get());
    // Encoders give their packets no length; without one MP4 and Matroska give the last picture no
    // time and the file ends a picture short. A picture lasts a frame at the declared rate (one
    // time-base step, unless the pictures keep their source's times).
    if (Video && Packet->duration <= 0)
      Packet->duration = Enc->framerate.num > 0 && Enc->framerate.den > 0
                             ? std::max<int64_t>(1, av_rescale_q(1, av_inv_q(Enc->framerate), Enc->time_base))
                             : 1;
    av_packet_rescale_ts(Packet, Enc->time_base, Ost.Stream->time_base);
    Packet->stream_index = Ost.Index;
    WriteFrame(Ost, Packet);
  }
  return LastSize;
}

void TRun::WriteFrame(TOutputStream& Ost, AVPacket* Packet) {
  // No option can set a bitstream filter (those that would are refused), so none runs here.
  const int64_t Start = Packet->pts != AV_NOPTS_VALUE ? Packet->pts : Packet->dts;
  if (Start != AV_NOPTS_VALUE)
    Ost.WrittenUntil =
        std::max(Ost.WrittenUntil, static_cast<double>(Start + Packet->duration) * av_q2d(Ost.Stream->time_base));
  if (TPacketWitness* Witness = Engine.FinishedOutputs[Ost.FileIndex].Witness.get()) Witness->Give(*Packet);
  const int Written = av_interleaved_write_frame(Engine.OutputFiles[Ost.FileIndex].get(), Packet);
  av_packet_unref(Packet);
  if (Written < 0) throw FFMpegException(WriteErrorText("av_interleaved_write_frame()", Written));
  ++Ost.PacketsWritten;
}
