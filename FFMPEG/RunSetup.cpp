// The set-up of a run: the run tables, which input stream feeds which output stream, the codec
// parameters of every output stream, opening the codecs and writing the headers.

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <thread>

#include "Encoder.h"
#include "MultiRate.h"
#include "OptionValues.h"
#include "PacketWitness.h"
#include "RunState.h"
#include "TextFormat.h"
#include "VideoLevels.h"

extern "C" {
#include <libavutil/opt.h>
#include <libavutil/time.h>
#include <libswresample/swresample.h>
}

namespace {

// The final 1 makes av_dump_format describe the context as an output; a context without a URL is
// shown with an empty name.
void DumpOutputFile(AVFormatContext* Context, int32_t Index) {
  av_dump_format(Context, Index, Context->url ? Context->url : "", 1);
}

// The time base that measures a copied stream's progress in frames (video) or its own units.
AVRational CopiedTimeBase(const AVStream* In) {
  // For video, one frame lasts the inverse of the average rate, else of the real base rate:
  // 30000/1001 fps gives 1001/30000. Any other stream, or video that states neither rate, keeps
  // its own time base.
  if (In->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
    if (In->avg_frame_rate.num > 0 && In->avg_frame_rate.den > 0) return av_inv_q(In->avg_frame_rate);
    if (In->r_frame_rate.num > 0 && In->r_frame_rate.den > 0) return av_inv_q(In->r_frame_rate);
  }
  return In->time_base;
}

// Only these keys are copied, and only those the source has; av_dict_set with flags 0 replaces a
// value already in the target.
void CopyMetadataEntries(AVDictionary** Target, const AVDictionary* Source) {
  static const char* const Keys[] = {"title", "author", "artist", "copyright", "comment",
                                     "album", "date",   "year",   "track",     "genre"};
  for (const char* Key : Keys)
    if (const AVDictionaryEntry* Entry = av_dict_get(Source, Key, nullptr, 0))
      av_dict_set(Target, Key, Entry->value, 0);
}

// The encoder that will run for a stream: the one chosen by name, else the library's for its id.
const AVCodec* EncoderOf(const TOutputCodec& Output, const AVCodecContext* Context) {
  return Output.Encoder ? Output.Encoder : avcodec_find_encoder(Context->codec_id);
}

// Encoders such as libx264 write and read their two-pass statistics themselves, in the file their
// "stats" option names; left alone they use a fixed name in the current folder.
bool KeepsOwnStatistics(const AVCodec* Encoder) {
  // The option is looked up on the class alone (AV_OPT_SEARCH_FAKE_OBJ), without an open encoder.
  // No encoder, or no private class, means false.
  const AVClass* Class = Encoder ? Encoder->priv_class : nullptr;
  return Class && av_opt_find(&Class, "stats", nullptr, 0, AV_OPT_SEARCH_FAKE_OBJ);
}

}  // namespace

// FFmpeg's I/O calls this while they wait; a nonzero answer makes a blocking read give up with an
// error. Opaque is the TRun that SetUpInputTables installs.
int TRun::CheckStop(void* Opaque) { return static_cast<TRun*>(Opaque)->ReadingStopped() ? 1 : 0; }

// The order matters. ChooseSources needs the input tables, and the codec parameters need each
// output's source. The pass log names must exist before OpenCodecs passes them as "stats", and the
// headers need the stream parameters of the opened codecs. The timer starts last, so reported fps
// leaves set-up out.
void TRun::SetUp() {
  SetUpInputTables();
  // Named whatever the output, so that a sound-only output's log says why it has no picture.
  if (Engine.Verbose >= 0)
    for (int32_t F = 0; F < Engine.InputFileCount; ++F)
      for (const TUndecodableStream& Undecodable : Engine.InputUndecodable[F]) Engine.Log(0, Undecodable.Reason);
  ChooseSources();
  for (auto& Ost : OutputStreams) SetUpCodecParameters(*Ost);
  // Position counts output streams across all output files, so the logs are named
  // ffmpeg2pass-0.log, ffmpeg2pass-1.log and so on, whatever file each stream is in.
  for (int32_t Position = 0; Position < static_cast<int32_t>(OutputStreams.size()); ++Position)
    OpenPassLogFile(*OutputStreams[Position], Position);
  for (int32_t K = 0; K < Engine.OutputFileCount; ++K) DumpOutputFile(Engine.OutputFiles[K].get(), K);

  if (Engine.Verbose >= 0 && Engine.LogHandler) {
    Engine.Log(1, "Stream mapping:");
    for (const auto& Ost : OutputStreams) {
      const TInputStream& Source = *InputStreams[Ost->SourceIndex];
      Engine.Log(1,
                 FormatText("  Stream #%d.%d -> #%d.%d", Source.FileIndex, Source.Index, Ost->FileIndex, Ost->Index));
      // Shown only when a stream map named a sync stream other than the source.
      if (Ost->SyncStream != &Source)
        Engine.Log(1, FormatText(" [sync #%d.%d]", Ost->SyncStream->FileIndex, Ost->SyncStream->Index));
    }
  }

  OpenCodecs();
  for (auto& Ist : InputStreams) {
    // The reading and writing sides each keep their own clock for a stream, and both are reset
    // before any packet is read.
    Ist->Reading.Clock = TInputClock{0, AV_NOPTS_VALUE};
    Ist->Writing.Clock = TInputClock{0, AV_NOPTS_VALUE};
    Ist->Writing.IsStart = 1;
  }
  // What a work item of each stream carries over: its clock and those of its outputs' sync streams.
  for (int32_t I = 0; I < static_cast<int32_t>(InputStreams.size()); ++I) {
    // Each list starts with the stream itself, then adds every distinct sync stream of the outputs
    // it feeds. For example, stream 0 feeding outputs synced to 0 and 2 carries {0, 2}, and
    // NewWorkItem copies those clocks into each item.
    std::vector<int32_t>& Carried = InputStreams[I]->ClockStreams;
    Carried.assign(1, I);
    for (const auto& Ost : OutputStreams)
      if (Ost->SourceIndex == I && Ost->SyncIndex != I &&
          std::find(Carried.begin(), Carried.end(), Ost->SyncIndex) == Carried.end())
        Carried.push_back(Ost->SyncIndex);
  }
  // The reading side mends timestamps on its own copy of the inputs' offsets.
  std::copy(std::begin(Engine.InputTsOffsets), std::end(Engine.InputTsOffsets), std::begin(Read.TsOffsets));

  for (int32_t M = 0; M < Engine.MetaDataMapCount; ++M) {
    const TMetaDataMap& Map = Engine.MetaDataMaps[M];
    // Both indices are checked before either file is touched; an out-of-range map ends the set-up
    // with an error.
    if (Map.OutFile < 0 || Map.OutFile >= Engine.OutputFileCount)
      throw FFMpegException(
          FormatText("Invalid output file index %d map_meta_data(%d,%d)", Map.OutFile, Map.OutFile, Map.InFile));
    if (Map.InFile < 0 || Map.InFile >= Engine.InputFileCount)
      throw FFMpegException(
          FormatText("Invalid input file index %d map_meta_data(%d,%d)", Map.InFile, Map.OutFile, Map.InFile));
    CopyMetadataEntries(&Engine.OutputFiles[Map.OutFile]->metadata, Engine.InputFiles[Map.InFile]->metadata);
  }

  WriteHeaders();
  // The packets and frames are allocated after the headers are written. If any allocation fails,
  // the set-up throws.
  Read.Packet.reset(av_packet_alloc());
  Write.Packet.reset(av_packet_alloc());
  Read.DecodedFrame.reset(av_frame_alloc());
  Write.WorkFrame.reset(av_frame_alloc());
  if (!Read.Packet || !Write.Packet || !Read.DecodedFrame || !Write.WorkFrame) throw FFMpegException("av_malloc fail");

  Engine.TimerStart = av_gettime();
  Write.LastReportTime = Engine.TimerStart;
  Write.ReportedTime = 0;
}

void TRun::SetUpInputTables() {
  InputFileTable.assign(static_cast<std::size_t>(Engine.InputFileCount), TInputFile());
  InputStreams.clear();
  for (int32_t I = 0; I < Engine.InputFileCount; ++I) {
    AVFormatContext* Input = Engine.InputFiles[I].get();
    InputFileTable[I].FirstStream = static_cast<int32_t>(InputStreams.size());
    InputFileTable[I].StreamCount = static_cast<int32_t>(Input->nb_streams);
    for (unsigned K = 0; K < Input->nb_streams; ++K) {
      auto Ist = std::make_unique<TInputStream>();
      Ist->Stream = Input->streams[K];
      Ist->Codec = Engine.InputCodecs[I][K].get();
      Ist->FileIndex = I;
      Ist->Index = static_cast<int32_t>(K);
      Ist->Discard = 1;
      Ist->RateEmu = Engine.InputRateEmus[I] != 0;
      InputStreams.push_back(std::move(Ist));
    }
    // From now on a stop request also ends a read that waits for data.
    Input->interrupt_callback = AVIOInterruptCB{&TRun::CheckStop, this};
  }
}

// All maps are checked first. Then each output stream, in file and stream order, gets a source: by
// the next map, by the program id, or by an automatic choice. A stream with no source ends the
// set-up with an error.
void TRun::ChooseSources() {
  int32_t OutputStreamCount = 0;
  for (int32_t K = 0; K < Engine.OutputFileCount; ++K) {
    if (Engine.OutputFiles[K]->nb_streams == 0) throw FFMpegException("Output file does not contain any stream");
    OutputStreamCount += static_cast<int32_t>(Engine.OutputFiles[K]->nb_streams);
  }
  // There are either no maps or exactly one per output stream, used in order.
  if (Engine.StreamMapCount > 0 && Engine.StreamMapCount != OutputStreamCount)
    throw FFMpegException("Number of stream maps must match number of output streams");
  const auto ValidStream = [this](int32_t File, int32_t Stream) {
    return File >= 0 && File < Engine.InputFileCount && Stream >= 0 && Stream < InputFileTable[File].StreamCount;
  };
  for (int32_t M = 0; M < Engine.StreamMapCount; ++M) {
    const TStreamMap& Map = Engine.StreamMaps[M];
    if (!ValidStream(Map.FileIndex, Map.StreamIndex))
      throw FFMpegException(FormatText("Could not find input stream #%d.%d", Map.FileIndex, Map.StreamIndex));
    if (!ValidStream(Map.SyncFileIndex, Map.SyncStreamIndex))
      throw FFMpegException(FormatText("Could not find sync stream #%d.%d", Map.SyncFileIndex, Map.SyncStreamIndex));
  }

  OutputStreams.clear();
  int32_t MapNumber = 0;
  for (int32_t K = 0; K < Engine.OutputFileCount; ++K) {
    for (unsigned I = 0; I < Engine.OutputFiles[K]->nb_streams; ++I) {
      auto Ost = std::make_unique<TOutputStream>();
      Ost->FileIndex = K;
      Ost->Index = static_cast<int32_t>(I);
      Ost->Stream = Engine.OutputFiles[K]->streams[I];
      Ost->Codec = Engine.OutputCodecs[K][I].Context.get();
      const AVMediaType Type = Ost->Codec->codec_type;
      const auto TypeOf = [this](int32_t Source) { return InputStreams[Source]->Stream->codecpar->codec_type; };

      int32_t Source = -1;
      if (Engine.StreamMapCount > 0) {
        const TStreamMap& Map = Engine.StreamMaps[MapNumber];
        // Map indices were checked above, so this index is in the table.
        Source = InputFileTable[Map.FileIndex].FirstStream + Map.StreamIndex;
        if (TypeOf(Source) != Type) {
          DumpOutputFile(Engine.OutputFiles[K].get(), K);
          throw FFMpegException(FormatText("Codec type mismatch for mapping #%d.%d -> #%d.%d", Map.FileIndex,
                                           Map.StreamIndex, K, static_cast<int>(I)));
        }
      } else if (Engine.ProgramId != 0) {
        // Takes the first not-yet-taken stream of the right type in the program with the wanted
        // id, searching the files in order. Once every such stream is taken, no source is found.
        for (int32_t F = 0; F < Engine.InputFileCount && Source < 0; ++F) {
          const AVFormatContext* Input = Engine.InputFiles[F].get();
          for (unsigned P = 0; P < Input->nb_programs && Source < 0; ++P) {
            const AVProgram* Program = Input->programs[P];
            if (Program->id != Engine.ProgramId) continue;
            for (unsigned S = 0; S < Program->nb_stream_indexes && Source < 0; ++S) {
              const int32_t Candidate = InputFileTable[F].FirstStream + static_cast<int32_t>(Program->stream_index[S]);
              if (InputStreams[Candidate]->Discard && TypeOf(Candidate) == Type) Source = Candidate;
            }
          }
        }
      } else {
        // Of a multi-rate file's encodings only the best is a candidate; a map may still name another.
        const auto Candidate = [&](int32_t J) {
          const TInputStream& Ist = *InputStreams[J];
          return TypeOf(J) == Type && !IsLesserEncoding(Engine.InputFiles[Ist.FileIndex].get(), Ist.Index);
        };
        // The first pass takes the first candidate not yet taken. The second pass allows one
        // already taken, so two audio outputs from a single audio input both get it.
        for (int32_t J = 0; J < static_cast<int32_t>(InputStreams.size()) && Source < 0; ++J)
          if (InputStreams[J]->Discard && Candidate(J)) Source = J;
        // Several outputs may share one input stream: take the last of its kind.
        if (Source < 0)
          for (int32_t J = static_cast<int32_t>(InputStreams.size()) - 1; J >= 0 && Source < 0; --J)
            if (Candidate(J)) Source = J;
        if (Source >= 0) {
          const TInputStream& Taken = *InputStreams[Source];
          const std::string Note =
              TakenEncodingText(Engine.InputFiles[Taken.FileIndex].get(), Taken.FileIndex, Taken.Index);
          // TakenEncodingText may be empty, in which case nothing is logged.
          if (!Note.empty()) Engine.Log(1, Note);
        }
      }
      // For video, the recorded reason an input's video can't be decoded becomes the error, before
      // the general one below.
      if (Source < 0 && Type == AVMEDIA_TYPE_VIDEO)
        for (int32_t F = 0; F < Engine.InputFileCount; ++F)
          if (!Engine.UndecodableVideo(F).empty()) throw FFMpegException(Engine.UndecodableVideo(F));
      if (Source < 0) {
        DumpOutputFile(Engine.OutputFiles[K].get(), K);
        throw FFMpegException(
            FormatText("Could not find input stream matching output stream #%d.%d", K, static_cast<int>(I)));
      }

      // Marks the stream as taken: the program and automatic choices skip it from now on, and
      // ReadInputs reads it.
      InputStreams[Source]->Discard = 0;
      Ost->SourceIndex = Source;
      // MapNumber advances only when maps are used, one per output stream.
      if (Engine.StreamMapCount > 0) {
        const TStreamMap& Map = Engine.StreamMaps[MapNumber];
        const int32_t Sync = InputFileTable[Map.SyncFileIndex].FirstStream + Map.SyncStreamIndex;
        Ost->SyncStream = InputStreams[Sync].get();
        Ost->SyncIndex = Sync;
        ++MapNumber;
      } else {
        Ost->SyncStream = InputStreams[Source].get();
        Ost->SyncIndex = Source;
      }
      OutputStreams.push_back(std::move(Ost));
    }
  }
}

void TRun::SetUpCodecParameters(TOutputStream& Ost) {
  TInputStream& Ist = *InputStreams[Ost.SourceIndex];
  AVStream* In = Ist.Stream;
  AVStream* Out = Ost.Stream;
  AVCodecContext* Enc = Ost.Codec;
  const AVMediaType Type = Enc->codec_type;

  // The language is taken only if the output has none, and cut to three characters, so "english"
  // becomes "eng".
  if (!av_dict_get(Out->metadata, "language", nullptr, 0))
    if (const AVDictionaryEntry* Language = av_dict_get(In->metadata, "language", nullptr, 0))
      av_dict_set(&Out->metadata, "language", std::string(Language->value).substr(0, 3).c_str(), 0);
  Out->disposition = In->disposition;

  if (Engine.OutputCodecs[Ost.FileIndex][Ost.Index].StreamCopy) {
    // This is read before avcodec_parameters_to_context below overwrites the context from the
    // copied parameters.
    const uint32_t ForcedTag = Enc->codec_tag;
    if (avcodec_parameters_copy(Out->codecpar, In->codecpar) < 0) throw FFMpegException("av_mallocz fail");
    AVCodecParameters* Par = Out->codecpar;
    uint32_t Tag = ForcedTag;
    // With no forced tag, the input's tag is kept in three cases: the muxer has no tag table, the
    // tag means the same codec there, or the muxer has no tag for this codec. Otherwise it is 0,
    // and the muxer chooses its own.
    if (!Tag) {
      const AVCodecTag* const* Tags = Engine.OutputFiles[Ost.FileIndex]->oformat->codec_tag;
      if (!Tags || av_codec_get_id(Tags, In->codecpar->codec_tag) == In->codecpar->codec_id ||
          av_codec_get_tag(Tags, In->codecpar->codec_id) <= 0)
        Tag = In->codecpar->codec_tag;
    }
    Par->codec_tag = Tag;
    switch (Type) {
      case AVMEDIA_TYPE_AUDIO:
        // The volume scale works on decoded samples, which a copied stream never has.
        if (Engine.VolumeScale != 256)
          throw FFMpegException("-acodec copy and -vol are incompatible (frames are not decoded)");
        if ((Par->block_align == 1 && Par->codec_id == AV_CODEC_ID_MP3) || Par->codec_id == AV_CODEC_ID_AC3)
          Par->block_align = 0;
        break;
      case AVMEDIA_TYPE_VIDEO:
        if (Engine.CustomHookHandler)
          throw FFMpegException("-vcodec copy and CustomHook are incompatible (frames are not decoded)");
        if (Engine.UsingVhook)
          throw FFMpegException("-vcodec copy and -vhook are incompatible (frames are not decoded)");
        break;
      case AVMEDIA_TYPE_SUBTITLE:
        break;
      default:
        throw FFMpegException("invalid codec_type of output stream");
    }
    // The context mirrors the copied stream, for the progress measure.
    avcodec_parameters_to_context(Enc, Par);
    // This has to come after avcodec_parameters_to_context, which would otherwise leave its own
    // time base.
    Enc->time_base = CopiedTimeBase(In);
    // Muxers that count frames (RealMedia) read the rate from the stream.
    Out->time_base = In->time_base;
    Out->avg_frame_rate = In->avg_frame_rate;
    Out->r_frame_rate = In->r_frame_rate;
    return;
  }

  const AVCodecContext* Dec = Ist.Codec;
  switch (Type) {
    case AVMEDIA_TYPE_AUDIO:
      // The FIFO holds 16-bit samples, starting with room for 1024 per channel. Resampling is
      // needed when the rates differ, or when the sync method is 2 or more.
      Ost.AudioFifo.reset(av_audio_fifo_alloc(AV_SAMPLE_FMT_S16, Enc->ch_layout.nb_channels, 1024));
      if (!Ost.AudioFifo) throw FFMpegException("av_fifo_init fail");
      Ost.AudioResample = Enc->sample_rate != Dec->sample_rate || Engine.AudioSyncMethod >= 2;
      break;
    case AVMEDIA_TYPE_VIDEO: {
      // The encoder's rate (its framerate) stays what the output declares; only the steps change.
      if (Engine.SourceTimeBase && Ist.Stream->time_base.num > 0 && Ist.Stream->time_base.den > 0)
        Enc->time_base = Ist.Stream->time_base;
      Ost.VideoCrop =
          (Engine.FrameTopBand + Engine.FrameBottomBand + Engine.FrameLeftBand + Engine.FrameRightBand) != 0;
      Ost.VideoPad = (Engine.FramePadTop + Engine.FramePadBottom + Engine.FramePadLeft + Engine.FramePadRight) != 0;
      // Scaling is needed when the cropped source size differs from the encoder size less its
      // padding, or when the pixel formats differ. For example, a 720-wide source cropped 8+8 into
      // a 704-wide encoder gives 704 + 16 = 720 = 720 + 0, so no scaling.
      Ost.VideoResample = (Enc->width + Engine.FrameLeftBand + Engine.FrameRightBand !=
                           Dec->width + Engine.FramePadLeft + Engine.FramePadRight) ||
                          (Enc->height + Engine.FrameTopBand + Engine.FrameBottomBand !=
                           Dec->height + Engine.FramePadTop + Engine.FramePadBottom) ||
                          Enc->pix_fmt != Dec->pix_fmt;
      if (Ost.VideoCrop) {
        Ost.TopBand = Engine.FrameTopBand;
        Ost.LeftBand = Engine.FrameLeftBand;
      }
      if (Ost.VideoPad) {
        Ost.PadTop = Engine.FramePadTop;
        Ost.PadBottom = Engine.FramePadBottom;
        Ost.PadLeft = Engine.FramePadLeft;
        Ost.PadRight = Engine.FramePadRight;
      }
      if (Ost.VideoResample) {
        int64_t Flags = Engine.SwsFlags;
        // A sws_flags value readable from the scaler defaults replaces the engine's flags and is
        // stored back on the engine.
        if (Engine.ScalerDefaults && av_opt_get_int(Engine.ScalerDefaults.get(), "sws_flags", 0, &Flags) >= 0)
          Engine.SwsFlags = static_cast<int32_t>(Flags);
        // The scaler maps the cropped source area onto the encoder's area inside the padding.
        Ost.ScaleContext.reset(sws_getContext(Dec->width - Engine.FrameLeftBand - Engine.FrameRightBand,
                                              Dec->height - Engine.FrameTopBand - Engine.FrameBottomBand, Dec->pix_fmt,
                                              Enc->width - Engine.FramePadLeft - Engine.FramePadRight,
                                              Enc->height - Engine.FramePadTop - Engine.FramePadBottom, Enc->pix_fmt,
                                              Engine.SwsFlags, nullptr, nullptr, nullptr));
        if (!Ost.ScaleContext) throw FFMpegException("Cannot get resampling context");
      }
      break;
    }
    case AVMEDIA_TYPE_SUBTITLE:
      // Subtitle encoders want a time base; display times are in milliseconds.
      if (Enc->time_base.num <= 0 || Enc->time_base.den <= 0) Enc->time_base = AVRational{1, 1000};
      break;
    default:
      throw FFMpegException("invalid codec_type of output stream");
  }
  // Only the encoding path reaches here, since the copy path returns above. So an input is decoded
  // only when it feeds at least one encoded output, and OpenCodecs opens only those decoders.
  Ost.EncodingNeeded = 1;
  Ist.DecodingNeeded = 1;
}

void TRun::OpenPassLogFile(TOutputStream& Ost, int32_t Position) {
  AVCodecContext* Enc = Ost.Codec;
  // Copied streams and runs without a pass flag get no log. When both flags are set, the pass-1
  // branch below is taken.
  if (!Ost.EncodingNeeded || !(Enc->flags & (AV_CODEC_FLAG_PASS1 | AV_CODEC_FLAG_PASS2))) return;
  std::string Name = (Engine.PassLogFileName.empty() ? std::string("ffmpeg2pass") : Engine.PassLogFileName) + "-" +
                     std::to_string(Position) + ".log";
  // The name is cut to 1023 characters.
  if (Name.size() > 1023) Name.resize(1023);
  Ost.PassLogFileName = Name;
  const bool OwnStatistics = KeepsOwnStatistics(EncoderOf(Engine.OutputCodecs[Ost.FileIndex][Ost.Index], Enc));
  if (Enc->flags & AV_CODEC_FLAG_PASS1) {
    // Otherwise EncodeAndWrite writes the encoder's stats_out into this file after each packet.
    if (OwnStatistics) return;  // the encoder writes the file
    Ost.PassLogFile.reset(std::fopen(Name.c_str(), "w"));
    if (!Ost.PassLogFile) throw FFMpegException("creat file fail: " + Name);
    return;
  }
  const TFilePtr File(std::fopen(Name.c_str(), "r"));
  if (!File) throw FFMpegException("creat open fail: " + Name);
  // The length comes from seeking to the end. The buffer has one byte more, so the text is
  // terminated after whatever fread actually returned, and an empty file gives "".
  std::fseek(File.get(), 0, SEEK_END);
  const long Length = std::ftell(File.get());
  std::fseek(File.get(), 0, SEEK_SET);
  char* Text = Length >= 0 ? static_cast<char*>(av_malloc(static_cast<size_t>(Length) + 1)) : nullptr;
  if (!Text) throw FFMpegException("Could not allocate log buffer");
  const size_t Read = std::fread(Text, 1, static_cast<size_t>(Length), File.get());
  Text[Read] = '\0';
  // Any earlier stats_in is freed before the context takes ownership of the new buffer.
  av_freep(&Enc->stats_in);
  Enc->stats_in = Text;
}

// First the encoders of all encoded outputs, then the decoders of the inputs that feed them. Each
// opening runs under CodecLock.
void TRun::OpenCodecs() {
  for (auto& Ost : OutputStreams) {
    if (!Ost->EncodingNeeded) continue;
    AVCodecContext* Enc = Ost->Codec;
    const TOutputCodec& Output = Engine.OutputCodecs[Ost->FileIndex][Ost->Index];
    // Uses the encoder chosen by name if there is one, else the one for the context's codec id.
    Ost->Encoder = Output.Encoder ? CreateLibraryEncoder(Output.Encoder, Output.SetOptions)
                                  : CreateEncoder(Enc->codec_id, Output.SetOptions);
    if (!Ost->Encoder)
      throw FFMpegException(FormatText("Unsupported codec for output stream #%d.%d", Ost->FileIndex, Ost->Index));
    if (Enc->codec_type == AVMEDIA_TYPE_AUDIO) {
      // The loop hands over 16-bit samples; take that format when the encoder does, else its first.
      const AVSampleFormat* Formats = Ost->Encoder->SampleFormats();
      // S16 stays when the encoder lists no formats or lists S16. Otherwise its first format is
      // taken, and ToEncoderFormat below converts into it.
      Enc->sample_fmt = AV_SAMPLE_FMT_S16;
      if (Formats) {
        bool TakesS16 = false;
        for (const AVSampleFormat* F = Formats; *F != AV_SAMPLE_FMT_NONE; ++F) TakesS16 |= *F == AV_SAMPLE_FMT_S16;
        if (!TakesS16) Enc->sample_fmt = Formats[0];
      }
    }
    // The encoder's own options that were given, and the statistics file of an encoder that keeps
    // its own; an encoder leaves in the dictionary what it did not take.
    AVDictionary* EncoderOptions = nullptr;
    const AVCodec* Codec = EncoderOf(Output, Enc);
    const AVClass* Class = Codec ? Codec->priv_class : nullptr;
    // Only options the encoder's private class knows go into the dictionary; the rest aren't
    // passed.
    for (const auto& [Name, Value] : Output.PrivateOptions)
      if (Class && av_opt_find(&Class, Name.c_str(), nullptr, 0, AV_OPT_SEARCH_FAKE_OBJ))
        av_dict_set(&EncoderOptions, Name.c_str(), Value.c_str(), 0);
    if (!Ost->PassLogFileName.empty() && KeepsOwnStatistics(Codec))
      av_dict_set(&EncoderOptions, "stats", Ost->PassLogFileName.c_str(), 0);
    // The level is declared after the options are gathered and before the opening, so it sees them
    // both.
    if (Enc->codec_type == AVMEDIA_TYPE_VIDEO) DeclareVideoLevel(*Ost, Codec, Output, EncoderOptions);
    AddEncoderThreading(Codec, &EncoderOptions, std::thread::hardware_concurrency());
    {
      std::lock_guard<std::mutex> Guard(CodecLock);
      const int Opened = Ost->Encoder->Open(Enc, &EncoderOptions);
      // The dictionary is freed whether or not the opening succeeded, before any throw.
      av_dict_free(&EncoderOptions);
      if (Opened < 0)
        throw FFMpegException(
            FormatText("Error while opening codec for output stream #%d.%d - maybe incorrect "
                       "parameters such as bit_rate, rate, width or height",
                       Ost->FileIndex, Ost->Index));
    }
    // The stream takes the opened context's parameters, including extradata, for the header. The
    // time base set here is a request: the muxer may change it when the header is written, and
    // EncodeAndWrite rescales to whatever the stream then has.
    if (avcodec_parameters_from_context(Ost->Stream->codecpar, Enc) < 0) throw FFMpegException("av_mallocz fail");
    Ost->Stream->time_base = Enc->time_base;
    // Counted as "global headers" in the final summary.
    Engine.ExtraSize += Enc->extradata_size;

    Ost->EncodeFrame.reset(av_frame_alloc());
    if (!Ost->EncodeFrame) throw FFMpegException("av_malloc fail");
    if (Enc->codec_type == AVMEDIA_TYPE_AUDIO && Enc->sample_fmt != AV_SAMPLE_FMT_S16) {
      // Same layout and rate on both sides: only the 16-bit samples are turned into the encoder's
      // format.
      Ost->ToEncoderFormat = MakeResampler(&Enc->ch_layout, Enc->sample_fmt, Enc->sample_rate, &Enc->ch_layout,
                                           AV_SAMPLE_FMT_S16, Enc->sample_rate);
      if (!Ost->ToEncoderFormat)
        throw FFMpegException(FormatText("Can not resample %d channels @ %d Hz to %d channels @ %d Hz",
                                         Enc->ch_layout.nb_channels, Enc->sample_rate, Enc->ch_layout.nb_channels,
                                         Enc->sample_rate));
    }
  }

  for (auto& Ist : InputStreams) {
    if (!Ist->DecodingNeeded) continue;
    // Prefers the decoder already set on the context, else the library's decoder for its id.
    const AVCodec* Decoder = Ist->Codec->codec ? Ist->Codec->codec : avcodec_find_decoder(Ist->Codec->codec_id);
    const AVCodecParameters* Par = Ist->Stream->codecpar;
    // Undecodable audio or video gets a descriptive text; other types get the generic message.
    if (!Decoder && (Par->codec_type == AVMEDIA_TYPE_VIDEO || Par->codec_type == AVMEDIA_TYPE_AUDIO))
      throw FFMpegException(UndecodableCodecText(Par->codec_type, Par->codec_id, Par->codec_tag));
    if (!Decoder)
      throw FFMpegException(FormatText("Unsupported codec (id=%d) for input stream #%d.%d",
                                       static_cast<int>(Ist->Codec->codec_id), Ist->FileIndex, Ist->Index));
    std::lock_guard<std::mutex> Guard(CodecLock);
    if (avcodec_open2(Ist->Codec, Decoder, nullptr) < 0)
      throw FFMpegException(
          FormatText("Error while opening codec for input stream #%d.%d", Ist->FileIndex, Ist->Index));
  }
}

void TRun::DeclareVideoLevel(TOutputStream& Ost, const AVCodec* Codec, const TOutputCodec& Output,
                             const AVDictionary* EncoderOptions) {
  // The level follows what the encoder will be opened with: its own defaults first (libx264 has no
  // bit rate of its own, only a constant quality), as the opening gives them.
  if (Codec) ApplyEncoderDefaults(Ost.Codec, Codec, Output.SetOptions);
  bool Fits = true;
  const std::string Declared = ::DeclareVideoLevel(Ost.Codec, Codec, EncoderOptions, Fits);
  // An empty result means no level is declared, and the encoder is left as it is.
  if (Declared.empty()) return;
  // libxvid writes a level of its own: its headers are rewritten to say the declared one.
  const int32_t ProfileAndLevel = Mpeg4ProfileAndLevel(Ost.Codec);
  if (std::strcmp(Codec->name, "libxvid") == 0 && ProfileAndLevel >= 0)
    Ost.Encoder = WithMpeg4ProfileAndLevel(std::move(Ost.Encoder), static_cast<uint8_t>(ProfileAndLevel));
  // A fitting level is logged at level 1; one that fits no level is logged at level 0.
  if (Fits)
    Engine.Log(1, FormatText("Output stream #%d.%d: %s", Ost.FileIndex, Ost.Index, Declared.c_str()));
  else
    Engine.Log(
        0, FormatText("Output stream #%d.%d fits no level; it says %s", Ost.FileIndex, Ost.Index, Declared.c_str()));
}

void TRun::WriteHeaders() {
  bool SdpWanted = true;
  for (int32_t K = 0; K < Engine.OutputFileCount; ++K) {
    AVFormatContext* Output = Engine.OutputFiles[K].get();
    // What the muxer wrote before it gave up is no playable file: the failed run leaves it in its
    // temporary file, which is removed when the output is released.
    if (avformat_write_header(Output, nullptr) < 0) {
      throw FFMpegException(FormatText("Could not write header for output file #%d (incorrect codec parameters ?)", K));
    }
    // The SDP is wanted only when every output file uses the "rtp" muxer.
    if (std::strcmp(Engine.OutputFiles[K]->oformat->name, "rtp") != 0) SdpWanted = false;
    // The witness is given each packet in WriteFrame before it is written.
    if (Engine.HoldFinishedOutputs) Engine.FinishedOutputs[K].Witness = std::make_shared<TPacketWitness>(*Output);
  }
  if (SdpWanted && Engine.LogHandler) {
    // Zeroed, so the text is terminated even if av_sdp_create writes nothing.
    char Sdp[2048] = {};
    std::vector<AVFormatContext*> Outputs;
    for (int32_t K = 0; K < Engine.OutputFileCount; ++K) Outputs.push_back(Engine.OutputFiles[K].get());
    av_sdp_create(Outputs.data(), Engine.OutputFileCount, Sdp, sizeof Sdp);
    Engine.Log(1, "SDP: " + TrimControls(Sdp));
  }
}
