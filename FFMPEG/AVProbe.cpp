/*
 * Opens one media file through FFmpeg, sorts its streams by kind and reports container metadata,
 * one video stream's properties and the file list's texts, plus the message for a failed open.
 * LoadFile resolves the address, opens it and analyses the streams under FDeadline, and records
 * the undecodable streams. RefreshStreamInfo then counts streams by kind and picks the streams a
 * conversion takes. CloseFile undoes all of it and resets the counts to -1. GetFileInfo and
 * GetVideoInfo fill fixed records with -1 and empty texts when nothing usable is open, and the
 * text methods build on them.
 */
#include "AVProbe.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "AVLibraries.h"
#include "MultiRate.h"
#include "NumberFormat.h"

extern "C" {
#include <libavutil/parseutils.h>
}

namespace {

// Copies Text into a fixed character array, cut to fit, always NUL-terminated.
template <std::size_t N>
void CopyText(char (&Target)[N], const char* Text) {
  std::memset(Target, 0, N);
  // Copying at most N - 1 bytes keeps the zero set above in the last slot: with N = 4, "english"
  // becomes "eng", and a null Text leaves an empty string.
  if (Text) std::strncpy(Target, Text, N - 1);
}

const char* MetadataValue(const AVDictionary* Metadata, const char* Key) {
  // Flags 0 match the key exactly but without regard to case; a missing key gives null.
  const AVDictionaryEntry* Entry = av_dict_get(Metadata, Key, nullptr, 0);
  return Entry ? Entry->value : nullptr;
}

// The second key is used only when the first is absent, not when its value is empty.
const char* FirstMetadataValue(const AVDictionary* Metadata, const char* Key, const char* OtherKey) {
  const char* Value = MetadataValue(Metadata, Key);
  return Value ? Value : MetadataValue(Metadata, OtherKey);
}

int32_t MetadataNumber(const AVDictionary* Metadata, const char* Key, const char* OtherKey) {
  const char* Value = FirstMetadataValue(Metadata, Key, OtherKey);
  // strtol reads only the leading digits, so "2004-05-01" gives 2004 and "3/12" gives 3; text with
  // no leading digits gives 0, as does a missing key.
  return Value ? static_cast<int32_t>(std::strtol(Value, nullptr, 10)) : 0;
}

int64_t CreationTime(const AVDictionary* Metadata) {
  const char* Value = MetadataValue(Metadata, "creation_time");
  int64_t Time = 0;
  // A duration flag of 0 parses the text as a date, giving microseconds since 1970; unparsable
  // text counts as no creation time.
  if (!Value || av_parse_time(&Time, Value, 0) < 0) return 0;
  return Time;
}

int32_t Clamp32(int64_t Value) {
  // Saturates instead of wrapping: a bit rate of 5000000000 becomes INT32_MAX.
  if (Value > INT32_MAX) return INT32_MAX;
  if (Value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(Value);
}

// The library's time in the stream's time base, rescaled from microseconds as the record asks.
int64_t ScaledTime(int64_t Value, AVRational TimeBase) {
  if (Value == AV_NOPTS_VALUE) return -1;
  // For example, 2000000 with a time base of 1/90000 gives 180000; an unknown time gives -1 rather
  // than a rescaled AV_NOPTS_VALUE.
  return av_rescale_q(Value, AVRational{1, 1000000}, TimeBase);
}

std::string TwoDigits(int64_t Value) {
  char Text[32];
  // Zero-pads to at least two digits with the sign in front: -5 gives "-05" and 123 gives "123".
  std::snprintf(Text, sizeof Text, Value < 0 ? "-%02lld" : "%02lld",
                static_cast<long long>(Value < 0 ? -Value : Value));
  return Text;
}

}  // namespace

std::string OpenErrorText(const std::string& FileName, int Code) {
  // The message is chosen in a fixed order: a non-file kind first, then a network address whose
  // code does not blame the data, then one fixed template per code.
  if (const char* Kind = NotAFileKind(Code))
    return FileName + ": this is " + Kind + ", not a file; only files can be converted";
  // These codes describe the data itself, so even for a network address they fall through to the
  // file-style messages below.
  const bool Content = Code == AVERROR(EILSEQ) || Code == AVERROR(EINVAL) || Code == AVERROR_INVALIDDATA ||
                       Code == AVERROR(ENOMEM) || Code == AVERROR(EDOM);
  if (IsNetworkAddress(FileName) && !Content) {
    // Reading from a server that answers is not a damaged file: say what the address is.
    char Reason[AV_ERROR_MAX_STRING_SIZE] = {};
    if (Code == AVERROR_EXIT)
      std::snprintf(Reason, sizeof Reason, "no answer within %d s", static_cast<int>(NetworkOpenTimeoutUs / 1000000));
    else if (Code == AVERROR(EIO))
      std::snprintf(Reason, sizeof Reason, "its host could not be found or reached");
    else
      av_strerror(Code, Reason, sizeof Reason);
    return FileName + ": a streaming address that could not be opened (" + Reason +
           "); Vantaro converts files on disk: save the stream to a file first";
  }
  const char* Template;
  // The templates' "%%" are literal percent signs for the loop below, and "%s" is where the file
  // name goes.
  if (Code == AVERROR(EILSEQ))
    Template = "%s: Unknown format";
  else if (Code == AVERROR(EDOM))
    Template =
        "%s: Incorrect image filename syntax.\r\nUse '%%d' to specify the image number:\r\n"
        "  for img1.jpg, img2.jpg, ..., use 'img%%d.jpg';\r\n"
        "  for img001.jpg, img002.jpg, ..., use 'img%%03d.jpg'.";
  else if (Code == AVERROR(EINVAL) || Code == AVERROR_INVALIDDATA)
    Template = "%s: Error while parsing header";
  else if (Code == AVERROR(ENOMEM))
    Template = "%s: memory allocation error occurred";
  else if (Code == AVERROR(EIO))
    Template = "%s: I/O error occurred\r\nUsually that means that input file is truncated and/or corrupted.";
  else if (Code == AVERROR(ENOENT))
    Template = "%s: no such file or directory";
  else
    Template = "%s: Error while opening file";

  // One pass, so a "%" inside the file name is never taken for part of the template.
  std::string Text;
  for (const char* P = Template; *P; ++P) {
    if (P[0] == '%' && P[1] == 's') {
      Text += FileName;
      // Skipping the second character of the pair lets the loop's own ++P move past both.
      ++P;
    } else if (P[0] == '%' && P[1] == '%') {
      Text += '%';
      ++P;
    } else {
      Text += *P;
    }
  }
  return Text;
}

std::string FormatDuration(char Sep, double X) {
  // Whole minutes are truncated toward zero before splitting: X = 3725.4 gives 62 minutes, so 1
  // hour, 2 minutes and round(5.4) = 5 seconds, "01:02:05". A negative X such as -90 gives -1
  // minute and -30 seconds, whose signs DurationText looks for.
  const int64_t TotalMinutes = static_cast<int64_t>(std::trunc(X / 60));
  const int64_t Hours = TotalMinutes / 60;
  const int64_t Minutes = TotalMinutes % 60;
  const int64_t Seconds = static_cast<int64_t>(std::nearbyint(X - static_cast<double>(TotalMinutes) * 60));
  return TwoDigits(Hours) + Sep + TwoDigits(Minutes) + Sep + TwoDigits(Seconds);
}

TAVProbe::TAVProbe() = default;

// Closing here frees the format context when the probe goes.
TAVProbe::~TAVProbe() { CloseFile(); }

void TAVProbe::CheckLibrariesLoaded() const {
  if (!AVCodecHlpr.IsLoaded()) throw std::runtime_error("LibAVCodec not loaded.");
  if (!AVFormatHlpr.IsLoaded()) throw std::runtime_error("LibAVFormat not loaded.");
  if (!AVUtilHlpr.IsLoaded()) throw std::runtime_error("LibAVUtil not loaded.");
  if (!SwScaleHlpr.IsLoaded()) throw std::runtime_error("LibSwScale not loaded.");
}

bool TAVProbe::LoadFile(const std::string& FileName, const std::string& FormatName) {
  CheckLibrariesLoaded();
  // Closing first frees any previous file and resets the counts, so every failure below leaves no
  // file open.
  CloseFile();

  const AVInputFormat* Format = nullptr;
  if (!FormatName.empty()) {
    Format = av_find_input_format(FormatName.c_str());
    if (!Format) {
      LastError = "Unknown input format: " + FormatName;
      return false;
    }
  }

  const std::string Address = ResolveMediaAddress(FileName);
  const int Code = OpenMediaInput(FormatContext, Address, Format, nullptr, FDeadline);
  if (Code < 0) {
    // The deadline stays armed through both the open and the stream analysis, and is disarmed on
    // each way out.
    FDeadline.Disarm();
    // The message names the resolved address, not the name the caller gave.
    LastError = OpenErrorText(Address, Code);
    CloseFile();
    return false;
  }
  // Stream analysis reads packets to fill in codec parameters; if it fails, the load fails.
  const int Analysed = avformat_find_stream_info(FormatContext, nullptr);
  FDeadline.Disarm();
  if (Analysed < 0) {
    LastError = Address + ": could not find codec parameters";
    CloseFile();
    return false;
  }
  // This must come before RefreshStreamInfo, because StreamType looks up these records.
  UndecodableStreams = FindUndecodableStreams(FormatContext, Address);
  RefreshStreamInfo();
  // Set last because CloseFile cleared it at the start; it stays empty when the format was
  // detected rather than forced.
  InputFormatName = FormatName;
  return true;
}

void TAVProbe::CloseFile() {
  InputFormatName.clear();
  UndecodableStreams.clear();
  // avformat_close_input sets FormatContext to null, so RefreshStreamInfo below sees no file.
  if (FormatContext) avformat_close_input(&FormatContext);
  RefreshStreamInfo();
}

const TUndecodableStream* TAVProbe::UndecodableStream(int32_t Index) const {
  for (const TUndecodableStream& Stream : UndecodableStreams)
    if (Stream.Index == Index) return &Stream;
  return nullptr;
}

AVMediaType TAVProbe::StreamType(int32_t Index) const {
  const TUndecodableStream* Undecodable = UndecodableStream(Index);
  // Index must be valid for an open FormatContext; an undecodable stream's own type wins over the
  // codec parameters.
  return Undecodable ? Undecodable->Type : FormatContext->streams[Index]->codecpar->codec_type;
}

void TAVProbe::RefreshStreamInfo() {
  // -1 means no file is open; once a file is open the counts start from 0.
  StreamCount = ProgramCount = AudioStreamCount = VideoStreamCount = SubtitleStreamCount = -1;
  FirstAudioStream = FirstVideoStream = FirstSubtitleStream = -1;
  ChosenVideoStream = ChosenAudioStream = -1;
  if (!FormatContext) return;
  StreamCount = static_cast<int32_t>(FormatContext->nb_streams);
  ProgramCount = static_cast<int32_t>(FormatContext->nb_programs);
  AudioStreamCount = VideoStreamCount = SubtitleStreamCount = 0;
  for (int32_t I = 0; I < StreamCount; ++I) {
    // Each stream counts once by its kind; data and attachment streams are counted in StreamCount
    // only.
    switch (StreamType(I)) {
      case AVMEDIA_TYPE_VIDEO:
        ++VideoStreamCount;
        if (FirstVideoStream < 0) FirstVideoStream = I;
        break;
      case AVMEDIA_TYPE_AUDIO:
        ++AudioStreamCount;
        if (FirstAudioStream < 0) FirstAudioStream = I;
        break;
      case AVMEDIA_TYPE_SUBTITLE:
        ++SubtitleStreamCount;
        if (FirstSubtitleStream < 0) FirstSubtitleStream = I;
        break;
      default:
        break;
    }
  }
  const int32_t BestVideo = BestEncoding(FormatContext, AVMEDIA_TYPE_VIDEO);
  const int32_t BestAudio = BestEncoding(FormatContext, AVMEDIA_TYPE_AUDIO);
  // A negative result from BestEncoding falls back to the first stream of the kind.
  ChosenVideoStream = BestVideo >= 0 ? BestVideo : FirstVideoStream;
  ChosenAudioStream = BestAudio >= 0 ? BestAudio : FirstAudioStream;
}

void TAVProbe::GetFileInfo(TAVFileInfo& Info) const {
  if (!FormatContext) {
    Info.StartTime = Info.Duration = Info.Timestamp = -1;
    Info.BitRate = Info.Year = Info.Track = -1;
    CopyText(Info.Title, nullptr);
    CopyText(Info.Author, nullptr);
    CopyText(Info.Rights, nullptr);
    CopyText(Info.Comment, nullptr);
    CopyText(Info.Album, nullptr);
    CopyText(Info.Genre, nullptr);
    av_log(nullptr, AV_LOG_INFO, "file not loaded.\n");
    return;
  }
  const AVDictionary* Metadata = FormatContext->metadata;
  // The container's start time and duration are in microseconds.
  Info.StartTime = FormatContext->start_time;
  Info.Duration = FormatContext->duration;
  Info.BitRate = Clamp32(FormatContext->bit_rate);
  Info.Timestamp = CreationTime(Metadata);
  CopyText(Info.Title, MetadataValue(Metadata, "title"));
  CopyText(Info.Author, FirstMetadataValue(Metadata, "author", "artist"));
  CopyText(Info.Rights, MetadataValue(Metadata, "copyright"));
  CopyText(Info.Comment, MetadataValue(Metadata, "comment"));
  CopyText(Info.Album, MetadataValue(Metadata, "album"));
  // "date" wins over "year": a date of "2004-05-01" gives 2004.
  Info.Year = MetadataNumber(Metadata, "date", "year");
  // "3/12" gives track 3.
  Info.Track = MetadataNumber(Metadata, "track", "tracknumber");
  CopyText(Info.Genre, MetadataValue(Metadata, "genre"));
}

void TAVProbe::GetVideoInfo(int StreamIndex, TAVVideoInfo& Info) const {
  // Defaults are set first, so every early return leaves -1 in the numbers and empty texts.
  std::memset(Info.Language, 0, sizeof Info.Language);
  std::memset(Info.CodecName, 0, sizeof Info.CodecName);
  Info.StartTime = Info.StartTimeScaled = Info.Duration = Info.DurationScaled = -1;
  Info.BitRate = Info.Height = Info.Width = Info.PixelFormat = -1;
  Info.FrameRateNum = Info.FrameRateDen = -1;
  Info.AspectRatio = -1.0f;

  if (!FormatContext) {
    av_log(nullptr, AV_LOG_INFO, "file not loaded.\n");
    return;
  }
  // Any negative index, not only -1, means the chosen video stream.
  if (StreamIndex < 0) {
    StreamIndex = ChosenVideoStream;
    if (StreamIndex < 0) {
      av_log(nullptr, AV_LOG_ERROR, "no video stream.\n");
      return;
    }
  } else if (StreamIndex >= StreamCount) {
    av_log(nullptr, AV_LOG_ERROR, "stream index #%d is invalid.\n", StreamIndex);
    return;
  }
  const AVStream* Stream = FormatContext->streams[StreamIndex];
  const AVCodecParameters* Codec = Stream->codecpar;
  // Checked through StreamType, so a picture stream FFmpeg left as data still passes as video.
  if (StreamType(StreamIndex) != AVMEDIA_TYPE_VIDEO) {
    av_log(nullptr, AV_LOG_ERROR, "stream #%d is not video stream.\n", StreamIndex);
    return;
  }

  CopyText(Info.Language, MetadataValue(Stream->metadata, "language"));
  // CopyText cuts the name to 31 characters.
  CopyText(Info.CodecName, avcodec_get_name(Codec->codec_id));
  Info.StartTime = Stream->start_time;
  // StartTime keeps the raw value, while the scaled field turns an unknown time into -1.
  Info.StartTimeScaled = ScaledTime(Stream->start_time, Stream->time_base);
  Info.Duration = Stream->duration;
  Info.DurationScaled = ScaledTime(Stream->duration, Stream->time_base);
  Info.BitRate = Clamp32(Codec->bit_rate);
  Info.Height = Codec->height;
  Info.Width = Codec->width;
  // A file without a sample aspect (0/1) or with a broken one (x/0), or a zero height, gives 0
  // rather than a division by zero.
  const AVRational Sample = Codec->sample_aspect_ratio;
  long double Aspect = 0;
  if (Sample.den != 0 && Codec->height != 0)
    Aspect = static_cast<long double>(Codec->width) * Sample.num / Sample.den / Codec->height;
  Info.AspectRatio = static_cast<float>(Aspect);
  Info.PixelFormat = Codec->format;
  Info.FrameRateNum = Stream->r_frame_rate.num;
  Info.FrameRateDen = Stream->r_frame_rate.den;
  // A picture FFmpeg cannot decode has what its file's header says, where FFmpeg did not read it.
  if (const TUndecodableStream* Undecodable = UndecodableStream(StreamIndex)) {
    // The header's size is used only when both of FFmpeg's dimensions are unknown.
    if (Info.Width <= 0 && Info.Height <= 0) {
      Info.Width = Undecodable->Width;
      Info.Height = Undecodable->Height;
    }
    // The header's rate is used only when FFmpeg's numerator is not positive and the header's is.
    if (Info.FrameRateNum <= 0 && Undecodable->FrameRate.num > 0) {
      Info.FrameRateNum = Undecodable->FrameRate.num;
      Info.FrameRateDen = Undecodable->FrameRate.den;
    }
  }
}

std::string TAVProbe::VideoSizeText() const {
  // A single space is the blank shown for no video; with no file the count is -1, which also gives
  // it.
  if (VideoStreamCount <= 0) return " ";
  TAVVideoInfo Info;
  // The size shown is the chosen video stream's, such as "1920x1080".
  GetVideoInfo(Info);
  return std::to_string(Info.Width) + "x" + std::to_string(Info.Height);
}

std::string TAVProbe::FrameRateText() const {
  if (VideoStreamCount <= 0) return " ";
  TAVVideoInfo Info;
  GetVideoInfo(Info);
  // No finite rate (an unknown 0/0 rate): show the same blank as a file without video.
  if (Info.FrameRateDen == 0) return " ";
  const double Rate = static_cast<double>(Info.FrameRateNum) / Info.FrameRateDen;
  // Rounded to two decimals: 30000/1001 = 29.97003 gives 2997.003, rounded to 2997, then 29.97.
  return FormatDecimal(std::nearbyint(Rate * 100) / 100);
}

std::string TAVProbe::DurationText() const {
  TAVFileInfo Info;
  GetFileInfo(Info);
  // Integer division drops the fraction: 5025600000 microseconds is 5025 seconds, "01:23:45". An
  // unknown duration, AV_NOPTS_VALUE, is negative and so ends as "Unknown".
  const int64_t Seconds = Info.Duration / 1000000;
  const std::string Text = FormatDuration(':', static_cast<double>(Seconds));
  return Text.find('-') != std::string::npos ? "Unknown" : Text;
}
