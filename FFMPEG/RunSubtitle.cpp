// Subtitle output: each decoded subtitle is encoded and written as one packet, or two for DVB
// subtitles (one shows it, the second clears it).

#include <cstring>

#include "RunState.h"

namespace {
constexpr int SubtitleBufferSize = 65536;
}

void TRun::DoSubtitleOut(TOutputStream& Ost, TInputStream& Ist, AVSubtitle* Subtitle, int64_t Pts) {
  if (Pts == AV_NOPTS_VALUE) {
    if (Engine.LogHandler) Engine.Log(0, "Subtitle packets must have a pts");
    return;
  }
  if (Write.SubtitleBuffer.size() < SubtitleBufferSize) Write.SubtitleBuffer.resize(SubtitleBufferSize);
  const bool Dvb = Ost.Codec->codec_id == AV_CODEC_ID_DVB_SUBTITLE;
  const AVRational To = Ost.Stream->time_base;
  for (int Pass = 0; Pass < (Dvb ? 2 : 1); ++Pass) {
    const int Size = avcodec_encode_subtitle(Ost.Codec, Write.SubtitleBuffer.data(), SubtitleBufferSize, Subtitle);
    if (Size <= 0) continue;
    AVPacket* Packet = Write.Packet.get();
    if (av_new_packet(Packet, Size) < 0) throw FFMpegException("av_malloc fail");
    std::memcpy(Packet->data, Write.SubtitleBuffer.data(), static_cast<std::size_t>(Size));
    Packet->stream_index = Ost.Index;
    Packet->pts = av_rescale_q(Pts, Ist.Stream->time_base, To);
    if (Dvb)
      Packet->pts +=
          av_rescale_q(Pass == 0 ? Subtitle->start_display_time : Subtitle->end_display_time, AVRational{1, 1000}, To);
    else if (Subtitle->end_display_time > Subtitle->start_display_time)
      // How long it shows: containers of text subtitles keep that as the packet's duration.
      Packet->duration =
          av_rescale_q(Subtitle->end_display_time - Subtitle->start_display_time, AVRational{1, 1000}, To);
    Packet->dts = Packet->pts;
    WriteFrame(Ost, Packet);
  }
}
