// Named options: the dispatcher, its handlers with their checks, and the generic path onto the option
// tables of the codec, container and scaler libraries.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string_view>
#include <unordered_map>

#include "AVLibraries.h"
#include "EncoderNames.h"
#include "FFmpeg.h"
#include "OptionValues.h"

extern "C" {
#include <libavutil/opt.h>
#include <libavutil/parseutils.h>
#include <libavutil/pixdesc.h>
}

namespace {

// Accepts only text that TextToInteger reads as a number within the 32-bit signed range, so
// "3000000000" throws here rather than wrapping; every handler that takes a whole number goes
// through this.
int32_t IntegerValue(const std::string& Value) {
  int64_t Number = 0;
  if (!TextToInteger(Value, INT32_MIN, INT32_MAX, Number))
    throw FFMpegException("'" + Value + "' is not a valid integer value");
  return static_cast<int32_t>(Number);
}

// Same check over the full 64-bit range, used where a limit such as a file size can exceed 32
// bits.
int64_t Integer64Value(const std::string& Value) {
  int64_t Number = 0;
  if (!TextToInteger(Value, INT64_MIN, INT64_MAX, Number))
    throw FFMpegException("'" + Value + "' is not a valid integer value");
  return Number;
}

// Throws on any text TextToDecimal rejects, so handlers that store a float never see a half-parsed
// value.
double DecimalValue(const std::string& Value) {
  double Number = 0;
  if (!TextToDecimal(Value, Number)) throw FFMpegException("'" + Value + "' is not a valid floating point value");
  return Number;
}

// Microseconds of a duration ("t", "ss", "itsoffset") or a date ("timestamp").
int64_t TimeValue(const std::string& Name, const std::string& Value, bool Duration) {
  // With Duration set, av_parse_time reads forms such as "90" or "1:30", both giving 90,000,000
  // microseconds; without it the value is a date and the result is microseconds since 1970.
  int64_t Microseconds = 0;
  if (av_parse_time(&Microseconds, Value.c_str(), Duration ? 1 : 0) < 0)
    throw FFMpegException(std::string("Invalid ") + (Duration ? "duration" : "date") + " value for " + Name + ": " +
                          Value);
  return Microseconds;
}

// Saturates instead of truncating: 3,000,000,000 becomes 2,147,483,647 and -3,000,000,000 becomes
// -2,147,483,648.
int32_t ClampToInt32(int64_t Value) {
  if (Value > INT32_MAX) return INT32_MAX;
  if (Value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(Value);
}

// "hhnnss" of the local time of day.
std::string TimeOfDayText() {
  // At 14:05:09 local time the result is "140509"; localtime_r fills a local copy rather than a
  // shared buffer.
  const std::time_t Now = std::time(nullptr);
  std::tm Local{};
  localtime_r(&Now, &Local);
  char Text[16];
  std::snprintf(Text, sizeof Text, "%02d%02d%02d", Local.tm_hour, Local.tm_min, Local.tm_sec);
  return Text;
}

// The folder of the running program, with a trailing separator; empty when unknown.
std::string ProgramFolder() {
  std::error_code Error;
  // Reads the link /proc/self/exe, so the folder is found only where that link exists; any error
  // yields an empty string, and callers then build a relative name.
  const std::filesystem::path Program = std::filesystem::read_symlink("/proc/self/exe", Error);
  if (Error) return {};
  // Appending an empty component adds the trailing separator: "/opt/app/bin/conv" gives
  // "/opt/app/bin/".
  return (Program.parent_path() / "").string();
}

}  // namespace

bool IsPrivateOptionName(const std::string& Name) {
  // AV_OPT_SEARCH_FAKE_OBJ lets av_opt_find search a class's option table without an instance;
  // classes without private options are skipped.
  const auto Has = [&Name](const AVClass* Class) {
    return Class && av_opt_find(&Class, Name.c_str(), nullptr, 0, AV_OPT_SEARCH_FAKE_OBJ) != nullptr;
  };
  // Every call walks all muxers and then all codecs, stopping at the first hit, so the cost grows
  // with the number of registered formats and codecs.
  void* Position = nullptr;
  while (const AVOutputFormat* Muxer = av_muxer_iterate(&Position))
    if (Has(Muxer->priv_class)) return true;
  Position = nullptr;
  // Decoders are skipped, so a name only a decoder knows counts as not private.
  while (const AVCodec* Codec = av_codec_iterate(&Position))
    if (av_codec_is_encoder(Codec) && Has(Codec->priv_class)) return true;
  return false;
}

bool IsValuelessOption(const std::string& Name) {
  static const std::string_view Names[] = {
      "L",      "h",          "version", "formats",  "y",     "n",        "benchmark", "dump",        "hex",
      "re",     "loop_input", "copyts",  "shortest", "intra", "vn",       "sameq",     "deinterlace", "psnr",
      "vstats", "qphist",     "an",      "sn",       "isync", "newvideo", "newaudio",  "newsubtitle"};
  // Linear search of the fixed list; true only for these exact, case-sensitive names.
  return std::find(std::begin(Names), std::end(Names), Name) != std::end(Names);
}

void TCustomFFmpeg::SetOption(const std::string& Name, const std::string& Value) {
  using THandler = void (*)(TCustomFFmpeg & E, const std::string& Name, const std::string& Value);
  // Switches that are accepted but change nothing; the call is logged at level 1 through NoOption.
  static const THandler NoOp = [](TCustomFFmpeg& E, const std::string& N, const std::string&) { E.NoOption(N); };
  // Names mapped to this handler always throw, so they stop argument processing instead of falling
  // through to the generic path.
  static const THandler Unsupported = [](TCustomFFmpeg&, const std::string& N, const std::string&) {
    throw FFMpegException("TODO: option - " + N);
  };
  // Built once on the first call and shared by every instance; lookup is by exact name, and a name
  // not listed here goes to SetGenericOption.
  static const std::unordered_map<std::string_view, THandler> Handlers = {
      {"L", NoOp},
      {"h", NoOp},
      {"version", NoOp},
      {"formats", NoOp},
      {"f",
       [](TCustomFFmpeg& E, const std::string&, const std::string& V) {
         // An empty value leaves any earlier forced formats as they were.
         if (V.empty()) return;
         const std::string Format = E.TakeFormatName(V);
         // The name is tried both as a demuxer and as a muxer, and both results are stored, so
         // either may end up null; the option fails only when neither is found.
         E.ForcedInputFormat = av_find_input_format(Format.c_str());
         E.ForcedOutputFormat = av_guess_format(Format.c_str(), nullptr, nullptr);
         if (!E.ForcedInputFormat && !E.ForcedOutputFormat)
           throw FFMpegException("Unknown input or output format: " + Format);
       }},
      {"i", NoOp},
      {"y", NoOp},
      {"n", [](TCustomFFmpeg& E, const std::string&, const std::string&) { E.KeepExistingOutput = true; }},
      {"map", [](TCustomFFmpeg& E, const std::string&, const std::string& V) { E.AddStreamMap(V); }},
      {"map_meta_data", [](TCustomFFmpeg& E, const std::string&, const std::string& V) { E.AddMetaDataMap(V); }},
      {"t",
       [](TCustomFFmpeg& E, const std::string& N, const std::string& V) {
         // Microseconds become milliseconds before clamping: "90" gives 90,000 ms, and durations
         // beyond about 24.8 days clamp to INT32_MAX ms.
         E.SetRecordingTime(ClampToInt32(TimeValue(N, V, true) / 1000));
       }},
      {"fs",
       [](TCustomFFmpeg& E, const std::string&, const std::string& V) {
         const int64_t Limit = Integer64Value(V);
         // "-1" stores 0 and "1048576" stores 1048576; a value that is not an integer throws.
         E.LimitFileSize = Limit < 0 ? 0 : static_cast<uint64_t>(Limit);  // a negative limit means none
       }},
      {"ss", [](TCustomFFmpeg& E, const std::string& N, const std::string& V) { E.StartTime = TimeValue(N, V, true); }},
      {"itsoffset",
       [](TCustomFFmpeg& E, const std::string& N, const std::string& V) { E.InputTsOffset = TimeValue(N, V, true); }},
      {"itsscale", [](TCustomFFmpeg& E, const std::string&, const std::string& V) { E.SetTimestampScale(V); }},
      {"title", [](TCustomFFmpeg& E, const std::string&, const std::string& V) { E.SetTitle(V); }},
      {"timestamp",
       [](TCustomFFmpeg& E, const std::string& N, const std::string& V) {
         // Seconds since 1970, halves to even as the default rounding mode does.
         E.RecTimestamp = static_cast<int64_t>(std::nearbyint(static_cast<double>(TimeValue(N, V, false)) / 1e6));
       }},
      {"author", [](TCustomFFmpeg& E, const std::string&, const std::string& V) { E.SetAuthor(V); }},
      {"copyright", [](TCustomFFmpeg& E, const std::string&, const std::string& V) { E.SetCopyright(V); }},
      {"comment", [](TCustomFFmpeg& E, const std::string&, const std::string& V) { E.SetComment(V); }},
      {"genre", [](TCustomFFmpeg& E, const std::string&, const std::string& V) { E.SetGenre(V); }},
      {"album", [](TCustomFFmpeg& E, const std::string&, const std::string& V) { E.SetAlbum(V); }},
      {"year", [](TCustomFFmpeg& E, const std::string&, const std::string& V) { E.SetYear(IntegerValue(V)); }},
      {"track", [](TCustomFFmpeg& E, const std::string&, const std::string& V) { E.SetTrack(IntegerValue(V)); }},
      {"dframes",
       [](TCustomFFmpeg& E, const std::string&, const std::string& V) {
         // Frame limits are kept per media type, indexed by AVMediaType.
         E.MaxFrames[AVMEDIA_TYPE_DATA] = IntegerValue(V);
       }},
      {"benchmark", NoOp},
      {"dump", [](TCustomFFmpeg& E, const std::string&, const std::string&) { E.DoPktDump = 1; }},
      {"hex", [](TCustomFFmpeg& E, const std::string&, const std::string&) { E.DoHexDump = 1; }},
      {"re", [](TCustomFFmpeg& E, const std::string&, const std::string&) { E.RateEmu = 1; }},
      // FFmpeg 5.1 has no looping input: the switch is taken and does nothing.
      {"loop_input", [](TCustomFFmpeg&, const std::string&, const std::string&) {}},
      {"loop_output",
       [](TCustomFFmpeg& E, const std::string&, const std::string& V) { E.LoopOutput = IntegerValue(V); }},
      {"v", [](TCustomFFmpeg& E, const std::string&, const std::string& V) { E.SetVerbosity(IntegerValue(V)); }},
      {"target", [](TCustomFFmpeg& E, const std::string&, const std::string& V) { E.SetTarget(V); }},
      {"threads", Unsupported},
      {"vsync",
       [](TCustomFFmpeg& E, const std::string&, const std::string& V) { E.SetVideoSync(IntegerValue(V)); }},
      {"enc_time_base",
       [](TCustomFFmpeg& E, const std::string&, const std::string& V) {
         // "demux" is the only value accepted; anything else throws without changing
         // SourceTimeBase.
         if (V != "demux") throw FFMpegException("Incorrect encoder time base");
         E.SourceTimeBase = true;
       }},
      {"async",
       [](TCustomFFmpeg& E, const std::string&, const std::string& V) { E.SetAudioSync(IntegerValue(V)); }},
      {"adrift_threshold",
       [](TCustomFFmpeg& E, const std::string&, const std::string& V) {
         // Parsed as a double and narrowed to float for storage.
         E.AudioDriftThreshold = static_cast<float>(DecimalValue(V));
       }},
      {"vglobal",
       [](TCustomFFmpeg& E, const std::string&, const std::string& V) { E.VideoGlobalHeader = IntegerValue(V); }},
      {"copyts", [](TCustomFFmpeg& E, const std::string&, const std::string&) { E.CopyTs = true; }},
      {"shortest", [](TCustomFFmpeg& E, const std::string&, const std::string&) { E.Shortest = 1; }},
      {"dts_delta_threshold",
       [](TCustomFFmpeg& E, const std::string&, const std::string& V) {
         // Parsed as a double and narrowed to float for storage.
         E.DtsDeltaThreshold = static_cast<float>(DecimalValue(V));
       }},
      {"programid",
       [](TCustomFFmpeg& E, const std::string&, const std::string& V) { E.ProgramId = IntegerValue(V); }},
      {"b", [](TCustomFFmpeg& E, const std::string& N, const std::string& V) { E.SetBitrate(N, V); }},
      {"vb", [](TCustomFFmpeg& E, const std::string& N, const std::string& V) { E.SetBitrate(N, V); }},
      {"vframes",
       [](TCustomFFmpeg& E, const std::string&, const std::string& V) {
         // Same per-type limit as "dframes", here for video.
         E.MaxFrames[AVMEDIA_TYPE_VIDEO] = IntegerValue(V);
       }},
      {"r", [](TCustomFFmpeg& E, const std::string&, const std::string& V) { E.SetFrameRate(V); }},
      {"s", [](TCustomFFmpeg& E, const std::string&, const std::string& V) { E.SetFrameSize(V); }},
      {"aspect", [](TCustomFFmpeg& E, const std::string&, const std::string& V) { E.SetFrameAspect(V); }},
      {"pix_fmt", [](TCustomFFmpeg& E, const std::string&, const std::string& V) { E.SetFramePixFmt(V); }},
      {"croptop", [](TCustomFFmpeg& E, const std::string&, const std::string& V) { E.SetCropTop(IntegerValue(V)); }},
      {"cropbottom",
       [](TCustomFFmpeg& E, const std::string&, const std::string& V) { E.SetCropBottom(IntegerValue(V)); }},
      {"cropleft", [](TCustomFFmpeg& E, const std::string&, const std::string& V) { E.SetCropLeft(IntegerValue(V)); }},
      {"cropright",
       [](TCustomFFmpeg& E, const std::string&, const std::string& V) { E.SetCropRight(IntegerValue(V)); }},
      {"padtop", [](TCustomFFmpeg& E, const std::string&, const std::string& V) { E.SetPadTop(IntegerValue(V)); }},
      {"padbottom",
       [](TCustomFFmpeg& E, const std::string&, const std::string& V) { E.SetPadBottom(IntegerValue(V)); }},
      {"padleft", [](TCustomFFmpeg& E, const std::string&, const std::string& V) { E.SetPadLeft(IntegerValue(V)); }},
      {"padright", [](TCustomFFmpeg& E, const std::string&, const std::string& V) { E.SetPadRight(IntegerValue(V)); }},
      {"padcolor", [](TCustomFFmpeg& E, const std::string&, const std::string& V) { E.SetPadColor(IntegerValue(V)); }},
      {"intra", [](TCustomFFmpeg& E, const std::string&, const std::string&) { E.IntraOnly = 1; }},
      {"vn", [](TCustomFFmpeg& E, const std::string&, const std::string&) { E.VideoDisable = 1; }},
      {"vdt", [](TCustomFFmpeg& E, const std::string&, const std::string& V) { E.VideoDiscard = IntegerValue(V); }},
      {"qscale", [](TCustomFFmpeg& E, const std::string&, const std::string& V) { E.SetVideoQScale(DecimalValue(V)); }},
      {"rc_override", [](TCustomFFmpeg& E, const std::string&, const std::string& V) { E.VideoRcOverride = V; }},
      {"vcodec", [](TCustomFFmpeg& E, const std::string&, const std::string& V) { E.SetVideoCodec(V); }},
      // FFmpeg 5.1's encoders have no such setting: the value is checked and goes no further.
      {"me_threshold", [](TCustomFFmpeg&, const std::string&, const std::string& V) { IntegerValue(V); }},
      {"sameq", [](TCustomFFmpeg& E, const std::string&, const std::string&) { E.SameQuality = 1; }},
      {"pass",
       [](TCustomFFmpeg& E, const std::string&, const std::string& V) {
         // Only 1 or 2 are stored; any other integer throws and leaves DoPass unchanged.
         const int32_t Pass = IntegerValue(V);
         if (Pass != 1 && Pass != 2) throw FFMpegException("pass number can be only 1 or 2");
         E.DoPass = Pass;
       }},
      {"passlogfile", [](TCustomFFmpeg& E, const std::string&, const std::string& V) { E.PassLogFileName = V; }},
      {"deinterlace", [](TCustomFFmpeg& E, const std::string&, const std::string&) { E.DoDeinterlace = 1; }},
      {"psnr", [](TCustomFFmpeg& E, const std::string&, const std::string&) { E.DoPsnr = 1; }},
      {"vstats",
       [](TCustomFFmpeg& E, const std::string&, const std::string&) {
         // The log goes to the program's folder with the time of day in the name, e.g.
         // "vstats_140509.log"; with no folder known, the name is relative.
         E.SetVStatsFileName(ProgramFolder() + "vstats_" + TimeOfDayText() + ".log");
       }},
      {"vstats_file", [](TCustomFFmpeg& E, const std::string&, const std::string& V) { E.SetVStatsFileName(V); }},
      {"vhook", [](TCustomFFmpeg& E, const std::string&, const std::string& V) { E.AddVideoHook(V); }},
      {"intra_matrix", [](TCustomFFmpeg& E, const std::string&, const std::string& V) { E.SetMatrix(V, E.IntraMatrix); }},
      {"inter_matrix", [](TCustomFFmpeg& E, const std::string&, const std::string& V) { E.SetMatrix(V, E.InterMatrix); }},
      {"top", [](TCustomFFmpeg& E, const std::string&, const std::string& V) { E.TopFieldFirst = IntegerValue(V); }},
      {"dc", [](TCustomFFmpeg& E, const std::string&, const std::string& V) { E.IntraDcPrecision = IntegerValue(V); }},
      {"vtag", [](TCustomFFmpeg& E, const std::string&, const std::string& V) { E.SetVideoTag(V); }},
      {"newvideo",
       [](TCustomFFmpeg& E, const std::string&, const std::string&) {
         // A new stream is attached to the most recently added output file, so this switch must
         // follow at least one output file name.
         if (E.OutputFileCount <= 0) throw FFMpegException("At least one output file must be specified");
         // Index OutputFileCount - 1 is the last output added so far.
         E.NewVideoStream(E.OutputFiles[E.OutputFileCount - 1].get());
       }},
      {"qphist", [](TCustomFFmpeg& E, const std::string&, const std::string&) { E.QpHist = 1; }},
      {"ab", [](TCustomFFmpeg& E, const std::string& N, const std::string& V) { E.SetBitrate(N, V); }},
      {"aframes",
       [](TCustomFFmpeg& E, const std::string&, const std::string& V) {
         // Same per-type limit as "dframes", here for audio.
         E.MaxFrames[AVMEDIA_TYPE_AUDIO] = IntegerValue(V);
       }},
      {"aq",
       [](TCustomFFmpeg& E, const std::string&, const std::string& V) {
         // Parsed as a double and narrowed to float for storage.
         E.AudioQScale = static_cast<float>(DecimalValue(V));
       }},
      {"ar",
       [](TCustomFFmpeg& E, const std::string&, const std::string& V) {
         const int32_t Rate = IntegerValue(V);
         // A valid integer of 0 or below is ignored silently; text that is not an integer still
         // throws.
         if (Rate > 0) E.AudioRate = Rate;
       }},
      {"ac",
       [](TCustomFFmpeg& E, const std::string&, const std::string& V) {
         const int32_t Channels = IntegerValue(V);
         // A valid integer of 0 or below is ignored silently; text that is not an integer still
         // throws.
         if (Channels > 0) E.AudioChannelCount = Channels;
       }},
      {"an", [](TCustomFFmpeg& E, const std::string&, const std::string&) { E.AudioDisable = 1; }},
      {"acodec", [](TCustomFFmpeg& E, const std::string&, const std::string& V) { E.SetAudioCodec(V); }},
      {"atag", [](TCustomFFmpeg& E, const std::string&, const std::string& V) { E.SetAudioTag(V); }},
      {"vol", [](TCustomFFmpeg& E, const std::string&, const std::string& V) { E.VolumeScale = IntegerValue(V); }},
      {"newaudio",
       [](TCustomFFmpeg& E, const std::string&, const std::string&) {
         // Needs an existing output file, for the same reason as "newvideo".
         if (E.OutputFileCount <= 0) throw FFMpegException("At least one output file must be specified");
         E.NewAudioStream(E.OutputFiles[E.OutputFileCount - 1].get());
       }},
      {"alang", [](TCustomFFmpeg& E, const std::string&, const std::string& V) { E.AudioLanguage = V; }},
      {"sn", [](TCustomFFmpeg& E, const std::string&, const std::string&) { E.SubtitleDisable = 1; }},
      {"scodec", [](TCustomFFmpeg& E, const std::string&, const std::string& V) { E.SetSubtitleCodec(V); }},
      {"newsubtitle",
       [](TCustomFFmpeg& E, const std::string&, const std::string&) {
         // Needs an existing output file, for the same reason as "newvideo".
         if (E.OutputFileCount <= 0) throw FFMpegException("At least one output file must be specified");
         E.NewSubtitleStream(E.OutputFiles[E.OutputFileCount - 1].get());
       }},
      {"slang", [](TCustomFFmpeg& E, const std::string&, const std::string& V) { E.SubtitleLanguage = V; }},
      {"vc", [](TCustomFFmpeg& E, const std::string&, const std::string& V) { E.VideoChannel = IntegerValue(V); }},
      {"tvstd", [](TCustomFFmpeg& E, const std::string&, const std::string& V) { E.VideoStandard = V; }},
      {"isync", [](TCustomFFmpeg& E, const std::string&, const std::string&) { E.InputSync = 1; }},
      {"muxdelay",
       [](TCustomFFmpeg& E, const std::string&, const std::string& V) {
         // Stored directly, so unlike SetMuxMaxDelay any value, including 0 or a negative one, is
         // kept.
         E.MuxMaxDelay = static_cast<float>(DecimalValue(V));
       }},
      {"muxpreload",
       [](TCustomFFmpeg& E, const std::string&, const std::string& V) {
         // Stored directly, so unlike SetMuxPreload any value, including 0 or a negative one, is
         // kept.
         E.MuxPreload = static_cast<float>(DecimalValue(V));
       }},
      {"absf", Unsupported},
      {"vbsf", Unsupported},
      {"sbsf", Unsupported},
      {"apre", NoOp},
      {"vpre", NoOp},
      {"spre", NoOp},
  };

  // Exceptions from a handler propagate to the caller; unlisted names go to SetGenericOption.
  const auto Found = Handlers.find(Name);
  if (Found != Handlers.end())
    Found->second(*this, Name, Value);
  else
    SetGenericOption(Name, Value);
}

// Logged at level 1, so the message shows only when verbosity allows it.
void TCustomFFmpeg::NoOption(const std::string& Name) { Log(1, "Do nothing: option - " + Name); }

namespace {
// Generic option names that the codec library has renamed since the presets and profiles were
// written; they keep working under their old names.
const std::string& CurrentOptionName(const std::string& Name) {
  // Maps an old name to the codec library's current name; unlisted names pass through unchanged.
  static const std::unordered_map<std::string, std::string> Renamed = {{"gop", "g"}};
  const auto Found = Renamed.find(Name);
  // The reference returned may be the argument itself, so the caller's string must outlive its
  // use.
  return Found == Renamed.end() ? Name : Found->second;
}
}  // namespace

bool TCustomFFmpeg::SetGenericOption(const std::string& GivenName, const std::string& Value) {
  // "gop" becomes "g" here, and every lookup below and the name recorded afterwards use the
  // current name.
  const std::string& Name = CurrentOptionName(GivenName);
  // A name or value that is empty after trimming control characters is rejected before any table
  // is touched.
  if (TrimControls(Name).empty() || TrimControls(Value).empty()) return false;
  // Before ResetEngine there are no option tables to write to.
  for (const TCodecContextPtr& Defaults : CodecDefaults)
    if (!Defaults) return false;
  // The format and scaler defaults must exist as well as every codec default.
  if (!FormatDefaults || !ScalerDefaults) return false;

  // Codec options go to the defaults of every media type whose flag they carry (data and attachment
  // take any); the video defaults' table decides which types an option belongs to. "b" carries the
  // audio flag too, but it is the video bitrate: the audio bitrate is "ab".
  static const int TypeMasks[AVMEDIA_TYPE_NB] = {OPT_VIDEO, OPT_AUDIO, 0, OPT_SUBTITLE, 0};
  // Points at the library's own name for the option, or at Name for private options, and is copied
  // into the name lists at the end.
  const char* Accepted = nullptr;
  std::vector<int> SetTypes;
  // Constant entries are named values of other options, not options themselves, so they are not
  // treated as settable.
  const AVOption* CodecOption = av_opt_find(CodecDefaults[AVMEDIA_TYPE_VIDEO].get(), Name.c_str(), nullptr, 0, 0);
  if (CodecOption && CodecOption->type != AV_OPT_TYPE_CONST) {
    for (int Type = 0; Type < AVMEDIA_TYPE_NB; ++Type) {
      // An option is applied to a type only when it carries all of that type's flag bits; with
      // mask 0, data and attachment match every option.
      if ((CodecOption->flags & TypeMasks[Type]) != TypeMasks[Type]) continue;
      if (Name == "b" && Type == AVMEDIA_TYPE_AUDIO) continue;
      // A type whose table rejects the value is left out of SetTypes, and the option counts as
      // taken if at least one type accepted it.
      if (av_opt_set(CodecDefaults[Type].get(), Name.c_str(), Value.c_str(), 0) >= 0) SetTypes.push_back(Type);
    }
    if (!SetTypes.empty()) Accepted = CodecOption->name;
  }
  if (!Accepted) {
    // The container defaults are tried before the scaler defaults, and the first table that both
    // knows the name and accepts the value wins.
    for (void* Defaults : {static_cast<void*>(FormatDefaults.get()), static_cast<void*>(ScalerDefaults.get())}) {
      const AVOption* Option = av_opt_find(Defaults, Name.c_str(), nullptr, 0, 0);
      if (Option && av_opt_set(Defaults, Name.c_str(), Value.c_str(), 0) >= 0) {
        Accepted = Option->name;
        break;
      }
    }
  }
  if (!Accepted && Name.size() > 1) {
    // "ab", "vb", "sfoo": the codec option without its media-type letter.
    int Type = -1;
    // Only names starting with 'a', 'v' or 's' get a media type; any other first letter leaves
    // Defaults null and skips this path.
    if (Name[0] == 'a') Type = AVMEDIA_TYPE_AUDIO;
    if (Name[0] == 'v') Type = AVMEDIA_TYPE_VIDEO;
    if (Name[0] == 's') Type = AVMEDIA_TYPE_SUBTITLE;
    AVCodecContext* Defaults = Type >= 0 ? CodecDefaults[Type].get() : nullptr;
    // Name.c_str() + 1 drops the first letter: "ab" with "128000" finds "b" in the audio defaults
    // and records only the audio type.
    const AVOption* Option = Defaults ? av_opt_find(Defaults, Name.c_str() + 1, nullptr, 0, 0) : nullptr;
    if (Option && av_opt_set(Defaults, Name.c_str() + 1, Value.c_str(), 0) >= 0) {
      Accepted = Option->name;
      SetTypes.push_back(Type);
    }
  }
  // Reached only when no codec, container or scaler table took the option but some muxer or
  // encoder declares it privately.
  if (!Accepted && IsPrivateOptionName(Name)) {
    // Checked and set when the muxer or encoder that has it is made.
    const auto Same = [&Name](const auto& Option) { return Option.first == Name; };
    // An earlier value for the same name is removed first, so the list holds one entry per name
    // and the last value given wins.
    PrivateOptions.erase(std::remove_if(PrivateOptions.begin(), PrivateOptions.end(), Same), PrivateOptions.end());
    PrivateOptions.emplace_back(Name, Value);
    // Name outlives this call only as far as its source does, but emplace_back below copies the
    // text into a std::string.
    Accepted = Name.c_str();
  }
  if (!Accepted) return false;

  // Every accepted option is recorded once per call, with no check for duplicates; only types that
  // accepted it add it to their own list.
  OptionNames.emplace_back(Accepted);
  for (int Type : SetTypes) CodecOptionNames[Type].emplace_back(Accepted);
  int64_t CodecDebug = 0;
  // Reads "debug" from the video codec defaults; if the read fails, CodecDebug stays 0.
  av_opt_get_int(CodecDefaults[AVMEDIA_TYPE_VIDEO].get(), "debug", 0, &CodecDebug);
  if (CodecDebug != 0 || FormatDefaults->debug != 0) {
    // Debugging output of the libraries is useless unless the log shows it.
    av_log_set_level(ProgramLogLevelToAV(2));
    // Verbosity is forced to 2 whenever either debug value is non-zero, after any option is
    // accepted, not only after the debug option itself.
    RefreshAVLibraryLogThreshold();
    Verbose = 2;
  }
  return true;
}

bool TCustomFFmpeg::SetGenericOption(const std::string& Name, int64_t Value) {
  // The number is passed as decimal text, so it goes through the same lookup and checks as text
  // values.
  return SetGenericOption(Name, std::to_string(Value));
}

void TCustomFFmpeg::CopyGenericOptions(void* Target, void* Defaults, int Flags) {
  // A null target or source is a no-op.
  if (!Target || !Defaults) return;
  // A codec context takes only what was set for its own media type; copying every option back and
  // forth would write values into contexts they do not apply to, and the library complains.
  const std::vector<std::string>* Names = &OptionNames;
  // When Defaults is one of the codec default contexts, only options set for that media type are
  // copied; any other source uses the full list.
  for (int Type = 0; Type < AVMEDIA_TYPE_NB; ++Type)
    if (Defaults == CodecDefaults[Type].get()) Names = &CodecOptionNames[Type];
  for (const std::string& Name : *Names) {
    const AVOption* Option = av_opt_find(Defaults, Name.c_str(), nullptr, 0, 0);
    // An option is skipped when the source does not know it, when it is a constant, or when it
    // lacks any of the bits in Flags; Flags 0 lets every option through.
    if (!Option || Option->type == AV_OPT_TYPE_CONST || (Option->flags & Flags) != Flags) continue;
    uint8_t* Text = nullptr;
    // The value moves as text, read from the defaults and written to the target; the target's own
    // check decides whether it is kept, and its result is not inspected.
    if (av_opt_get(Defaults, Name.c_str(), 0, &Text) >= 0 && Text)
      av_opt_set(Target, Name.c_str(), reinterpret_cast<const char*>(Text), 0);
    // av_opt_get allocates the text, so it is freed on every pass; av_free of null does nothing.
    av_free(Text);
  }
}

bool TCustomFFmpeg::LookupCodecId(const std::string& Name, AVMediaType MediaType, bool Encoder, AVCodecID& Id) {
  // Id is NONE on every failure path, so callers see no partial result.
  Id = AV_CODEC_ID_NONE;
  // An empty name is success with no codec, leaving the choice of codec to later code.
  if (Name.empty()) return true;
  const std::string Kind = Encoder ? "encoder" : "decoder";
  AVCodecID FoundId = AV_CODEC_ID_NONE;
  AVMediaType FoundType = AVMEDIA_TYPE_UNKNOWN;
  bool Found = false;
  if (Encoder) {
    TNamedEncoder Named;
    // Encoders are found through FindNamedEncoder, decoders through the library's registry.
    Found = FindNamedEncoder(Name, Named);
    FoundId = Named.Id;
    FoundType = Named.Type;
  } else if (const AVCodec* Codec = avcodec_find_decoder_by_name(Name.c_str())) {
    Found = true;
    FoundId = Codec->id;
    FoundType = Codec->type;
  }
  if (!Found) {
    LastErrorText = "Unknown " + Kind + " '" + Name + "'";
    return false;
  }
  // A known codec of the wrong kind, such as an audio encoder named for video, fails with its own
  // message in LastErrorText.
  if (FoundType != MediaType) {
    LastErrorText = "Invalid " + Kind + " type '" + Name + "'";
    return false;
  }
  Id = FoundId;
  return true;
}

void TCustomFFmpeg::SetVerbosity(int32_t Level) {
  Verbose = Level;
  // Maps the program's level to the library's level and refreshes the threshold used when library
  // messages are logged.
  av_log_set_level(ProgramLogLevelToAV(Level));
  RefreshAVLibraryLogThreshold();
}

std::string TCustomFFmpeg::TakeFormatName(const std::string& Name) {
  // Only the exact name "pgmyuv" is rewritten; it also sets PgmyuvHack and logs a notice.
  if (Name != "pgmyuv") return Name;
  PgmyuvHack = 1;
  Log(1, "pgmyuv format is deprecated, use image2");
  return "image2";
}

void TCustomFFmpeg::SetInputFormat(const std::string& Name) {
  if (Name.empty()) return;
  const std::string Format = TakeFormatName(Name);
  // Unlike the "f" handler, which sets input and output together, this sets only the input format
  // and throws when it is unknown.
  ForcedInputFormat = av_find_input_format(Format.c_str());
  if (!ForcedInputFormat) throw FFMpegException("Unknown input format: " + Format);
}

void TCustomFFmpeg::SetOutputFormat(const std::string& Name) {
  if (Name.empty()) return;
  const std::string Format = TakeFormatName(Name);
  // Only the output format is changed; an unknown name throws and leaves ForcedOutputFormat null.
  ForcedOutputFormat = av_guess_format(Format.c_str(), nullptr, nullptr);
  if (!ForcedOutputFormat) throw FFMpegException("Unknown output format: " + Format);
}

void TCustomFFmpeg::SetStartTime(int64_t Microseconds) {
  // Only positive values are kept; the "ss" handler stores its value directly and bypasses this
  // check.
  if (Microseconds > 0) StartTime = Microseconds;
}

void TCustomFFmpeg::SetProgramId(int32_t Id) {
  // Negative ids are ignored, while 0 is accepted.
  if (Id >= 0) ProgramId = Id;
}

void TCustomFFmpeg::SetMuxMaxDelay(float Seconds) {
  // Only positive values are kept; zero, negatives and NaN leave the previous value.
  if (Seconds > 0) MuxMaxDelay = Seconds;
}

void TCustomFFmpeg::SetMuxPreload(float Seconds) {
  // Only positive values are kept; zero, negatives and NaN leave the previous value.
  if (Seconds > 0) MuxPreload = Seconds;
}

void TCustomFFmpeg::SetVolume(int32_t Volume) {
  // Negative volumes are ignored; the "vol" handler writes VolumeScale directly without this
  // check.
  if (Volume >= 0) VolumeScale = Volume;
}

// Stored without any range check.
void TCustomFFmpeg::SetAudioSync(int32_t Method) { AudioSyncMethod = Method; }

// Stored without any range check.
void TCustomFFmpeg::SetVideoSync(int32_t Method) { VideoSyncMethod = Method; }

void TCustomFFmpeg::SetYear(int32_t Value) {
  // Zero and negative years leave the previous value.
  if (Value > 0) Year = Value;
}

void TCustomFFmpeg::SetTrack(int32_t Value) {
  // Zero and negative track numbers leave the previous value.
  if (Value > 0) Track = Value;
}

void TCustomFFmpeg::SetRecordingTime(int32_t Milliseconds) {
  // A zero or negative duration leaves the earlier recording limit in place.
  if (Milliseconds <= 0) return;
  // Widened before multiplying, so INT32_MAX ms becomes about 2.1e12 microseconds without
  // overflow.
  RecordingTime = static_cast<int64_t>(Milliseconds) * 1000;
  // TotalOutputDuration is kept in milliseconds, RecordingTime in microseconds.
  TotalOutputDuration = Milliseconds;
}

void TCustomFFmpeg::SetTitle(const std::string& Text) {
  // Empty text leaves any earlier title in place, so metadata cannot be cleared this way.
  if (!Text.empty()) Title = Text;
}

void TCustomFFmpeg::SetAuthor(const std::string& Text) {
  // Empty text leaves the earlier value in place.
  if (!Text.empty()) Author = Text;
}

void TCustomFFmpeg::SetCopyright(const std::string& Text) {
  // Empty text leaves the earlier value in place.
  if (!Text.empty()) Copyright = Text;
}

void TCustomFFmpeg::SetComment(const std::string& Text) {
  // Empty text leaves the earlier value in place.
  if (!Text.empty()) Comment = Text;
}

void TCustomFFmpeg::SetGenre(const std::string& Text) {
  // Empty text leaves the earlier value in place.
  if (!Text.empty()) Genre = Text;
}

void TCustomFFmpeg::SetAlbum(const std::string& Text) {
  // Empty text leaves the earlier value in place.
  if (!Text.empty()) Album = Text;
}

bool TCustomFFmpeg::SetBitrate(const std::string& Name, const std::string& Value) {
  if (Name.empty() || Value.empty()) return false;
  // "ab" reaches the audio "b" through the prefix path of SetGenericOption; "b" and "vb" reach the
  // video one.
  if (!SetGenericOption(Name, Value)) return false;
  if (LogHandler) {
    // Names starting with 'a' read back the audio bitrate and every other name the video one, so
    // "ab 128" reads 128 and warns.
    AVCodecContext* Defaults = CodecDefaults[Name[0] == 'a' ? AVMEDIA_TYPE_AUDIO : AVMEDIA_TYPE_VIDEO].get();
    int64_t BitRate = 0;
    if (av_opt_get_int(Defaults, "b", 0, &BitRate) >= 0 && BitRate < 1000)
      Log(1, "WARNING: The bitrate parameter is set too low. It takes bits/s as argument, not kbits/s");
  }
  return true;
}

void TCustomFFmpeg::SetFrameRate(const std::string& Value) {
  if (Value.empty()) return;
  AVRational Rate{0, 0};
  // av_parse_video_rate accepts forms such as "25", "30000/1001" or abbreviations such as "ntsc";
  // a failure throws before VideoFrameRate changes.
  if (av_parse_video_rate(&Rate, Value.c_str()) < 0) throw FFMpegException("Incorrect frame rate");
  VideoFrameRate = Rate;
}

void TCustomFFmpeg::SetFrameSize(const std::string& Value) {
  if (Value.empty()) return;
  int Width = 0, Height = 0;
  // Accepts "640x480" or size abbreviations; a parse failure leaves the frame size unchanged.
  if (av_parse_video_size(&Width, &Height, Value.c_str()) < 0) throw FFMpegException("Incorrect frame size");
  FrameWidth = Width;
  FrameHeight = Height;
  // The size is stored before the parity check, so "641x480" stores 641 by 480 and then throws.
  if (FrameWidth % 2 != 0 || FrameHeight % 2 != 0) throw FFMpegException("Frame size must be a multiple of 2");
}

void TCustomFFmpeg::SetFrameAspect(const std::string& Value) {
  if (Value.empty()) return;
  double Ratio = 0;
  const std::size_t Colon = Value.find(':');
  if (Colon != std::string::npos) {
    int64_t Width = 0, Height = 0;
    // Each side is read on its own; text that does not parse becomes 0, which then fails the final
    // check.
    if (!TextToInteger(Value.substr(0, Colon), INT32_MIN, INT32_MAX, Width)) Width = 0;
    if (!TextToInteger(Value.substr(Colon + 1), INT32_MIN, INT32_MAX, Height)) Height = 0;
    // "16:9" gives about 1.778, while "4:0" gives 0 and throws below.
    Ratio = Height > 0 ? static_cast<double>(Width) / static_cast<double>(Height) : 0;
  } else if (!TextToDecimal(Value, Ratio)) {
    Ratio = 0;
  }
  // A negative ratio is no more a picture shape than 0 is.
  if (!(Ratio > 0)) throw FFMpegException("Incorrect aspect ratio value.");
  FrameAspect = static_cast<float>(Ratio);
}

void TCustomFFmpeg::SetFramePixFmt(const std::string& Value) {
  if (Value != "list") {
    // Any name other than "list" goes straight to av_get_pix_fmt, and an unknown name stores
    // AV_PIX_FMT_NONE without an error.
    FramePixFmt = av_get_pix_fmt(Value.c_str());
    return;
  }
  // Without a log handler, "list" does nothing and leaves FramePixFmt unchanged.
  if (!LogHandler) return;
  // The header line (format -1) and the first 40 formats.
  for (int Format = -1; Format < 40; ++Format) {
    char Line[128];
    av_get_pix_fmt_string(Line, sizeof Line, static_cast<AVPixelFormat>(Format));
    // Control characters, including any line end, are trimmed before logging.
    Log(1, TrimControls(Line));
  }
}

namespace {
// A crop of Size on one side: Band takes it, the frame's size loses it.
void SetCropSide(int32_t Size, int32_t& Band, int32_t& Frame, const char* Side, const char* RangeMessage) {
  // Negative sizes are ignored, so nothing changes.
  if (Size < 0) return;
  if (Size % 2 != 0) throw FFMpegException(std::string(Side) + " crop size must be a multiple of 2");
  // With a height of 480, a top crop of 16 sets the band to 16 and the height to 464; a crop of
  // 480 or more throws.
  if (Size >= Frame) throw FFMpegException(RangeMessage);
  Band = Size;
  // The frame shrinks cumulatively, so the frame size must be set before cropping, and each later
  // crop is checked against what remains.
  Frame -= Size;
}

const char* const VerticalCropMessage =
    "Vertical crop dimensions are outside the range of the original image.\nRemember to crop first and scale second.";
const char* const HorizontalCropMessage =
    "Horizontal crop dimensions are outside the range of the original image.\nRemember to crop first and scale "
    "second.";
}  // namespace

void TCustomFFmpeg::SetCropTop(int32_t Size) {
  SetCropSide(Size, FrameTopBand, FrameHeight, "Top", VerticalCropMessage);
}

void TCustomFFmpeg::SetCropBottom(int32_t Size) {
  SetCropSide(Size, FrameBottomBand, FrameHeight, "Bottom", VerticalCropMessage);
}

void TCustomFFmpeg::SetCropLeft(int32_t Size) {
  SetCropSide(Size, FrameLeftBand, FrameWidth, "Left", HorizontalCropMessage);
}

void TCustomFFmpeg::SetCropRight(int32_t Size) {
  SetCropSide(Size, FrameRightBand, FrameWidth, "Right", HorizontalCropMessage);
}

namespace {
void SetPadSide(int32_t Size, int32_t& Pad, const char* Side) {
  if (Size < 0) return;
  // Negative sizes are ignored; odd sizes throw; there is no upper bound.
  if (Size % 2 != 0) throw FFMpegException(std::string(Side) + " pad size must be a multiple of 2");
  Pad = Size;
}
}  // namespace

void TCustomFFmpeg::SetPadTop(int32_t Size) { SetPadSide(Size, FramePadTop, "Top"); }

void TCustomFFmpeg::SetPadBottom(int32_t Size) { SetPadSide(Size, FramePadBottom, "Bottom"); }

void TCustomFFmpeg::SetPadLeft(int32_t Size) { SetPadSide(Size, FramePadLeft, "Left"); }

void TCustomFFmpeg::SetPadRight(int32_t Size) { SetPadSide(Size, FramePadRight, "Right"); }

void TCustomFFmpeg::SetPadColor(int32_t Rgb) {
  // RGB to Y'CbCr in 10-bit fixed point (ITU-R BT.601 weights).
  const auto Fix = [](double X) { return static_cast<int32_t>(std::nearbyint(X * 1024 + 0.5)); };
  // R comes from the low byte, G from the next and B from the third: 0x0000FF is pure red, and any
  // bits above the third byte are ignored.
  const int32_t R = Rgb & 0xFF, G = (Rgb >> 8) & 0xFF, B = (Rgb >> 16) & 0xFF;
  // The coefficients are scaled by 1024 and the sum is shifted right by 10, with 512 added first
  // to round to nearest.
  const int32_t Y = (Fix(0.299) * R + Fix(0.587) * G + Fix(0.114) * B + 512) >> 10;
  // The chroma sums are centred on 128 after shifting, and the results are masked to a byte before
  // storing.
  const int32_t U = ((-Fix(0.16874) * R - Fix(0.33126) * G + Fix(0.5) * B + 511) >> 10) + 128;
  const int32_t V = ((Fix(0.5) * R - Fix(0.41869) * G - Fix(0.08131) * B + 511) >> 10) + 128;
  PadColor[0] = Y & 0xFF;
  PadColor[1] = U & 0xFF;
  PadColor[2] = V & 0xFF;
}

void TCustomFFmpeg::SetVideoQScale(double Value) {
  // The accepted range is greater than 0 and at most 255; NaN fails the first test and throws.
  if (!(Value > 0) || Value > 255) throw FFMpegException("qscale must be > 0.0 and <= 255");
  VideoQScale = static_cast<float>(Value);
}

namespace {
void SetCodecName(const std::string& Name, std::string& CodecName, int32_t& StreamCopy) {
  // An empty name leaves both the codec name and the copy flag as they were.
  if (Name.empty()) return;
  // The name is cleared even for "copy", so copying and a named codec are never both stored for
  // the same call.
  CodecName.clear();
  // A later codec name does not undo "copy": the stream is copied until it has been created.
  if (Name == "copy")
    StreamCopy = 1;
  else
    CodecName = Name;
}
}  // namespace

void TCustomFFmpeg::SetVideoCodec(const std::string& Name) { SetCodecName(Name, VideoCodecName, VideoStreamCopy); }

void TCustomFFmpeg::SetAudioCodec(const std::string& Name) { SetCodecName(Name, AudioCodecName, AudioStreamCopy); }

void TCustomFFmpeg::SetSubtitleCodec(const std::string& Name) {
  SetCodecName(Name, SubtitleCodecName, SubtitleStreamCopy);
}

namespace {
// Four characters as a little-endian number, the first in the low byte.
uint32_t FourCC(const std::string& Value) {
  uint32_t Tag = 0;
  // The loop runs from the last character to the first, so "mp4v" becomes 0x7634706D, with 'm' in
  // the low byte.
  for (int I = 3; I >= 0; --I) Tag = (Tag << 8) | static_cast<unsigned char>(Value[static_cast<std::size_t>(I)]);
  return Tag;
}
}  // namespace

void TCustomFFmpeg::SetVideoTag(const std::string& Value) {
  if (Value.empty()) return;
  // The length is checked before FourCC reads characters 0 to 3, so it never indexes past the end.
  if (Value.size() != 4) throw FFMpegException("video tag parameter must be 4 chars");
  VideoCodecTag = FourCC(Value);
}

void TCustomFFmpeg::SetAudioTag(const std::string& Value) {
  if (Value.empty()) return;
  // Same length rule as the video tag; an empty value leaves the earlier tag in place.
  if (Value.size() != 4) throw FFMpegException("audio tag parameter must be 4 chars");
  AudioCodecTag = FourCC(Value);
}

void TCustomFFmpeg::SetMatrix(const std::string& Value, TMatrixPtr& Matrix) {
  uint16_t Coefficients[64] = {};
  // Walks the C string directly, taking 64 comma-separated decimal numbers; an empty field stores
  // 0.
  const char* P = Value.c_str();
  for (int I = 0; I < 64; ++I) {
    while (*P == ' ' || *P == '\t') ++P;
    uint32_t Number = 0;  // wraps like the 16-bit store it ends in
    // Only digits are read; any other character up to the next comma is skipped by the strchr
    // below, so "8x,9" reads 8 and then 9.
    for (; *P >= '0' && *P <= '9'; ++P) Number = Number * 10 + static_cast<uint32_t>(*P - '0');
    Coefficients[I] = static_cast<uint16_t>(Number);
    // Nothing after the 64th number is read, so extra fields are ignored.
    if (I == 63) break;
    const char* Comma = std::strchr(P, ',');
    // A missing comma before the 64th coefficient throws and reports the index just read, e.g.
    // only 10 numbers fail at coeff 9.
    if (!Comma) throw FFMpegException("Syntax error in matrix \"" + Value + "\" at coeff " + std::to_string(I));
    P = Comma + 1;
  }
  // Encoder contexts get copies, so the previous table can go.
  TMatrixPtr Table(static_cast<uint16_t*>(av_memdup(Coefficients, sizeof Coefficients)));
  if (!Table) throw FFMpegException("memory allocation error occurred");
  // The old table is released only after the new one is built, so a parse or allocation failure
  // leaves the previous matrix in place.
  Matrix = std::move(Table);
}

void TCustomFFmpeg::AddStreamMap(const std::string& Value) {
  // The count is checked before writing, so StreamMaps never takes more than MAX_STREAM_MAPS
  // entries.
  if (StreamMapCount >= MAX_STREAM_MAPS)
    throw FFMpegException("Too many stream maps (at most " + std::to_string(MAX_STREAM_MAPS) + ")");
  TStreamMap Map;
  const char* P = Value.c_str();
  Map.FileIndex = ReadCInteger(P);
  // One character after each number is stepped over as the separator, so "0:1" and "0.1" read the
  // same.
  if (*P) ++P;
  Map.StreamIndex = ReadCInteger(P);
  if (*P) {
    ++P;
    Map.SyncFileIndex = ReadCInteger(P);
    if (*P) ++P;
    Map.SyncStreamIndex = ReadCInteger(P);
  } else {
    // Without the sync pair the stream syncs to itself: "0:1" gives sync file 0, stream 1, while
    // "0:1:2:0" syncs to file 2, stream 0.
    Map.SyncFileIndex = Map.FileIndex;
    Map.SyncStreamIndex = Map.StreamIndex;
  }
  StreamMaps[StreamMapCount++] = Map;
}

void TCustomFFmpeg::AddMetaDataMap(const std::string& Value) {
  // Bounded by MAX_META_DATA_MAPS in the same way as the stream maps.
  if (MetaDataMapCount >= MAX_META_DATA_MAPS)
    throw FFMpegException("Too many metadata maps (at most " + std::to_string(MAX_META_DATA_MAPS) + ")");
  TMetaDataMap Map;
  const char* P = Value.c_str();
  Map.OutFile = ReadCInteger(P);
  if (*P) ++P;
  // "0:1" reads as output file 0 taking metadata from input file 1.
  Map.InFile = ReadCInteger(P);
  MetaDataMaps[MetaDataMapCount++] = Map;
}

void TCustomFFmpeg::SetTimestampScale(const std::string& Value) {
  const char* P = Value.c_str();
  const int32_t Stream = ReadCInteger(P);
  if (*P) ++P;
  // "1:0.5" reads stream 1 with scale 0.5.
  const double Scale = ReadCDecimal(P);
  // The stream index must be in [0, MAX_STREAMS); the check runs after both numbers are read.
  if (Stream < 0 || Stream >= MAX_STREAMS)
    throw FFMpegException("stream index over MAX_STREAMS(" + std::to_string(MAX_STREAMS) + ")");
  if (InputFileCount >= MAX_FILES)
    throw FFMpegException("Too many input files (at most " + std::to_string(MAX_FILES) + ")");
  // The row used is InputFileCount, so the scale applies to the next input file added, and the
  // option must come before that input's name.
  InputTsScales[InputFileCount][Stream] = Scale;
}

// Stored as given, with no check that the path can be written.
void TCustomFFmpeg::SetVStatsFileName(const std::string& Name) { VStatsFileName = Name; }

void TCustomFFmpeg::AddVideoHook(const std::string& Text) {
  // No change of the current folder or of the search path here: both are the process's, shared
  // with conversions running beside this one. The module list loads what a module needs from the
  // module's own folder instead.
  if (HookList.Add(SplitHookArguments(Text)) != 0) throw FFMpegException("Failed to add video hook function: " + Text);
  UsingVhook = true;
}
