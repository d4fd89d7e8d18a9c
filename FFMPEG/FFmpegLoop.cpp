// The transcode's second half: the main loop that reads packets, mends their timestamps and hands
// them to OutputPacket, which decodes them (or copies them) for every output stream they feed; then
// the end of the run with draining, trailers and the final report.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <thread>

#include "FFmpeg.h"
#include "RunState.h"
#include "TextFormat.h"

extern "C" {
#include <libavutil/intreadwrite.h>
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

// A failed write says what the system said ("No space left on device"); the texts for failed
// openings would blame the input file.
std::string WriteErrorText(const std::string& What, int Code) {
  char Reason[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(Code, Reason, sizeof Reason);
  return What + ": " + Reason;
}

// Gives File the name Url; false, with the old name kept, when there is no memory for the new one.
bool ReplaceUrl(AVFormatContext* File, const std::string& Url) {
  char* Copy = av_strdup(Url.c_str());
  if (!Copy) return false;
  av_free(File->url);
  File->url = Copy;
  return true;
}

}  // namespace

double TCustomFFmpeg::OutputPosition(const TOutputStream& Ost) const {
  if (Ost.Codec->codec_type == AVMEDIA_TYPE_VIDEO)
    return static_cast<double>(Ost.SyncOpts) * av_q2d(Ost.Codec->time_base);
  return Ost.WrittenUntil;
}

namespace {

// Items between the two sides: a few frames, so that memory stays flat while both sides keep busy.
constexpr std::size_t QueueCapacity = 8;

// Thrown on the reading side when the writing side has given up: the reading ends without a word,
// the writing side's own failure is what the run reports.
struct TReadingStopped {};

}  // namespace

bool TCustomFFmpeg::ReadingStopped() const { return StopRequested || FRun->StopReading; }

bool TCustomFFmpeg::CanDecodeBesideEncode() const {
  // With one input the reading side never needs the outputs' positions to choose what to read. A
  // limit that ends the run early is checked between packets against what was written so far, and
  // decoding ahead would leave the decoders in another state at that point: such runs stay on one
  // thread, so that they end exactly where they always did.
  const bool FrameLimit =
      std::any_of(std::begin(MaxFrames), std::end(MaxFrames), [](int32_t Max) { return Max != INT32_MAX; });
  return DecodeBesideEncode && std::thread::hardware_concurrency() > 1 && InputFileCount == 1 &&
         RecordingTime == INT64_MAX && LimitFileSize == 0 && !FrameLimit;
}

void TCustomFFmpeg::RunMainLoop() {
  if (!CanDecodeBesideEncode()) {
    FRun->InlineItem = std::make_unique<TWorkItem>();
    ReadInputs();
    DrainDecoders();
    return;
  }
  TFrameQueue Queue(QueueCapacity);
  struct TQueueInUse {
    TCustomFFmpeg& Engine;
    ~TQueueInUse() {
      Engine.FRun->Queue = nullptr;
      Engine.ReaderThreadId = 0;
      Engine.FRun->StopReading = false;
    }
  } InUse{*this};
  FRun->Queue = &Queue;
  FRun->StopReading = false;
  // The new thread reads and decodes; this one (the worker, where the events and hooks run) keeps in
  // step, encodes and writes. A new thread starts with the priority of the one that made it.
  std::thread Reader([this, &Queue] {
    SetCurrentThreadName(ThreadName("read"));
    ReaderThreadId = CurrentThreadId();
    std::exception_ptr Failure;
    try {
      ReadInputs();
      DrainDecoders();
    } catch (const TReadingStopped&) {
    } catch (...) {
      Failure = std::current_exception();
    }
    Queue.Finish(Failure);
  });
  try {
    while (TWorkItem* Item = Queue.Front()) {
      FPauseGate.Pass();
      HandleWorkItem(*Item);
      Queue.Pop();
    }
  } catch (...) {
    // The reading side stops at once, also when a pause holds it or a read waits for the network; it
    // is gone before the run's tables are released.
    FRun->StopReading = true;
    FPauseGate.Open();
    Queue.Close();
    Reader.join();
    throw;
  }
  Reader.join();
  // A failure of the reading side ends the run after everything it made before was written, as it
  // would have been on one thread.
  if (std::exception_ptr Failure = Queue.Failure()) std::rethrow_exception(Failure);
}

int32_t TCustomFFmpeg::ChooseInputFile() {
  if (FRun->Queue) return FRun->InputFileTable[0].EofReached || FRun->OutputStreams.empty() ? -1 : 0;
  // The input that feeds the least advanced output goes next.
  double OutputMin = 1e100, InputMin = 1e100;
  int32_t FileIndex = -1;
  for (const auto& Ost : FRun->OutputStreams) {
    const TInputStream& Ist = *FRun->InputStreams[Ost->SourceIndex];
    const double Opts = OutputPosition(*Ost);
    const double Ipts = static_cast<double>(Ist.ReadPts);
    if (!FRun->InputFileTable[Ist.FileIndex].EofReached) {
      if (Ipts < InputMin) {
        InputMin = Ipts;
        if (InputSync) FileIndex = Ist.FileIndex;
      }
      if (Opts < OutputMin) {
        OutputMin = Opts;
        if (!InputSync) FileIndex = Ist.FileIndex;
      }
    }
    const int Type = Ost->Codec->codec_type;
    if (Type >= 0 && Type < 4 && Ost->FrameNumber >= MaxFrames[Type]) return -1;
  }
  if (FileIndex < 0) return -1;
  if (static_cast<double>(RecordingTime) / 1000000 <= OutputMin) return -1;
  if (LimitFileSize != 0 && OutputFiles[0]->pb &&
      avio_tell(OutputFiles[0]->pb) > static_cast<int64_t>(std::min<uint64_t>(LimitFileSize, INT64_MAX)))
    return -1;
  return FileIndex;
}

void TCustomFFmpeg::ReadInputs() {
  while (!ReadingStopped()) {
    FPauseGate.Pass();
    if (ReadingStopped()) break;
    const int32_t FileIndex = ChooseInputFile();
    if (FileIndex < 0) break;

    AVFormatContext* Input = InputFiles[FileIndex].get();
    AVPacket* Packet = FRun->Packet.get();
    if (av_read_frame(Input, Packet) < 0) {
      FRun->InputFileTable[FileIndex].EofReached = 1;
      // The end came early because the file shrank (cut by another program): what was made is not
      // the whole input, so the run fails rather than end as done.
      if (InputSizes[FileIndex] > 0 && Input->pb && avio_size(Input->pb) < InputSizes[FileIndex])
        throw FFMpegException(std::string(Input->url ? Input->url : "") + ": the file was cut short while it was read");
      if (Shortest) break;
      continue;
    }
    if (DoPktDump) av_pkt_dump_log2(nullptr, AV_LOG_DEBUG, Packet, DoHexDump, Input->streams[Packet->stream_index]);

    const TInputFile& File = FRun->InputFileTable[FileIndex];
    if (Packet->stream_index < File.StreamCount &&
        !FRun->InputStreams[File.FirstStream + Packet->stream_index]->Discard) {
      const int32_t IstIndex = File.FirstStream + Packet->stream_index;
      TInputStream& Ist = *FRun->InputStreams[IstIndex];
      const AVRational TimeBase = Ist.Stream->time_base;
      const int64_t Offset = av_rescale_q(InputTsOffsets[FileIndex], AV_TIME_BASE_Q, TimeBase);
      if (Packet->dts != AV_NOPTS_VALUE) Packet->dts += Offset;
      if (Packet->pts != AV_NOPTS_VALUE) Packet->pts += Offset;
      const double Scale = InputTsScales[FileIndex][Packet->stream_index];
      if (Scale != 0) {
        if (Packet->pts != AV_NOPTS_VALUE) Packet->pts = std::llrint(static_cast<double>(Packet->pts) * Scale);
        if (Packet->dts != AV_NOPTS_VALUE) Packet->dts = std::llrint(static_cast<double>(Packet->dts) * Scale);
      }
      if (Packet->dts != AV_NOPTS_VALUE && Ist.ReadNextPts != AV_NOPTS_VALUE) {
        const int64_t Dts = av_rescale_q(Packet->dts, TimeBase, AV_TIME_BASE_Q);
        const int64_t Delta = Dts - Ist.ReadNextPts;
        if ((std::llabs(Delta) > static_cast<int64_t>(DtsDeltaThreshold * 1000000.0) || Dts + 1 < Ist.ReadPts) &&
            !CopyTs) {
          InputTsOffsets[Ist.FileIndex] -= Delta;
          if (Verbose > 2 && LogHandler)
            Log(1, FormatText("timestamp discontinuity %lld, new offset= %lld", static_cast<long long>(Delta),
                              static_cast<long long>(InputTsOffsets[Ist.FileIndex])));
          const int64_t Shift = av_rescale_q(Delta, AV_TIME_BASE_Q, TimeBase);
          Packet->dts -= Shift;
          if (Packet->pts != AV_NOPTS_VALUE) Packet->pts -= Shift;
        }
      }
      if (Ist.RateEmu) PaceInput(Ist, Packet);
      if (OutputPacket(Ist, IstIndex, Packet) < 0 && Verbose >= 0 && LogHandler)
        Log(1, FormatText("Error while decoding stream #%d.%d", Ist.FileIndex, Ist.Index));
    }
    av_packet_unref(Packet);
  }
}

void TCustomFFmpeg::ReportIfDue() {
  const int64_t Now = av_gettime();
  if (Now - FRun->LastReportTime > ReportInterval) {
    FRun->LastReportTime = Now;
    PrintReport(false);
  }
}

void TCustomFFmpeg::PaceInput(TInputStream& Ist, const AVPacket* Packet) {
  const int64_t Timestamp = Packet->dts != AV_NOPTS_VALUE ? Packet->dts : Packet->pts;
  if (Timestamp == AV_NOPTS_VALUE) return;
  const int64_t Position = av_rescale_q(Timestamp, Ist.Stream->time_base, AV_TIME_BASE_Q);
  if (Ist.FirstPosition == AV_NOPTS_VALUE) {
    Ist.FirstPosition = Position;
    Ist.Start = av_gettime_relative();
  }
  ++Ist.FrameCount;
  // Sleeps only when more than 50 ms ahead, in short steps so that a stop request is seen.
  constexpr int64_t Slack = 50000, Step = 20000;
  for (;;) {
    const int64_t Ahead = (Position - Ist.FirstPosition) - (av_gettime_relative() - Ist.Start);
    if (Ahead <= Slack || ReadingStopped()) return;
    av_usleep(static_cast<unsigned>(std::min(Ahead, Step)));
  }
}

void TCustomFFmpeg::DrainDecoders() {
  for (int32_t I = 0; I < static_cast<int32_t>(FRun->InputStreams.size()) && !FRun->StopReading; ++I) {
    FPauseGate.Pass();  // a pause also holds the draining
    if (FRun->InputStreams[I]->DecodingNeeded) OutputPacket(*FRun->InputStreams[I], I, nullptr);
  }
}

void TCustomFFmpeg::FinishRun() {
  // An input whose header opened but whose packets could not be read (zeros, another file's data)
  // gives files without a single picture or sound: that is no conversion, and they are not kept.
  const auto& Streams = FRun->OutputStreams;
  if (!StopRequested && !Streams.empty() &&
      std::all_of(Streams.begin(), Streams.end(), [](const auto& Ost) { return Ost->PacketsWritten == 0; }))
    throw FFMpegException(NothingConvertedText);
  // The trailers go before anything is closed; the codecs and files are closed when RunConversion
  // releases the tables that own them.
  for (int32_t K = 0; K < OutputFileCount; ++K) {
    AVFormatContext* File = OutputFiles[K].get();
    const std::string Name = File->url ? File->url : "";
    // A muxer that moves its index to the front (MP4's fast start) reads back what it wrote under
    // the file's name; until the run ends that is the temporary file's, and the name is given back
    // for the file to be put in place.
    const bool Renamed = OutputTemps[K].Active() && ReplaceUrl(File, OutputTemps[K].Name());
    const int Written = av_write_trailer(File);
    if (Renamed) ReplaceUrl(File, Name);
    if (Written < 0) throw FFMpegException(WriteErrorText(Name, Written));
  }
  PrintReport(true);
  Finished = !StopRequested;
}

TWorkItem* TCustomFFmpeg::NewWorkItem(TWorkKind Kind, int32_t IstIndex) {
  TWorkItem* Item = FRun->Queue ? FRun->Queue->Reserve() : FRun->InlineItem.get();
  if (!Item) throw TReadingStopped();
  Item->Clear();
  Item->Kind = Kind;
  Item->IstIndex = IstIndex;
  Item->Clocks.resize(FRun->InputStreams.size());
  for (std::size_t I = 0; I < FRun->InputStreams.size(); ++I)
    Item->Clocks[I] = TInputClock{FRun->InputStreams[I]->ReadPts, FRun->InputStreams[I]->ReadNextPts};
  return Item;
}

void TCustomFFmpeg::SubmitWorkItem(TWorkItem& Item) {
  if (FRun->Queue) {
    FRun->Queue->Push();
    return;
  }
  HandleWorkItem(Item);  // on one thread the writing side's work is done at once
  Item.Clear();
}

void TCustomFFmpeg::HandleWorkItem(TWorkItem& Item) {
  for (std::size_t I = 0; I < FRun->InputStreams.size() && I < Item.Clocks.size(); ++I) {
    FRun->InputStreams[I]->Pts = Item.Clocks[I].Pts;
    FRun->InputStreams[I]->NextPts = Item.Clocks[I].NextPts;
  }
  TInputStream& Ist = *FRun->InputStreams[Item.IstIndex];
  const bool Copied = Item.Kind == TWorkKind::CopiedPacket;
  if (Item.Kind == TWorkKind::Samples) {
    Ist.S16Channels = Item.Channels;
    Ist.S16Rate = Item.Rate;
  } else if (Item.Kind == TWorkKind::Picture) {
    Ist.Quality = Item.Quality;
    PreProcessVideoFrame(Ist, Item.Frame.get());
  } else if (Item.Kind == TWorkKind::EndOfStream) {
    DrainEncoders(Item.IstIndex);
  }
  for (auto& Ost : FRun->OutputStreams) {
    if (Ost->SourceIndex != Item.IstIndex || (Ost->EncodingNeeded != 0) == Copied) continue;
    switch (Item.Kind) {
      case TWorkKind::CopiedPacket:
        CopyPacket(*Ost, Ist, Item.Packet.get());
        break;
      case TWorkKind::Samples:
        DoAudioOut(*Ost, Ist, Item.Samples.data(), Item.SampleBytes);
        break;
      case TWorkKind::Picture:
        if (Item.Started) {
          const int Size = DoVideoOut(*Ost, Ist, Item.Frame.get());
          if (!VStatsFileName.empty() && Size) DoVideoStats(*Ost, Size);
        }
        break;
      case TWorkKind::Subtitle:
        DoSubtitleOut(*Ost, Ist, &Item.Subtitle, Item.SubtitlePts);
        break;
      case TWorkKind::EndOfStream:
        break;
    }
  }
  ReportIfDue();
}

bool TCustomFFmpeg::FeedsStreams(int32_t IstIndex, bool Encoded) const {
  for (const auto& Ost : FRun->OutputStreams)
    if (Ost->SourceIndex == IstIndex && (Ost->EncodingNeeded != 0) == Encoded) return true;
  return false;
}

int TCustomFFmpeg::OutputPacket(TInputStream& Ist, int32_t IstIndex, const AVPacket* Packet) {
  if (Ist.ReadNextPts == AV_NOPTS_VALUE) Ist.ReadNextPts = Ist.ReadPts;
  if (Packet && Packet->dts != AV_NOPTS_VALUE)
    Ist.ReadNextPts = Ist.ReadPts = av_rescale_q(Packet->dts, Ist.Stream->time_base, AV_TIME_BASE_Q);
  const AVMediaType Type = Ist.Stream->codecpar->codec_type;
  const bool Started = StartTime == 0 || Ist.ReadPts >= StartTime;

  // Outputs that take the packet as it is.
  if (Packet && Started && FeedsStreams(IstIndex, false)) {
    TWorkItem* Item = NewWorkItem(TWorkKind::CopiedPacket, IstIndex);
    if (av_packet_ref(Item->Packet.get(), Packet) < 0) throw FFMpegException("av_malloc fail");
    SubmitWorkItem(*Item);
  }

  if (!Ist.DecodingNeeded) {
    if (!Packet) return 0;
    Ist.ReadPts = Ist.ReadNextPts;
    const AVCodecParameters* Par = Ist.Stream->codecpar;
    if (Type == AVMEDIA_TYPE_AUDIO && Par->frame_size > 0 && Par->sample_rate > 0)
      Ist.ReadNextPts += static_cast<int64_t>(1000000) * Par->frame_size / Par->sample_rate;
    else if (Type == AVMEDIA_TYPE_VIDEO)
      Ist.ReadNextPts += FrameDuration(Ist.Codec, Ist.Stream);
    return 0;
  }

  if (Type == AVMEDIA_TYPE_SUBTITLE) {
    if (!Packet) return 0;
    Ist.ReadPts = Ist.ReadNextPts;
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
    const int Received = avcodec_receive_frame(Ist.Codec, FRun->DecodedFrame.get());
    if (Received == AVERROR(EAGAIN) || Received == AVERROR_EOF) break;
    if (Received < 0) return -1;
    if (++Frames == 2 && Packet && Verbose > 0 && LogHandler && !Ist.ToldMultipleFrames) {
      Ist.ToldMultipleFrames = true;
      Log(0, FormatText("Multiple frames in a packet from stream %d", Packet->stream_index));
    }
    Ist.ReadPts = Ist.ReadNextPts;
    const bool FrameStarted = StartTime == 0 || Ist.ReadPts >= StartTime;
    if (Type == AVMEDIA_TYPE_AUDIO) {
      const bool Scaled = VolumeScale != 256 && ScaleFloatVolume(FRun->DecodedFrame.get(), VolumeScale);
      const int Size = ConvertToS16(Ist, FRun->DecodedFrame.get());
      if (FRun->DecodedFrame->sample_rate > 0)
        Ist.ReadNextPts +=
            static_cast<int64_t>(1000000) * FRun->DecodedFrame->nb_samples / FRun->DecodedFrame->sample_rate;
      if (Size > 0 && VolumeScale != 256 && !Scaled) ScaleVolume(FRun->DecodeSamples.data(), Size, VolumeScale);
      if (Size > 0 && FrameStarted && FeedsStreams(IstIndex, true)) {
        TWorkItem* Item = NewWorkItem(TWorkKind::Samples, IstIndex);
        // The buffers change hands rather than being copied: the item's earlier one is decoded into next.
        std::swap(Item->Samples, FRun->DecodeSamples);
        Item->SampleBytes = Size;
        Item->Channels = Ist.ToS16Channels;
        Item->Rate = Ist.ToS16Rate;
        SubmitWorkItem(*Item);
      }
    } else {
      Ist.ReadNextPts += FrameDuration(Ist.Codec, Ist.Stream);
      // The picture is made ready on the writing side (where the frame hooks run), before it starts too.
      TWorkItem* Item = NewWorkItem(TWorkKind::Picture, IstIndex);
      Item->Quality = static_cast<float>(FRun->DecodedFrame->quality);
      Item->Started = FrameStarted;
      av_frame_move_ref(Item->Frame.get(), FRun->DecodedFrame.get());
      SubmitWorkItem(*Item);
    }
    av_frame_unref(FRun->DecodedFrame.get());
  }
  if (!Packet) SubmitWorkItem(*NewWorkItem(TWorkKind::EndOfStream, IstIndex));
  return 0;
}

int TCustomFFmpeg::ConvertToS16(TInputStream& Ist, AVFrame* Frame) {
  const int Channels = Frame->ch_layout.nb_channels;
  if (Channels <= 0 || Frame->sample_rate <= 0 || Frame->nb_samples <= 0) return 0;
  if (!Ist.ToS16 || Ist.S16Format != Frame->format || Ist.ToS16Channels != Channels ||
      Ist.ToS16Rate != Frame->sample_rate) {
    Ist.ToS16 = MakeResampler(&Frame->ch_layout, AV_SAMPLE_FMT_S16, Frame->sample_rate, &Frame->ch_layout,
                              static_cast<AVSampleFormat>(Frame->format), Frame->sample_rate);
    if (!Ist.ToS16) return 0;
    Ist.S16Format = Frame->format;
    Ist.ToS16Channels = Channels;
    Ist.ToS16Rate = Frame->sample_rate;
  }
  const std::size_t Bytes = static_cast<std::size_t>(Frame->nb_samples) * 2 * static_cast<std::size_t>(Channels);
  if (FRun->DecodeSamples.size() < std::max<std::size_t>(Bytes, 192000))
    FRun->DecodeSamples.resize(std::max<std::size_t>(Bytes, 192000));
  uint8_t* Out = FRun->DecodeSamples.data();
  const int Converted = swr_convert(Ist.ToS16.get(), &Out, Frame->nb_samples,
                                    const_cast<const uint8_t**>(Frame->extended_data), Frame->nb_samples);
  return Converted > 0 ? Converted * 2 * Channels : 0;
}

void TCustomFFmpeg::CopyPacket(TOutputStream& Ost, TInputStream& Ist, const AVPacket* Packet) {
  // A copied stream starts with a key frame, so that it can be decoded from its first packet.
  if (Ost.FrameNumber == 0 && !(Packet->flags & AV_PKT_FLAG_KEY)) return;
  const AVMediaType Type = Ost.Codec->codec_type;
  if (Type == AVMEDIA_TYPE_AUDIO) {
    AudioSize += Packet->size;
  } else if (Type == AVMEDIA_TYPE_VIDEO) {
    VideoSize += Packet->size;
    ++Ost.SyncOpts;
  }
  AVPacket* Out = FRun->OutputPacket.get();
  if (av_packet_ref(Out, Packet) < 0) throw FFMpegException("av_malloc fail");
  const AVRational From = Ist.Stream->time_base, To = Ost.Stream->time_base;
  Out->stream_index = Ost.Index;
  Out->pts = Packet->pts != AV_NOPTS_VALUE ? av_rescale_q(Packet->pts, From, To) : AV_NOPTS_VALUE;
  Out->dts =
      Packet->dts != AV_NOPTS_VALUE ? av_rescale_q(Packet->dts, From, To) : av_rescale_q(Ist.Pts, AV_TIME_BASE_Q, To);
  Out->duration = av_rescale_q(Packet->duration, From, To);
  WriteFrame(Ost, Out);
  ++Ost.FrameNumber;
}

void TCustomFFmpeg::DrainEncoders(int32_t IstIndex) {
  for (auto& Ost : FRun->OutputStreams) {
    if (Ost->SourceIndex != IstIndex || !Ost->EncodingNeeded || Ost->Drained) continue;
    AVCodecContext* Enc = Ost->Codec;
    if (Enc->codec_type == AVMEDIA_TYPE_AUDIO) {
      // What is left in the FIFO goes as a last, shorter frame when the encoder takes one.
      const int Left = av_audio_fifo_size(Ost->AudioFifo.get());
      const bool TakesShortFrame =
          Ost->Encoder->Capabilities() & (AV_CODEC_CAP_SMALL_LAST_FRAME | AV_CODEC_CAP_VARIABLE_FRAME_SIZE);
      if (Left > 0 && TakesShortFrame) {
        const std::size_t Bytes =
            static_cast<std::size_t>(Left) * 2 * static_cast<std::size_t>(Enc->ch_layout.nb_channels);
        if (FRun->AudioBuffer.size() < Bytes) FRun->AudioBuffer.resize(Bytes);
        void* Data = FRun->AudioBuffer.data();
        av_audio_fifo_read(Ost->AudioFifo.get(), &Data, Left);
        EncodeAudioSamples(*Ost, FRun->AudioBuffer.data(), Left);
      }
      EncodeAndWrite(*Ost, nullptr);
    } else if (Enc->codec_type == AVMEDIA_TYPE_VIDEO) {
      EncodeAndWrite(*Ost, nullptr);
    }
    Ost->Drained = true;
  }
}

int TCustomFFmpeg::EncodeAndWrite(TOutputStream& Ost, const AVFrame* Frame) {
  AVCodecContext* Enc = Ost.Codec;
  const bool Video = Enc->codec_type == AVMEDIA_TYPE_VIDEO;
  const char* Failure = Video ? "Video encoding failed" : "Audio encoding failed";
  const int Sent = Ost.Encoder->SendFrame(Frame);
  if (Sent < 0 && Sent != AVERROR_EOF) throw FFMpegException(Failure);
  int LastSize = 0;
  for (;;) {
    AVPacket* Packet = FRun->OutputPacket.get();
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
    (Video ? VideoSize : AudioSize) += Packet->size;
    if (Ost.PassLogFile && Enc->stats_out) std::fputs(Enc->stats_out, Ost.PassLogFile.get());
    // Pictures go to the encoder one time-base step apart, and its packets come without a length;
    // without one MP4 and Matroska give the last picture no time and the file ends a picture short.
    if (Video && Packet->duration <= 0) Packet->duration = 1;
    av_packet_rescale_ts(Packet, Enc->time_base, Ost.Stream->time_base);
    Packet->stream_index = Ost.Index;
    WriteFrame(Ost, Packet);
  }
  return LastSize;
}

void TCustomFFmpeg::WriteFrame(TOutputStream& Ost, AVPacket* Packet) {
  // No option can set a bitstream filter (those that would are refused), so none runs here.
  const int64_t Start = Packet->pts != AV_NOPTS_VALUE ? Packet->pts : Packet->dts;
  if (Start != AV_NOPTS_VALUE)
    Ost.WrittenUntil =
        std::max(Ost.WrittenUntil, static_cast<double>(Start + Packet->duration) * av_q2d(Ost.Stream->time_base));
  const int Written = av_interleaved_write_frame(OutputFiles[Ost.FileIndex].get(), Packet);
  av_packet_unref(Packet);
  if (Written < 0) throw FFMpegException(WriteErrorText("av_interleaved_write_frame()", Written));
  ++Ost.PacketsWritten;
}
