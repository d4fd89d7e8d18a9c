// Creating an output file: its container format, its video, audio and subtitle streams with their
// encoder settings from the pending options, its metadata, and the file itself.

#include <algorithm>
#include <iterator>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "AVProbe.h"
#include "EncoderNames.h"
#include "FFmpeg.h"
#include "TemporaryOutput.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

namespace {

// Seconds as microseconds within plus or minus 2^31 - 1 (a NaN gives 0): the delays come from typed
// options, and a huge value must not overflow the conversion.
int64_t ClampedMicroseconds(float Seconds) {
  const double Microseconds = static_cast<double>(Seconds) * 1e6;
  if (std::isnan(Microseconds)) return 0;
  return static_cast<int64_t>(std::clamp(Microseconds, double{-INT32_MAX}, double{INT32_MAX}));
}

// The library guesses "svcd" for .vob and nothing for .rmvb; those two are named here.
const AVOutputFormat* GuessOutputFormat(const std::string& FileName) {
  const std::string Extension = LowerCaseExtension(FileName);
  if (Extension == ".vob") return av_guess_format("vob", nullptr, nullptr);
  if (Extension == ".rmvb") return av_guess_format("rm", nullptr, nullptr);
  return av_guess_format(nullptr, FileName.c_str(), nullptr);
}

// "start,end,q" groups separated by "/". False when a group is not three integers.
bool ParseRcOverride(const std::string& Text, std::vector<RcOverride>& Overrides) {
  std::size_t Begin = 0;
  while (true) {
    const std::size_t Slash = Text.find('/', Begin);
    const std::string Group = Text.substr(Begin, Slash == std::string::npos ? std::string::npos : Slash - Begin);
    const char* P = Group.c_str();
    int Numbers[3] = {};
    for (int I = 0; I < 3; ++I) {
      char* End = nullptr;
      const long Number = std::strtol(P, &End, 10);
      if (End == P || Number < INT32_MIN || Number > INT32_MAX) return false;
      Numbers[I] = static_cast<int>(Number);
      // Start and end are each followed by one separator; the quantiser ends at its first non-digit.
      if (I < 2) {
        if (*End == '\0') return false;
        P = End + 1;
      }
    }
    RcOverride Override{};
    Override.start_frame = Numbers[0];
    Override.end_frame = Numbers[1];
    if (Numbers[2] > 0) {
      Override.qscale = Numbers[2];
      Override.quality_factor = 1.0f;
    } else {
      Override.qscale = 0;
      Override.quality_factor = static_cast<float>(-Numbers[2]) / 100.0f;
    }
    Overrides.push_back(Override);
    if (Slash == std::string::npos) return true;
    Begin = Slash + 1;
  }
}

// The listed rate nearest to Requested, compared exactly as fractions; ties keep the earlier one.
AVRational NearestFrameRate(AVRational Requested, const std::vector<AVRational>& Rates) {
  AVRational Best = Requested;
  AVRational BestError{INT32_MAX, 1};
  for (const AVRational& Rate : Rates) {
    AVRational Error = av_sub_q(Requested, Rate);
    Error.num = std::abs(Error.num);
    if (av_cmp_q(Error, BestError) < 0) {
      BestError = Error;
      Best = Rate;
    }
  }
  return Best;
}

// The rates of the encoder's list that it accepts at the given strictness. FFmpeg's MPEG-1 list ends
// with unofficial rates (15, 5, 10, 12) that the encoder refuses unless told to accept unofficial
// streams; without them a 15 fps source would get a rate that fails the opening.
std::vector<AVRational> AcceptedFrameRates(const AVCodec* Encoder, int Strictness) {
  constexpr std::size_t StandardMpegRates = 8;  // 23.976 to 60
  std::vector<AVRational> Rates;
  for (const AVRational* Rate = Encoder->supported_framerates; Rate->den != 0; ++Rate) Rates.push_back(*Rate);
  if (Encoder->id == AV_CODEC_ID_MPEG1VIDEO && Strictness > FF_COMPLIANCE_UNOFFICIAL &&
      Rates.size() > StandardMpegRates)
    Rates.resize(StandardMpegRates);
  return Rates;
}

// Output names a user gives for sound only: no video stream unless a video codec is asked for, even
// when the muxer has a default video codec (cover art for mp3, H.264 for m4a ...).
bool IsSoundFileName(const std::string& FileName) {
  static const char* const Extensions[] = {".mp3", ".m4a", ".wma", ".ogg", ".aac", ".wav", ".au", ".ra"};
  const std::string Extension = LowerCaseExtension(FileName);
  return std::find(std::begin(Extensions), std::end(Extensions), Extension) != std::end(Extensions);
}

// At most Length bytes of Text, never ending inside a UTF-8 sequence: a muxer that writes UTF-16
// (ID3v2, ASF) refuses a broken one.
std::string Cut(const std::string& Text, std::size_t Length) {
  if (Text.size() <= Length) return Text;
  while (Length > 0 && (static_cast<unsigned char>(Text[Length]) & 0xC0) == 0x80) --Length;
  return Text.substr(0, Length);
}

// The key under which FFmpeg 5.1's muxer for a container writes the author of a work: RealMedia's
// content header and 3GPP's 'auth' box have a field of that name; everywhere else the author is the
// artist (MP4, M4A and MOV write it as (c)ART, MP3 as ID3's TPE1, ASF as its Author field, AVI and
// WAV as IART, Ogg as ARTIST, FLV and AU under that name). One key only, so that no container gets
// the author twice.
const char* AuthorTagKey(const char* MuxerName) {
  for (const char* Name : {"rm", "3gp", "3g2"})
    if (std::strcmp(MuxerName, Name) == 0) return "author";
  return "artist";
}

// The MP4 and QuickTime writers: the two that take H.265 (the device variants' players do not).
bool IsMp4Family(const AVOutputFormat* Format) {
  return std::strcmp(Format->name, "mp4") == 0 || std::strcmp(Format->name, "mov") == 0;
}

// Ogg writes no tags of its own: each stream carries them in its comment header.
bool TagsGoOnStreams(const char* MuxerName) { return std::strcmp(MuxerName, "ogg") == 0; }

void SetLanguage(AVStream* Stream, std::string& Language) {
  if (Language.empty()) return;
  av_dict_set(&Stream->metadata, "language", Cut(Language, 3).c_str(), 0);
  Language.clear();
}

}  // namespace

int32_t TCustomFFmpeg::OutputFileIndexOf(const AVFormatContext* Context) const {
  for (int32_t F = 0; F < OutputFileCount; ++F)
    if (OutputFiles[F].get() == Context) return F;
  return OutputFileCount;  // the file being created
}

void TCustomFFmpeg::ScanInputStreamKinds(bool& HasVideo, bool& HasAudio, bool& HasSubtitle) {
  HasVideo = HasAudio = HasSubtitle = false;
  for (int32_t F = 0; F < InputFileCount; ++F) {
    // A picture that cannot be decoded is still a picture: the output that wants one fails for it.
    if (!UndecodableVideo(F).empty()) HasVideo = true;
    for (unsigned S = 0; S < InputFiles[F]->nb_streams; ++S) {
      switch (InputFiles[F]->streams[S]->codecpar->codec_type) {
        case AVMEDIA_TYPE_VIDEO:
          HasVideo = true;
          break;
        case AVMEDIA_TYPE_AUDIO:
          HasAudio = true;
          break;
        case AVMEDIA_TYPE_SUBTITLE:
          HasSubtitle = true;
          break;
        case AVMEDIA_TYPE_UNKNOWN:
        case AVMEDIA_TYPE_DATA:
        case AVMEDIA_TYPE_ATTACHMENT:
          break;
        default:
          throw FFMpegException("invalid codec_type of input file");
      }
    }
  }
}

std::string TCustomFFmpeg::UndecodableVideo(int32_t File) const {
  for (const TUndecodableStream& Undecodable : InputUndecodable[File])
    if (Undecodable.Type == AVMEDIA_TYPE_VIDEO &&
        InputFiles[File]->streams[Undecodable.Index]->codecpar->codec_type != AVMEDIA_TYPE_VIDEO)
      return Undecodable.Reason;
  return {};
}

bool TCustomFFmpeg::IsInputFile(const std::string& FileName) const {
  for (int32_t F = 0; F < InputFileCount; ++F) {
    std::error_code Error;
    if (InputFiles[F]->url && std::filesystem::equivalent(FileName, InputFiles[F]->url, Error)) return true;
  }
  return false;
}

bool TCustomFFmpeg::OpenOutputFile(const std::string& FileName) {
  TFormatContextPtr Context;
  const int32_t Index = OutputFileCount;
  const auto Fail = [&](const std::string& Text) {
    LastErrorText = Text;
    if (Index < MAX_FILES) ReleaseOutputFile(Index, Context);
    ForcedOutputFormat = nullptr;
    ForcedInputFormat = nullptr;
    KeepExistingOutput = false;
    return false;
  };

  if (Index >= MAX_FILES) return Fail("Too many output files (at most " + std::to_string(MAX_FILES) + ")");
  const AVOutputFormat* Format = ForcedOutputFormat ? ForcedOutputFormat : GuessOutputFormat(FileName);
  if (!Format) return Fail("Unable to find a suitable output format for '" + FileName + "'");

  const bool VideoAsked = VideoStreamCopy || !VideoCodecName.empty();
  bool UseVideo = VideoAsked || (Format->video_codec != AV_CODEC_ID_NONE && !IsSoundFileName(FileName));
  bool UseAudio = Format->audio_codec != AV_CODEC_ID_NONE || AudioStreamCopy || !AudioCodecName.empty();
  bool UseSubtitle = Format->subtitle_codec != AV_CODEC_ID_NONE || SubtitleStreamCopy || !SubtitleCodecName.empty();
  if (InputFileCount > 0) {
    bool HasVideo, HasAudio, HasSubtitle;
    try {
      ScanInputStreamKinds(HasVideo, HasAudio, HasSubtitle);
    } catch (const FFMpegException& Error) {
      return Fail(std::string("check_audio_video_sub_inputs fail: ") + Error.what());
    }
    UseVideo = UseVideo && HasVideo;
    UseAudio = UseAudio && HasAudio;
    UseSubtitle = UseSubtitle && HasSubtitle;
  }
  if (VideoDisable) UseVideo = false;
  if (AudioDisable) UseAudio = false;
  if (SubtitleDisable) UseSubtitle = false;
  // The PSP's variant of MP4 holds one video and one audio stream and nothing else; any other
  // output is written in the file name's own container, which the device reads as well.
  if (std::strcmp(Format->name, "psp") == 0 && !(UseVideo && UseAudio && !UseSubtitle)) {
    const AVOutputFormat* Plain = GuessOutputFormat(FileName);
    Format = Plain && std::strcmp(Plain->name, "psp") != 0 ? Plain : av_guess_format("mp4", nullptr, nullptr);
  }
  {
    AVFormatContext* Made = nullptr;
    const int Allocated = avformat_alloc_output_context2(&Made, Format, nullptr, FileName.c_str());
    Context.reset(Made);
    if (Allocated < 0 || !Context) return Fail(OpenErrorText(FileName, AVERROR(ENOMEM)));
  }

  try {
    if (UseVideo) NewVideoStream(Context.get());
  } catch (const FFMpegException& Error) {
    return Fail(std::string("new_video_stream fail: ") + Error.what());
  }
  try {
    if (UseAudio) NewAudioStream(Context.get());
  } catch (const FFMpegException& Error) {
    return Fail(std::string("new_audio_stream fail: ") + Error.what());
  }
  try {
    if (UseSubtitle) NewSubtitleStream(Context.get());
  } catch (const FFMpegException& Error) {
    return Fail(std::string("new_subtitle_stream fail: ") + Error.what());
  }
  SetOutputMetadata(Context.get());

  if ((Format->flags & AVFMT_NEEDNUMBER) && !av_filename_number_test(FileName.c_str()))
    return Fail(OpenErrorText(Context->url, AVERROR(EDOM)));
  if (!(Format->flags & AVFMT_NOFILE)) {
    // Writing over the file being read would destroy the input before it is converted.
    if (IsInputFile(FileName)) return Fail("Could not open '" + FileName + "': it is an input file");
    if (!OpenOutputTarget(Context.get(), FileName, OutputTemps[Index]))
      return Fail("Could not open '" + FileName + "'");
    OutputPlacements[Index] = KeepExistingOutput ? TPlacement::NextFreeName : TPlacement::Replace;
  }

  Context->max_delay = static_cast<int>(ClampedMicroseconds(MuxMaxDelay));
  // Preload and output looping are options of the muxers that have them (MPEG, GIF); others ignore them.
  av_opt_set_int(Context.get(), "preload", ClampedMicroseconds(MuxPreload), AV_OPT_SEARCH_CHILDREN);
  av_opt_set_int(Context.get(), "loop", LoopOutput, AV_OPT_SEARCH_CHILDREN);
  CopyGenericOptions(Context.get(), FormatDefaults.get(), OPT_ENCODING);
  // The muxer's own options ("muxrate" of the MPEG muxers) that were given.
  for (const auto& [Name, Value] : PrivateOptions)
    if (Context->priv_data && av_opt_find(Context->priv_data, Name.c_str(), nullptr, 0, 0))
      av_opt_set(Context->priv_data, Name.c_str(), Value.c_str(), 0);

  // Entered only now, complete, so the table never holds a context that a failure released.
  OutputFiles[Index] = std::move(Context);
  OutputFileCount = Index + 1;
  PlacedOutputNames[Index].clear();
  FinishedOutputs[Index] = TFinishedOutput();
  ForcedOutputFormat = nullptr;
  ForcedInputFormat = nullptr;
  KeepExistingOutput = false;
  return true;
}

bool TCustomFFmpeg::OpenOutputTarget(AVFormatContext* Context, const std::string& FileName,
                                     TTemporaryOutput& Temporary) {
  Temporary.Discard();
  // A URL other than file: and anything that is not a plain file (a device, a pipe) is written as it
  // is: there is nothing to keep, and nothing to put in place.
  const bool Url = FileName.find("://") != std::string::npos ||
                   (FileName.find(':') != std::string::npos && FileName.rfind("file:", 0) != 0 &&
                    FileName.find('/') > FileName.find(':'));
  std::error_code Error;
  const std::filesystem::path Target(FileName.rfind("file:", 0) == 0 ? FileName.substr(5) : FileName);
  const bool Plain =
      !Url && (!std::filesystem::exists(Target, Error) || std::filesystem::is_regular_file(Target, Error));
  if (!Plain) return avio_open(&Context->pb, FileName.c_str(), AVIO_FLAG_WRITE) >= 0;

  if (!Temporary.Create(Target.string(), Error)) return false;
  if (avio_open(&Context->pb, Temporary.Name().c_str(), AVIO_FLAG_WRITE) < 0) {
    Temporary.Discard();
    return false;
  }
  return true;
}

void TCustomFFmpeg::SetOutputMetadata(AVFormatContext* Context) {
  if (RecTimestamp != 0) {
    const std::time_t Seconds = static_cast<std::time_t>(RecTimestamp);
    std::tm Utc{};
    if (gmtime_r(&Seconds, &Utc)) {
      char Text[64];
      std::strftime(Text, sizeof Text, "%Y-%m-%dT%H:%M:%S.000000Z", &Utc);
      av_dict_set(&Context->metadata, "creation_time", Text, 0);
    }
  }
  // The tags under the names the container's muxer writes; a container that has no place for one
  // (MPEG, SWF, ADTS) leaves it out. Empty texts and numbers of 0 give no tag at all.
  const char* Muxer = Context->oformat ? Context->oformat->name : "";
  std::vector<AVDictionary**> Targets{&Context->metadata};
  if (TagsGoOnStreams(Muxer))
    for (unsigned I = 0; I < Context->nb_streams; ++I) Targets.push_back(&Context->streams[I]->metadata);
  for (AVDictionary** Target : Targets) {
    const auto Set = [Target](const char* Key, const std::string& Value, std::size_t Length) {
      if (!Value.empty()) av_dict_set(Target, Key, Cut(Value, Length).c_str(), 0);
    };
    Set("title", Title, 511);
    Set(AuthorTagKey(Muxer), Author, 511);
    Set("copyright", Copyright, 511);
    Set("comment", Comment, 511);
    Set("album", Album, 511);
    if (Year > 0) av_dict_set_int(Target, "date", Year, 0);
    if (Track > 0) av_dict_set_int(Target, "track", Track, 0);
    Set("genre", Genre, 31);
  }
}

AVStream* TCustomFFmpeg::AddOutputStream(AVFormatContext* Context, AVMediaType Type, TOutputCodec*& Codec) {
  const int32_t File = OutputFileIndexOf(Context);
  if (File >= MAX_FILES) throw FFMpegException("Could not alloc stream");
  if (Context->nb_streams >= MAX_STREAMS)
    throw FFMpegException("Could not alloc stream: an output file has at most " + std::to_string(MAX_STREAMS) +
                          " streams");
  AVStream* Stream = avformat_new_stream(Context, nullptr);
  if (!Stream) throw FFMpegException("Could not alloc stream");
  Codec = &OutputCodecs[File][Stream->index];
  *Codec = TOutputCodec();
  Codec->Context.reset(avcodec_alloc_context3(nullptr));
  if (!Codec->Context) throw FFMpegException("Could not alloc stream");
  Codec->Context->codec_type = Type;
  return Stream;
}

void TCustomFFmpeg::NewVideoStream(AVFormatContext* C) {
  TOutputCodec* Codec = nullptr;
  AVStream* Stream;
  try {
    Stream = AddOutputStream(C, AVMEDIA_TYPE_VIDEO, Codec);
  } catch (const FFMpegException&) {
    VideoCodecName.clear();
    throw;
  }
  AVCodecContext* Encoder = Codec->Context.get();
  if (VideoCodecTag) Encoder->codec_tag = VideoCodecTag;
  if ((VideoGlobalHeader & 1) || (VideoGlobalHeader == 0 && (C->oformat->flags & AVFMT_GLOBALHEADER))) {
    Encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    CodecDefaults[AVMEDIA_TYPE_VIDEO]->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  }
  if (VideoGlobalHeader & 2) {
    Encoder->flags2 |= AV_CODEC_FLAG2_LOCAL_HEADER;
    CodecDefaults[AVMEDIA_TYPE_VIDEO]->flags2 |= AV_CODEC_FLAG2_LOCAL_HEADER;
  }

  if (VideoStreamCopy) {
    Codec->StreamCopy = true;
  } else {
    const AVRational Requested = VideoFrameRate.num > 0 && VideoFrameRate.den > 0 ? VideoFrameRate : AVRational{25, 1};
    AVCodecID Id = AV_CODEC_ID_NONE;
    if (!VideoCodecName.empty()) {
      if (!LookupCodecId(VideoCodecName, AVMEDIA_TYPE_VIDEO, true, Id)) {
        VideoCodecName.clear();
        throw FFMpegException(LastErrorText);
      }
      TNamedEncoder Named;
      FindNamedEncoder(VideoCodecName, Named);
      Codec->Encoder = Named.Codec;
    } else {
      Id = av_guess_codec(C->oformat, nullptr, C->url, nullptr, AVMEDIA_TYPE_VIDEO);
      Codec->Encoder = avcodec_find_encoder(Id);
    }
    Encoder->codec_id = Id;
    if (!VideoCodecTag && Id == AV_CODEC_ID_HEVC && IsMp4Family(C->oformat))
      // Apple's players and Safari play H.265 in MP4 and QuickTime files only under 'hvc1' (parameter
      // sets in the sample entry), not the muxer's default 'hev1'.
      Encoder->codec_tag = MKTAG('h', 'v', 'c', '1');
    CopyGenericOptions(Encoder, CodecDefaults[AVMEDIA_TYPE_VIDEO].get(), OPT_VIDEO | OPT_ENCODING);
    Codec->SetOptions = CodecOptionNames[AVMEDIA_TYPE_VIDEO];
    Codec->PrivateOptions = PrivateOptions;

    AVRational Rate = Requested;
    if (Codec->Encoder && Codec->Encoder->supported_framerates)
      Rate = NearestFrameRate(Requested, AcceptedFrameRates(Codec->Encoder, Encoder->strict_std_compliance));
    Encoder->time_base = AVRational{Rate.den, Rate.num};
    Encoder->framerate = Rate;

    // Added in 64 bits: typed sizes and pads may pass the int range, and the encoder then refuses the
    // clamped size when it opens.
    Encoder->width = static_cast<int>(std::min<int64_t>(int64_t{FrameWidth} + FramePadLeft + FramePadRight, INT32_MAX));
    Encoder->height =
        static_cast<int>(std::min<int64_t>(int64_t{FrameHeight} + FramePadTop + FramePadBottom, INT32_MAX));
    if (FrameAspect != 0 && Encoder->width > 0 && Encoder->height > 0)
      Encoder->sample_aspect_ratio = av_d2q(static_cast<double>(FrameAspect) * Encoder->height / Encoder->width, 255);
    else
      Encoder->sample_aspect_ratio = AVRational{0, 1};
    Stream->sample_aspect_ratio = Encoder->sample_aspect_ratio;

    Encoder->pix_fmt = static_cast<AVPixelFormat>(FramePixFmt);
    if (Codec->Encoder && Codec->Encoder->pix_fmts) {
      const AVPixelFormat* Formats = Codec->Encoder->pix_fmts;
      const AVPixelFormat* Last = Formats;
      while (*Last != AV_PIX_FMT_NONE) ++Last;
      if (std::find(Formats, Last, Encoder->pix_fmt) == Last) Encoder->pix_fmt = Formats[0];
    }

    if (IntraOnly) Encoder->gop_size = 0;
    if (VideoQScale != 0 || SameQuality) {
      Encoder->flags |= AV_CODEC_FLAG_QSCALE;
      Codec->Quality = static_cast<float>(FF_QP2LAMBDA) * VideoQScale;
      Encoder->global_quality = static_cast<int>(Codec->Quality);
    }
    // The context frees its matrices, so it gets copies of the engine's.
    if (IntraMatrix)
      Encoder->intra_matrix = static_cast<uint16_t*>(av_memdup(IntraMatrix.get(), 64 * sizeof(uint16_t)));
    if (InterMatrix)
      Encoder->inter_matrix = static_cast<uint16_t*>(av_memdup(InterMatrix.get(), 64 * sizeof(uint16_t)));
    Encoder->thread_count = ThreadCount;

    if (!VideoRcOverride.empty()) {
      std::vector<RcOverride> Overrides;
      if (!ParseRcOverride(VideoRcOverride, Overrides)) {
        VideoCodecName.clear();
        throw FFMpegException("error parsing rc_override");
      }
      Encoder->rc_override =
          static_cast<RcOverride*>(av_memdup(Overrides.data(), Overrides.size() * sizeof(RcOverride)));
      if (!Encoder->rc_override) throw FFMpegException("Could not alloc stream");
      Encoder->rc_override_count = static_cast<int>(Overrides.size());
    }
    // In 64 bits: a buffer size near the top of the int range is a typed option, not an overflow.
    if (Encoder->rc_initial_buffer_occupancy == 0)
      Encoder->rc_initial_buffer_occupancy = static_cast<int>(int64_t{Encoder->rc_buffer_size} * 3 / 4);
    Encoder->intra_dc_precision = IntraDcPrecision - 8;
    if (DoPsnr) Encoder->flags |= AV_CODEC_FLAG_PSNR;
    if (DoPass == 1) Encoder->flags |= AV_CODEC_FLAG_PASS1;
    if (DoPass == 2) Encoder->flags |= AV_CODEC_FLAG_PASS2;
  }

  VideoDisable = 0;
  VideoCodecName.clear();
  VideoStreamCopy = 0;
}

void TCustomFFmpeg::NewAudioStream(AVFormatContext* C) {
  TOutputCodec* Codec = nullptr;
  AVStream* Stream;
  try {
    Stream = AddOutputStream(C, AVMEDIA_TYPE_AUDIO, Codec);
  } catch (const FFMpegException&) {
    AudioCodecName.clear();
    AudioLanguage.clear();
    throw;
  }
  AVCodecContext* Encoder = Codec->Context.get();
  if (AudioCodecTag) Encoder->codec_tag = AudioCodecTag;
  if (C->oformat->flags & AVFMT_GLOBALHEADER) {
    Encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    CodecDefaults[AVMEDIA_TYPE_AUDIO]->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  }

  if (AudioStreamCopy) {
    Codec->StreamCopy = true;
  } else {
    AVCodecID Id = av_guess_codec(C->oformat, nullptr, C->url, nullptr, AVMEDIA_TYPE_AUDIO);
    Codec->Encoder = avcodec_find_encoder(Id);
    CopyGenericOptions(Encoder, CodecDefaults[AVMEDIA_TYPE_AUDIO].get(), OPT_AUDIO | OPT_ENCODING);
    Codec->SetOptions = CodecOptionNames[AVMEDIA_TYPE_AUDIO];
    Codec->PrivateOptions = PrivateOptions;
    if (!AudioCodecName.empty()) {
      if (!LookupCodecId(AudioCodecName, AVMEDIA_TYPE_AUDIO, true, Id)) {
        AudioCodecName.clear();
        AudioLanguage.clear();
        throw FFMpegException(LastErrorText);
      }
      TNamedEncoder Named;
      FindNamedEncoder(AudioCodecName, Named);
      Codec->Encoder = Named.Codec;
    }
    Encoder->codec_id = Id;
    if (AudioQScale > -99999) {
      Encoder->flags |= AV_CODEC_FLAG_QSCALE;
      Codec->Quality = static_cast<float>(FF_QP2LAMBDA) * AudioQScale;
      Encoder->global_quality = static_cast<int>(Codec->Quality);
    }
    Encoder->thread_count = ThreadCount;
  }
  av_channel_layout_uninit(&Encoder->ch_layout);
  av_channel_layout_default(&Encoder->ch_layout, AudioChannelCount);
  Encoder->sample_rate = AudioRate;
  if (AudioRate > 0) Encoder->time_base = AVRational{1, AudioRate};
  SetLanguage(Stream, AudioLanguage);

  AudioDisable = 0;
  AudioCodecName.clear();
  AudioStreamCopy = 0;
}

void TCustomFFmpeg::NewSubtitleStream(AVFormatContext* C) {
  TOutputCodec* Codec = nullptr;
  AVStream* Stream;
  try {
    Stream = AddOutputStream(C, AVMEDIA_TYPE_SUBTITLE, Codec);
  } catch (const FFMpegException&) {
    SubtitleCodecName.clear();
    SubtitleLanguage.clear();
    throw;
  }
  if (SubtitleStreamCopy) {
    Codec->StreamCopy = true;
  } else {
    // Subtitle encoders take the generic options the same way video and audio encoders do.
    CopyGenericOptions(Codec->Context.get(), CodecDefaults[AVMEDIA_TYPE_SUBTITLE].get(), OPT_SUBTITLE | OPT_ENCODING);
    AVCodecID Id = AV_CODEC_ID_NONE;
    if (!LookupCodecId(SubtitleCodecName, AVMEDIA_TYPE_SUBTITLE, true, Id)) {
      SubtitleCodecName.clear();
      SubtitleLanguage.clear();
      throw FFMpegException(LastErrorText);
    }
    Codec->Context->codec_id = Id;
    if (!SubtitleCodecName.empty()) {
      TNamedEncoder Named;
      FindNamedEncoder(SubtitleCodecName, Named);
      Codec->Encoder = Named.Codec;
    }
  }
  SetLanguage(Stream, SubtitleLanguage);

  SubtitleDisable = 0;
  SubtitleCodecName.clear();
  SubtitleStreamCopy = 0;
}
