// The writing side of a run: takes the work items in the order they were made, sets the input
// streams' clocks they carry, hands each to the outputs it feeds (keeping in step, scaling, encoding,
// writing), drains the encoders at the end of a stream, reports the progress and writes the trailers.
// It runs on the worker, where the events and the frame hooks run.

#include <algorithm>

#include "PacketWitness.h"
#include "RunState.h"

extern "C" {
#include <libavutil/audio_fifo.h>
#include <libavutil/time.h>
}

namespace {

// Gives File the name Url; false, with the old name kept, when there is no memory for the new one.
bool ReplaceUrl(AVFormatContext* File, const std::string& Url) {
  char* Copy = av_strdup(Url.c_str());
  if (!Copy) return false;
  av_free(File->url);
  File->url = Copy;
  return true;
}

}  // namespace

void TRun::HandleWorkItem(TWorkItem& Item) {
  // The clocks as they were when the item was made: the decisions below take them as one thread
  // doing both sides would have seen them.
  for (const TStreamClock& Carried : Item.Clocks) InputStreams[Carried.Stream]->Writing.Clock = Carried.Clock;
  TInputStream& Ist = *InputStreams[Item.IstIndex];
  const bool Copied = Item.Kind == TWorkKind::CopiedPacket;
  if (Item.Kind == TWorkKind::Samples) {
    Ist.Writing.S16Channels = Item.Channels;
    Ist.Writing.S16Rate = Item.Rate;
  } else if (Item.Kind == TWorkKind::Picture) {
    Ist.Writing.Quality = Item.Quality;
    PreProcessVideoFrame(Ist, Item.Frame.get());
  } else if (Item.Kind == TWorkKind::EndOfStream) {
    DrainEncoders(Item.IstIndex);
  }
  for (auto& Ost : OutputStreams) {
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
          if (!Engine.VStatsFileName.empty() && Size) DoVideoStats(*Ost, Size);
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

void TRun::CopyPacket(TOutputStream& Ost, TInputStream& Ist, const AVPacket* Packet) {
  // A copied stream starts with a key frame, so that it can be decoded from its first packet.
  if (Ost.FrameNumber == 0 && !(Packet->flags & AV_PKT_FLAG_KEY)) return;
  const AVMediaType Type = Ost.Codec->codec_type;
  if (Type == AVMEDIA_TYPE_AUDIO) {
    Engine.AudioSize += Packet->size;
  } else if (Type == AVMEDIA_TYPE_VIDEO) {
    Engine.VideoSize += Packet->size;
    ++Ost.SyncOpts;
  }
  AVPacket* Out = Write.Packet.get();
  if (av_packet_ref(Out, Packet) < 0) throw FFMpegException("av_malloc fail");
  const AVRational From = Ist.Stream->time_base, To = Ost.Stream->time_base;
  Out->stream_index = Ost.Index;
  Out->pts = Packet->pts != AV_NOPTS_VALUE ? av_rescale_q(Packet->pts, From, To) : AV_NOPTS_VALUE;
  Out->dts = Packet->dts != AV_NOPTS_VALUE ? av_rescale_q(Packet->dts, From, To)
                                           : av_rescale_q(Ist.Writing.Clock.Pts, AV_TIME_BASE_Q, To);
  Out->duration = av_rescale_q(Packet->duration, From, To);
  WriteFrame(Ost, Out);
  ++Ost.FrameNumber;
}

void TRun::DrainEncoders(int32_t IstIndex) {
  for (auto& Ost : OutputStreams) {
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
        if (Write.AudioBuffer.size() < Bytes) Write.AudioBuffer.resize(Bytes);
        void* Data = Write.AudioBuffer.data();
        av_audio_fifo_read(Ost->AudioFifo.get(), &Data, Left);
        EncodeAudioSamples(*Ost, Write.AudioBuffer.data(), Left);
      }
      EncodeAndWrite(*Ost, nullptr);
    } else if (Enc->codec_type == AVMEDIA_TYPE_VIDEO) {
      EncodeAndWrite(*Ost, nullptr);
    }
    Ost->Drained = true;
  }
}

void TRun::ReportIfDue() {
  const int64_t Now = av_gettime();
  if (Now - Write.LastReportTime > Engine.ReportInterval) {
    Write.LastReportTime = Now;
    PrintReport(false);
  }
}

void TRun::FinishRun() {
  // An input whose header opened but whose packets could not be read (zeros, another file's data)
  // gives files without a single picture or sound: that is no conversion, and they are not kept.
  const auto& Streams = OutputStreams;
  if (!Engine.StopRequested && !Streams.empty() &&
      std::all_of(Streams.begin(), Streams.end(), [](const auto& Ost) { return Ost->PacketsWritten == 0; }))
    throw FFMpegException(NothingConvertedText);
  // The trailers go before anything is closed; the codecs and files are closed when RunConversion
  // releases the tables that own them.
  for (int32_t K = 0; K < Engine.OutputFileCount; ++K) {
    AVFormatContext* File = Engine.OutputFiles[K].get();
    const std::string Name = File->url ? File->url : "";
    // A muxer that moves its index to the front (MP4's fast start) reads back what it wrote under
    // the file's name; until the run ends that is the temporary file's, and the name is given back
    // for the file to be put in place.
    const bool Renamed = Engine.OutputTemps[K].Active() && ReplaceUrl(File, Engine.OutputTemps[K].Name());
    const int Written = av_write_trailer(File);
    if (Renamed) ReplaceUrl(File, Name);
    if (Written < 0) throw FFMpegException(WriteErrorText(Name, Written));
    if (TPacketWitness* Witness = Engine.FinishedOutputs[K].Witness.get()) Witness->Finish();
  }
  PrintReport(true);
  for (const auto& Ost : Streams) {
    TWrittenStream Written;
    Written.Type = Ost->Codec->codec_type;
    Written.Packets = Ost->PacketsWritten;
    if (Ost->EncodingNeeded && Written.Type == AVMEDIA_TYPE_AUDIO) {
      Written.Samples = Ost->SamplesEncoded;
      Written.FrameSamples = Ost->Codec->frame_size;
      Written.Padding = Ost->Codec->initial_padding;
    }
    Engine.FinishedOutputs[Ost->FileIndex].Streams.push_back(Written);
  }
  Engine.Finished = !Engine.StopRequested;
}
