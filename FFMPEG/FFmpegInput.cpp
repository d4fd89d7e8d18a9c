// Opening an input file: the pending input options become container parameters, the file is opened
// and analysed, every stream gets a decoder context, and the input's picture and sound settings become
// the pending output settings.

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string_view>

#include "AVProbe.h"
#include "FFmpeg.h"
#include "MultiRate.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

std::string LowerCaseExtension(const std::string& FileName) {
  const std::size_t Slash = FileName.find_last_of('/');
  const std::size_t Dot = FileName.find_last_of('.');
  if (Dot == std::string::npos || (Slash != std::string::npos && Dot < Slash)) return {};
  std::string Extension = FileName.substr(Dot);
  std::transform(Extension.begin(), Extension.end(), Extension.begin(),
                 [](unsigned char C) { return static_cast<char>(std::tolower(C)); });
  return Extension;
}

bool HasRealMediaExtension(const std::string& FileName) {
  const std::string Extension = LowerCaseExtension(FileName);
  return !Extension.empty() && std::string_view(".rmvb").starts_with(Extension);
}

namespace {

// The container parameters a demuxer may take, given only when set: most demuxers read them from
// the file, and raw and capture demuxers need them.
AVDictionary* InputParameters(const TCustomFFmpeg& E) {
  AVDictionary* Parameters = nullptr;
  if (E.VideoFrameRate.num > 0 && E.VideoFrameRate.den > 0)
    av_dict_set(&Parameters, "framerate",
                (std::to_string(E.VideoFrameRate.num) + "/" + std::to_string(E.VideoFrameRate.den)).c_str(), 0);
  if (E.AudioRate > 0) av_dict_set_int(&Parameters, "sample_rate", E.AudioRate, 0);
  if (E.AudioChannelCount > 0) av_dict_set_int(&Parameters, "channels", E.AudioChannelCount, 0);
  // In 64 bits: typed sizes and pads may add up past the int range, and then give no size at all.
  const int64_t Width = int64_t{E.FrameWidth} + E.FramePadLeft + E.FramePadRight;
  const int64_t Height = int64_t{E.FrameHeight} + E.FramePadTop + E.FramePadBottom;
  if (Width > 0 && Height > 0 && Width <= INT32_MAX && Height <= INT32_MAX)
    av_dict_set(&Parameters, "video_size", (std::to_string(Width) + "x" + std::to_string(Height)).c_str(), 0);
  if (const char* PixelFormat = av_get_pix_fmt_name(static_cast<AVPixelFormat>(E.FramePixFmt)))
    av_dict_set(&Parameters, "pixel_format", PixelFormat, 0);
  if (E.VideoChannel != 0) av_dict_set_int(&Parameters, "channel", E.VideoChannel, 0);
  if (!E.VideoStandard.empty()) av_dict_set(&Parameters, "standard", E.VideoStandard.c_str(), 0);
  return Parameters;
}

bool IsKnownMediaType(int Type) { return Type >= AVMEDIA_TYPE_UNKNOWN && Type < AVMEDIA_TYPE_NB; }

}  // namespace

void TCustomFFmpeg::ResetInputOptions() {
  ForcedInputFormat = nullptr;
  ForcedOutputFormat = nullptr;
  VideoChannel = 0;
  RateEmu = 0;
  VideoCodecName.clear();
  AudioCodecName.clear();
  SubtitleCodecName.clear();
}

bool TCustomFFmpeg::OpenInputFile(const std::string& FileName) {
  // What is opened here is entered in the input tables only on success: every other way out frees it.
  TInputFormatPtr Context;
  TCodecContextPtr Decoders[MAX_STREAMS];
  const auto Fail = [&](const std::string& Text) {
    LastErrorText = Text;
    ResetInputOptions();
    return false;
  };

  if (InputFileCount >= MAX_FILES) return Fail("Too many input files (at most " + std::to_string(MAX_FILES) + ")");

  AVCodecID VideoId, AudioId, SubtitleId;
  if (!LookupCodecId(VideoCodecName, AVMEDIA_TYPE_VIDEO, false, VideoId) ||
      !LookupCodecId(AudioCodecName, AVMEDIA_TYPE_AUDIO, false, AudioId) ||
      !LookupCodecId(SubtitleCodecName, AVMEDIA_TYPE_SUBTITLE, false, SubtitleId)) {
    ResetInputOptions();
    return false;
  }
  if (PgmyuvHack && VideoId == AV_CODEC_ID_NONE) VideoId = AV_CODEC_ID_PGMYUV;

  Context.reset(avformat_alloc_context());
  if (!Context) return Fail(OpenErrorText(FileName, AVERROR(ENOMEM)));
  CopyGenericOptions(Context.get(), FormatDefaults.get(), OPT_DECODING);
  Context->video_codec_id = VideoId;
  Context->audio_codec_id = AudioId;
  Context->subtitle_codec_id = SubtitleId;

  const std::string Address = ResolveMediaAddress(FileName);
  AVDictionary* Parameters = InputParameters(*this);
  AVFormatContext* Opening = Context.release();
  const int Opened = OpenPreparedMediaInput(Opening, Address, ForcedInputFormat, &Parameters, FInputDeadline);
  Context.reset(Opening);  // null after a failure: the library has freed it
  av_dict_free(&Parameters);
  if (Opened < 0) {
    FInputDeadline.Disarm();
    return Fail(OpenErrorText(Address, Opened));
  }

  if (ProgramId != 0)
    for (unsigned P = 0; P < Context->nb_programs; ++P)
      if (Context->programs[P]->id != ProgramId) Context->programs[P]->discard = AVDISCARD_ALL;

  // Not under CodecLock: reading the stream information may wait for a slow input for a long time,
  // and the library serialises the codec set-up inside it that is not thread-safe.
  const int Analysed = avformat_find_stream_info(Context.get(), nullptr);
  FInputDeadline.Disarm();
  if (Analysed < 0 && Verbose >= 0) return Fail(Address + ": could not find codec parameters");
  if (Context->nb_streams > MAX_STREAMS)
    return Fail(Address + ": too many streams (at most " + std::to_string(MAX_STREAMS) + ")");

  int64_t Timestamp = StartTime;
  if (Context->start_time != AV_NOPTS_VALUE) Timestamp += Context->start_time;
  if (StartTime != 0) {
    av_seek_frame(Context.get(), -1, Timestamp, AVSEEK_FLAG_BACKWARD);  // a failed seek starts at the beginning
    StartTime = 0;
  }

  try {
    for (unsigned S = 0; S < Context->nb_streams; ++S) {
      AVStream* Stream = Context->streams[S];
      const AVCodecParameters* Parameters = Stream->codecpar;
      if (!IsKnownMediaType(Parameters->codec_type)) throw FFMpegException("invalid codec_type");

      const std::string& ForcedName = Parameters->codec_type == AVMEDIA_TYPE_VIDEO      ? VideoCodecName
                                      : Parameters->codec_type == AVMEDIA_TYPE_AUDIO    ? AudioCodecName
                                      : Parameters->codec_type == AVMEDIA_TYPE_SUBTITLE ? SubtitleCodecName
                                                                                        : std::string();
      const AVCodec* Decoder = ForcedName.empty() ? avcodec_find_decoder(Parameters->codec_id)
                                                  : avcodec_find_decoder_by_name(ForcedName.c_str());
      Decoders[S].reset(avcodec_alloc_context3(Decoder));
      AVCodecContext* Codec = Decoders[S].get();
      if (!Codec || avcodec_parameters_to_context(Codec, Parameters) < 0)
        return Fail(OpenErrorText(Address, AVERROR(ENOMEM)));
      Codec->pkt_timebase = Stream->time_base;
      Codec->thread_count = ThreadCount;
      // Slices only: a frame-threaded decoder hands each picture back thread_count - 1 packets late,
      // and the loop times a picture by the packet that released it, so every picture would be late.
      Codec->thread_type = FF_THREAD_SLICE;

      // The pending output settings come from the encoding a conversion takes, not from every
      // encoding of a multi-rate file in turn.
      const bool Lesser = IsLesserEncoding(Context.get(), static_cast<int>(S));
      switch (Parameters->codec_type) {
        case AVMEDIA_TYPE_AUDIO:
          CopyGenericOptions(Codec, CodecDefaults[AVMEDIA_TYPE_AUDIO].get(), OPT_AUDIO | OPT_DECODING);
          // A stream that does not say leaves the pending values alone rather than asking for 0.
          if (Codec->ch_layout.nb_channels > 0 && !Lesser) AudioChannelCount = Codec->ch_layout.nb_channels;
          if (Codec->sample_rate > 0 && !Lesser) AudioRate = Codec->sample_rate;
          if (AudioDisable) Stream->discard = AVDISCARD_ALL;
          break;
        case AVMEDIA_TYPE_VIDEO: {
          CopyGenericOptions(Codec, CodecDefaults[AVMEDIA_TYPE_VIDEO].get(), OPT_VIDEO | OPT_DECODING);
          if (Codec->pix_fmt == AV_PIX_FMT_NONE && HasRealMediaExtension(FileName)) Codec->pix_fmt = AV_PIX_FMT_YUV420P;
          if (!Lesser) {
            FrameHeight = Codec->height;
            FrameWidth = Codec->width;
            const AVRational Sample = Codec->sample_aspect_ratio;
            double Aspect = 0;
            if (Sample.den != 0 && Codec->height != 0)
              Aspect = Codec->width * (static_cast<double>(Sample.num) / Sample.den) / Codec->height;
            // No sample aspect: square pixels.
            if (!(Aspect > 0) || !std::isfinite(Aspect))
              SetFrameAspect(std::to_string(Codec->width) + ":" + std::to_string(Codec->height));
            else
              FrameAspect = static_cast<float>(Aspect);
            FramePixFmt = Codec->pix_fmt;
            // Edge emulation is always on in today's decoders, and decoder motion data no longer
            // reaches encoders, so the low-resolution and motion-threshold flags have nothing to set.
            VideoFrameRate = Stream->r_frame_rate;
          }
          if (VideoDisable)
            Stream->discard = AVDISCARD_ALL;
          else if (VideoDiscard != 0)
            Stream->discard = static_cast<AVDiscard>(VideoDiscard);
          break;
        }
        case AVMEDIA_TYPE_SUBTITLE:
          if (SubtitleDisable) Stream->discard = AVDISCARD_ALL;
          break;
        default:
          break;
      }
    }
  } catch (...) {
    ResetInputOptions();
    throw;
  }

  if (Context->duration != AV_NOPTS_VALUE) {
    const int64_t Milliseconds = std::min<int64_t>(Context->duration / 1000, INT32_MAX);
    if (TotalOutputDuration < Milliseconds) TotalOutputDuration = static_cast<int32_t>(Milliseconds);
  }

  const int32_t Index = InputFileCount;
  InputUndecodable[Index] = FindUndecodableStreams(Context.get(), Address);
  InputFiles[Index] = std::move(Context);
  std::move(std::begin(Decoders), std::end(Decoders), InputCodecs[Index]);
  InputTsOffsets[Index] = CopyTs ? InputTsOffset : InputTsOffset - Timestamp;
  InputRateEmus[Index] = RateEmu;
  InputSizes[Index] = InputFiles[Index]->pb ? avio_size(InputFiles[Index]->pb) : -1;
  if (Verbose >= 0) av_dump_format(InputFiles[Index].get(), Index, Address.c_str(), 0);
  InputFileCount = Index + 1;
  ResetInputOptions();
  return true;
}
