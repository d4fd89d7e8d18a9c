// The reading side of a run: chooses the input file to read next, reads its packets, mends their
// timestamps, decodes them (or passes them on to be copied) and makes a work item of each picture,
// block of samples, subtitle, copied packet and end of a stream, which it hands to the writing side.
// It runs on a thread of its own beside the worker when the run allows it (RunLoop.cpp).

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "RunState.h"
#include "TextFormat.h"

extern "C" {
#include <libavutil/time.h>
#include <libswresample/swresample.h>
}

namespace {

// The time one video frame of Stream lasts, in microseconds; 0 when the stream does not say.
int64_t FrameDuration(const AVCodecContext* Codec, const AVStream* Stream) {
  for (AVRational Rate : {Codec->framerate, Stream->avg_frame_rate, Stream->r_frame_rate})
    if (Rate.num > 0 && Rate.den > 0) return av_rescale_q(1, av_inv_q(Rate), AV_TIME_BASE_Q);
  return 0;
}

// Float sound takes the volume before it becomes 16-bit, so that it is rounded once; scaling the
// 16-bit samples rounds them twice, and the noise that leaves costs the encoders time (FFmpeg's AAC
// encoder worked 16 % longer on a clean tone). Values past full scale are clipped when they become
// 16-bit. False when the samples are not float: those are scaled as 16-bit samples.
bool ScaleFloatVolume(AVFrame* Frame, int32_t VolumeScale) {
  const auto Format = static_cast<AVSampleFormat>(Frame->format);
  if (Format != AV_SAMPLE_FMT_FLT && Format != AV_SAMPLE_FMT_FLTP) return false;
  if (av_frame_make_writable(Frame) < 0) return false;
  const float Gain = static_cast<float>(VolumeScale) / 256;
  const bool Planar = Format == AV_SAMPLE_FMT_FLTP;
  const int Channels = Frame->ch_layout.nb_channels;
  const int Planes = Planar ? Channels : 1, PerPlane = Frame->nb_samples * (Planar ? 1 : Channels);
  for (int Plane = 0; Plane < Planes; ++Plane) {
    float* Samples = reinterpret_cast<float*>(Frame->extended_data[Plane]);
    for (int I = 0; I < PerPlane; ++I) Samples[I] *= Gain;
  }
  return true;
}

void ScaleVolume(uint8_t* Data, int Size, int32_t VolumeScale) {
  int16_t* Samples = reinterpret_cast<int16_t*>(Data);
  for (int I = 0; I < Size / 2; ++I) {
    const int32_t Scaled = (Samples[I] * VolumeScale + 128) >> 8;
    Samples[I] = static_cast<int16_t>(std::clamp(Scaled, -32768, 32767));
  }
}

}  // namespace

bool TRun::FeedsStreams(int32_t IstIndex, bool Encoded) const {
  for (const auto& Ost : OutputStreams)
    if (Ost->SourceIndex == IstIndex && (Ost->EncodingNeeded != 0) == Encoded) return true;
  return false;
}

int32_t TRun::ChooseInputFile() {
  if (Queue) return InputFileTable[0].EofReached || OutputStreams.empty() ? -1 : 0;
  // The input that feeds the least advanced output goes next.
  double OutputMin = 1e100, InputMin = 1e100;
  int32_t FileIndex = -1;
  for (const auto& Ost : OutputStreams) {
    const TInputStream& Ist = *InputStreams[Ost->SourceIndex];
    const double Opts = OutputPosition(*Ost);
    const double Ipts = static_cast<double>(Ist.Reading.Clock.Pts);
    if (!InputFileTable[Ist.FileIndex].EofReached) {
      if (Ipts < InputMin) {
        InputMin = Ipts;
        if (Engine.InputSync) FileIndex = Ist.FileIndex;
      }
      if (Opts < OutputMin) {
        OutputMin = Opts;
        if (!Engine.InputSync) FileIndex = Ist.FileIndex;
      }
    }
    const int Type = Ost->Codec->codec_type;
    if (Type >= 0 && Type < 4 && Ost->FrameNumber >= Engine.MaxFrames[Type]) return -1;
  }
  if (FileIndex < 0) return -1;
  if (static_cast<double>(Engine.RecordingTime) / 1000000 <= OutputMin) return -1;
  if (Engine.LimitFileSize != 0 && Engine.OutputFiles[0]->pb &&
      avio_tell(Engine.OutputFiles[0]->pb) > static_cast<int64_t>(std::min<uint64_t>(Engine.LimitFileSize, INT64_MAX)))
    return -1;
  return FileIndex;
}

void TRun::ReadInputs() {
  while (!ReadingStopped()) {
    Engine.FPauseGate.Pass();
    if (ReadingStopped()) break;
    const int32_t FileIndex = ChooseInputFile();
    if (FileIndex < 0) break;

    AVFormatContext* Input = Engine.InputFiles[FileIndex].get();
    AVPacket* Packet = Read.Packet.get();
    if (av_read_frame(Input, Packet) < 0) {
      InputFileTable[FileIndex].EofReached = 1;
      // The end came early because the file shrank (cut by another program): what was made is not
      // the whole input, so the run fails rather than end as done.
      if (Engine.InputSizes[FileIndex] > 0 && Input->pb && avio_size(Input->pb) < Engine.InputSizes[FileIndex])
        throw FFMpegException(std::string(Input->url ? Input->url : "") + ": the file was cut short while it was read");
      if (Engine.Shortest) break;
      continue;
    }
    if (Engine.DoPktDump)
      av_pkt_dump_log2(nullptr, AV_LOG_DEBUG, Packet, Engine.DoHexDump, Input->streams[Packet->stream_index]);

    const TInputFile& File = InputFileTable[FileIndex];
    if (Packet->stream_index < File.StreamCount && !InputStreams[File.FirstStream + Packet->stream_index]->Discard) {
      const int32_t IstIndex = File.FirstStream + Packet->stream_index;
      TInputStream& Ist = *InputStreams[IstIndex];
      const AVRational TimeBase = Ist.Stream->time_base;
      const int64_t Offset = av_rescale_q(Read.TsOffsets[FileIndex], AV_TIME_BASE_Q, TimeBase);
      if (Packet->dts != AV_NOPTS_VALUE) Packet->dts += Offset;
      if (Packet->pts != AV_NOPTS_VALUE) Packet->pts += Offset;
      const double Scale = Engine.InputTsScales[FileIndex][Packet->stream_index];
      if (Scale != 0) {
        if (Packet->pts != AV_NOPTS_VALUE) Packet->pts = std::llrint(static_cast<double>(Packet->pts) * Scale);
        if (Packet->dts != AV_NOPTS_VALUE) Packet->dts = std::llrint(static_cast<double>(Packet->dts) * Scale);
      }
      if (Packet->dts != AV_NOPTS_VALUE && Ist.Reading.Clock.NextPts != AV_NOPTS_VALUE) {
        const int64_t Dts = av_rescale_q(Packet->dts, TimeBase, AV_TIME_BASE_Q);
        const int64_t Delta = Dts - Ist.Reading.Clock.NextPts;
        if ((std::llabs(Delta) > static_cast<int64_t>(Engine.DtsDeltaThreshold * 1000000.0) ||
             Dts + 1 < Ist.Reading.Clock.Pts) &&
            !Engine.CopyTs) {
          Read.TsOffsets[Ist.FileIndex] -= Delta;
          if (Engine.Verbose > 2 && Engine.LogHandler)
            Engine.Log(1, FormatText("timestamp discontinuity %lld, new offset= %lld", static_cast<long long>(Delta),
                                     static_cast<long long>(Read.TsOffsets[Ist.FileIndex])));
          const int64_t Shift = av_rescale_q(Delta, AV_TIME_BASE_Q, TimeBase);
          Packet->dts -= Shift;
          if (Packet->pts != AV_NOPTS_VALUE) Packet->pts -= Shift;
        }
      }
      if (Ist.RateEmu) PaceInput(Ist, Packet);
      if (OutputPacket(Ist, IstIndex, Packet) < 0 && Engine.Verbose >= 0 && Engine.LogHandler)
        Engine.Log(1, FormatText("Error while decoding stream #%d.%d", Ist.FileIndex, Ist.Index));
    }
    av_packet_unref(Packet);
  }
}

void TRun::PaceInput(TInputStream& Ist, const AVPacket* Packet) {
  const int64_t Timestamp = Packet->dts != AV_NOPTS_VALUE ? Packet->dts : Packet->pts;
  if (Timestamp == AV_NOPTS_VALUE) return;
  const int64_t Position = av_rescale_q(Timestamp, Ist.Stream->time_base, AV_TIME_BASE_Q);
  if (Ist.Reading.FirstPosition == AV_NOPTS_VALUE) {
    Ist.Reading.FirstPosition = Position;
    Ist.Reading.Start = av_gettime_relative();
  }
  // Sleeps only when more than 50 ms ahead, in short steps so that a stop request is seen.
  constexpr int64_t Slack = 50000, Step = 20000;
  for (;;) {
    const int64_t Ahead = (Position - Ist.Reading.FirstPosition) - (av_gettime_relative() - Ist.Reading.Start);
    if (Ahead <= Slack || ReadingStopped()) return;
    av_usleep(static_cast<unsigned>(std::min(Ahead, Step)));
  }
}

void TRun::DrainDecoders() {
  for (int32_t I = 0; I < static_cast<int32_t>(InputStreams.size()) && !StopReading; ++I) {
    Engine.FPauseGate.Pass();  // a pause also holds the draining
    if (InputStreams[I]->DecodingNeeded) OutputPacket(*InputStreams[I], I, nullptr);
  }
}

TWorkItem* TRun::NewWorkItem(TWorkKind Kind, int32_t IstIndex) {
  TWorkItem* Item = Queue ? Queue->Reserve() : InlineItem.get();
  if (!Item) throw TReadingStopped();
  Item->Clear();
  Item->Kind = Kind;
  Item->IstIndex = IstIndex;
  const std::vector<int32_t>& Carried = InputStreams[IstIndex]->ClockStreams;
  Item->Clocks.resize(Carried.size());
  for (std::size_t I = 0; I < Carried.size(); ++I)
    Item->Clocks[I] = TStreamClock{Carried[I], InputStreams[Carried[I]]->Reading.Clock};
  return Item;
}

void TRun::SubmitWorkItem(TWorkItem& Item) {
  if (Queue) {
    Queue->Push();
    return;
  }
  HandleWorkItem(Item);  // on one thread the writing side's work is done at once
  Item.Clear();
}

int TRun::OutputPacket(TInputStream& Ist, int32_t IstIndex, const AVPacket* Packet) {
  if (Ist.Reading.Clock.NextPts == AV_NOPTS_VALUE) Ist.Reading.Clock.NextPts = Ist.Reading.Clock.Pts;
  if (Packet && Packet->dts != AV_NOPTS_VALUE)
    Ist.Reading.Clock.NextPts = Ist.Reading.Clock.Pts =
        av_rescale_q(Packet->dts, Ist.Stream->time_base, AV_TIME_BASE_Q);
  const AVMediaType Type = Ist.Stream->codecpar->codec_type;
  const bool Started = Engine.StartTime == 0 || Ist.Reading.Clock.Pts >= Engine.StartTime;

  // Outputs that take the packet as it is.
  if (Packet && Started && FeedsStreams(IstIndex, false)) {
    TWorkItem* Item = NewWorkItem(TWorkKind::CopiedPacket, IstIndex);
    if (av_packet_ref(Item->Packet.get(), Packet) < 0) throw FFMpegException("av_malloc fail");
    SubmitWorkItem(*Item);
  }

  if (!Ist.DecodingNeeded) {
    if (!Packet) return 0;
    Ist.Reading.Clock.Pts = Ist.Reading.Clock.NextPts;
    const AVCodecParameters* Par = Ist.Stream->codecpar;
    if (Type == AVMEDIA_TYPE_AUDIO && Par->frame_size > 0 && Par->sample_rate > 0)
      Ist.Reading.Clock.NextPts += static_cast<int64_t>(1000000) * Par->frame_size / Par->sample_rate;
    else if (Type == AVMEDIA_TYPE_VIDEO)
      Ist.Reading.Clock.NextPts += FrameDuration(Ist.Codec, Ist.Stream);
    return 0;
  }

  if (Type == AVMEDIA_TYPE_SUBTITLE) {
    if (!Packet) return 0;
    Ist.Reading.Clock.Pts = Ist.Reading.Clock.NextPts;
    AVSubtitle Subtitle{};
    int Got = 0;
    if (avcodec_decode_subtitle2(Ist.Codec, &Subtitle, &Got, const_cast<AVPacket*>(Packet)) < 0) return -1;
    if (Got && Started && FeedsStreams(IstIndex, true)) {
      TWorkItem* Item;
      try {
        Item = NewWorkItem(TWorkKind::Subtitle, IstIndex);
      } catch (...) {
        avsubtitle_free(&Subtitle);
        throw;
      }
      Item->Subtitle = Subtitle;  // the item frees it
      Item->HasSubtitle = true;
      Item->SubtitlePts = Packet->pts;
      SubmitWorkItem(*Item);
    } else if (Got) {
      avsubtitle_free(&Subtitle);
    }
    return 0;
  }
  if (Type != AVMEDIA_TYPE_AUDIO && Type != AVMEDIA_TYPE_VIDEO) return -1;

  const int Sent = avcodec_send_packet(Ist.Codec, Packet);  // no packet: the decoder gives what it holds
  if (Sent < 0 && Sent != AVERROR_EOF) return -1;
  int Frames = 0;
  for (;;) {
    const int Received = avcodec_receive_frame(Ist.Codec, Read.DecodedFrame.get());
    if (Received == AVERROR(EAGAIN) || Received == AVERROR_EOF) break;
    if (Received < 0) return -1;
    if (++Frames == 2 && Packet && Engine.Verbose > 0 && Engine.LogHandler && !Ist.Reading.ToldMultipleFrames) {
      Ist.Reading.ToldMultipleFrames = true;
      Engine.Log(0, FormatText("Multiple frames in a packet from stream %d", Packet->stream_index));
    }
    Ist.Reading.Clock.Pts = Ist.Reading.Clock.NextPts;
    if (Type == AVMEDIA_TYPE_VIDEO && Engine.SourceTimeBase) {
      // Pictures that keep their source's times take each one's own, as the decoder gives it: the
      // last one, out of the decoder at the end, comes no frame of the header's rate after the one
      // before but when the source has it.
      const AVFrame* Picture = Read.DecodedFrame.get();
      const int64_t Own =
          Picture->best_effort_timestamp != AV_NOPTS_VALUE ? Picture->best_effort_timestamp : Picture->pkt_dts;
      if (Own != AV_NOPTS_VALUE) Ist.Reading.Clock.Pts = av_rescale_q(Own, Ist.Stream->time_base, AV_TIME_BASE_Q);
      Ist.Reading.Clock.NextPts = Ist.Reading.Clock.Pts;
    }
    const bool FrameStarted = Engine.StartTime == 0 || Ist.Reading.Clock.Pts >= Engine.StartTime;
    if (Type == AVMEDIA_TYPE_AUDIO) {
      const bool Scaled = Engine.VolumeScale != 256 && ScaleFloatVolume(Read.DecodedFrame.get(), Engine.VolumeScale);
      const int Size = ConvertToS16(Ist, Read.DecodedFrame.get());
      if (Read.DecodedFrame->sample_rate > 0)
        Ist.Reading.Clock.NextPts +=
            static_cast<int64_t>(1000000) * Read.DecodedFrame->nb_samples / Read.DecodedFrame->sample_rate;
      if (Size > 0 && Engine.VolumeScale != 256 && !Scaled)
        ScaleVolume(Read.DecodeSamples.data(), Size, Engine.VolumeScale);
      if (Size > 0 && FrameStarted && FeedsStreams(IstIndex, true)) {
        TWorkItem* Item = NewWorkItem(TWorkKind::Samples, IstIndex);
        // The buffers change hands rather than being copied: the item's earlier one is decoded into next.
        std::swap(Item->Samples, Read.DecodeSamples);
        Item->SampleBytes = Size;
        Item->Channels = Ist.Reading.S16Channels;
        Item->Rate = Ist.Reading.S16Rate;
        SubmitWorkItem(*Item);
      }
    } else {
      Ist.Reading.Clock.NextPts += FrameDuration(Ist.Codec, Ist.Stream);
      // The picture is made ready on the writing side (where the frame hooks run), before it starts too.
      TWorkItem* Item = NewWorkItem(TWorkKind::Picture, IstIndex);
      Item->Quality = static_cast<float>(Read.DecodedFrame->quality);
      Item->Started = FrameStarted;
      av_frame_move_ref(Item->Frame.get(), Read.DecodedFrame.get());
      SubmitWorkItem(*Item);
    }
    av_frame_unref(Read.DecodedFrame.get());
  }
  if (!Packet) SubmitWorkItem(*NewWorkItem(TWorkKind::EndOfStream, IstIndex));
  return 0;
}

int TRun::ConvertToS16(TInputStream& Ist, AVFrame* Frame) {
  const int Channels = Frame->ch_layout.nb_channels;
  if (Channels <= 0 || Frame->sample_rate <= 0 || Frame->nb_samples <= 0) return 0;
  if (!Ist.Reading.ToS16 || Ist.Reading.S16Format != Frame->format || Ist.Reading.S16Channels != Channels ||
      Ist.Reading.S16Rate != Frame->sample_rate) {
    Ist.Reading.ToS16 = MakeResampler(&Frame->ch_layout, AV_SAMPLE_FMT_S16, Frame->sample_rate, &Frame->ch_layout,
                                      static_cast<AVSampleFormat>(Frame->format), Frame->sample_rate);
    if (!Ist.Reading.ToS16) return 0;
    Ist.Reading.S16Format = Frame->format;
    Ist.Reading.S16Channels = Channels;
    Ist.Reading.S16Rate = Frame->sample_rate;
  }
  const std::size_t Bytes = static_cast<std::size_t>(Frame->nb_samples) * 2 * static_cast<std::size_t>(Channels);
  if (Read.DecodeSamples.size() < std::max<std::size_t>(Bytes, 192000))
    Read.DecodeSamples.resize(std::max<std::size_t>(Bytes, 192000));
  uint8_t* Out = Read.DecodeSamples.data();
  const int Converted = swr_convert(Ist.Reading.ToS16.get(), &Out, Frame->nb_samples,
                                    const_cast<const uint8_t**>(Frame->extended_data), Frame->nb_samples);
  return Converted > 0 ? Converted * 2 * Channels : 0;
}
