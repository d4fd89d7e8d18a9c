/*
 * Turns a task's input and output option records into two forms: direct setter calls on a
 * TCustomFFmpeg engine (the Apply functions) and equivalent command-line words (the Arguments
 * functions). Both forms read the same fields, share ExtOptionLines for the free "name=value" text
 * and emit it first, so the typed fields that follow can override it. Output presets are requested
 * last in both forms. The rest are helpers: ParseHookRanges turns a millisecond range text into
 * sorted microsecond pairs, and a few clock and colour conversions feed the output record's
 * creation time and padding colour.
 */
#include "FFmpegTask.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "OptionValues.h"

namespace {

constexpr double UnixEpochDays = 25569;  // 1970-01-01 as a day count since 1899-12-30

// A generic option with a decimal value, for the fields that give one only when above 0.
void GenericWhenPositive(TCustomFFmpeg& Engine, const char* Name, int32_t Value) {
  if (Value > 0) Engine.SetGenericOption(Name, int64_t{Value});
}

// Milliseconds read from a range piece as microseconds; a text that is no number, or whose
// microseconds would not fit, reads -1 ms.
int64_t RangeMicroseconds(const std::string& Text) {
  int64_t Milliseconds = 0;
  // The bounds are INT64 limits divided by 1000, so the multiply below cannot overflow; "1500"
  // gives 1500000, while "abc" or "" gives -1 * 1000 = -1000.
  if (!TextToInteger(Text, INT64_MIN / 1000, INT64_MAX / 1000, Milliseconds)) Milliseconds = -1;
  return Milliseconds * 1000;
}

// 1 gives "pal", 2 gives "ntsc", and every other value, including 0 and negatives, gives "auto".
std::string NormWord(int32_t Norm) { return Norm == 1 ? "pal" : Norm == 2 ? "ntsc" : "auto"; }

// The lines of an option text, trimmed as a whole; a line ends at LF, CR or CR LF.
std::vector<std::string> ExtOptionLines(const std::string& Text) {
  std::string Lines;
  const std::string Trimmed = TrimControls(Text);
  Lines.reserve(Trimmed.size());
  // CR LF and a lone CR both become one LF, so "a=1\r\nb\rc" turns into "a=1\nb\nc" before
  // splitting.
  for (std::size_t I = 0; I < Trimmed.size(); ++I) {
    if (Trimmed[I] != '\r') {
      Lines += Trimmed[I];
    } else {
      Lines += '\n';
      if (I + 1 < Trimmed.size() && Trimmed[I + 1] == '\n') ++I;
    }
  }
  std::vector<std::string> Result;
  std::size_t Start = 0;
  // Empty lines between breaks are kept as empty strings ("a\n\nb" gives "a", "", "b"); no empty
  // string is produced after a final break.
  while (Start < Lines.size()) {
    std::size_t End = Lines.find('\n', Start);
    if (End == std::string::npos) End = Lines.size();
    Result.push_back(Lines.substr(Start, End - Start));
    Start = End + 1;
  }
  return Result;
}

}  // namespace

void ApplyExtOptions(TCustomFFmpeg& Engine, const std::string& Text) {
  for (const std::string& Line : ExtOptionLines(Text)) {
    // Only the first '=' splits, so "a=b=c" names option "a" with value "b=c".
    const std::size_t Equals = Line.find('=');
    if (Equals == std::string::npos)
      Engine.SetOption(Line, "");
    else
      Engine.SetOption(Line.substr(0, Equals), Line.substr(Equals + 1));
  }
}

void ApplyInputOptions(TCustomFFmpeg& Engine, const TInputOptions& Options) {
  // The free lines go first so that the typed fields set after them take precedence.
  ApplyExtOptions(Engine, Options.ExtOptions);
  Engine.SetInputFormat(Options.FileFormat);
  // StartPosition is in milliseconds; widening to 64 bits before the multiply keeps large
  // positions from overflowing, e.g. 1500 ms becomes 1500000 microseconds.
  Engine.SetStartTime(int64_t{Options.StartPosition} * 1000);
  Engine.SetProgramId(Options.ProgramNumber);
}

void ApplyOutputOptions(TCustomFFmpeg& Engine, const TOutputOptions& Options) {
  ApplyExtOptions(Engine, Options.ExtOptions);

  Engine.SetOutputFormat(Options.FileFormat);
  GenericWhenPositive(Engine, "packetsize", Options.PacketSize);
  GenericWhenPositive(Engine, "muxrate", Options.MuxRate);
  Engine.SetMuxMaxDelay(Options.MuxDelay);
  Engine.SetMuxPreload(Options.MuxPreloadTime);
  Engine.SetAudioCodec(Options.AudioCodec);
  if (Options.DisableAudio) Engine.AudioDisable = 1;
  Engine.SetVolume(Options.AudioVolume);
  // Channels and sample rate are handed to the engine even when 0, unlike OutputOptionArguments,
  // which leaves out non-positive values.
  Engine.SetOption("ac", std::to_string(Options.AudioChannels));
  Engine.SetOption("ar", std::to_string(Options.AudioSampleRate));
  GenericWhenPositive(Engine, "ab", Options.AudioBitrate);
  GenericWhenPositive(Engine, "abt", Options.AudioBitrateTolerance);
  Engine.AudioLanguage = Options.AudioLanguageCode;
  Engine.SetAudioSync(Options.AudioSync);
  Engine.SetAudioTag(Options.AudioTag);
  Engine.SetVideoCodec(Options.VideoCodec);
  if (Options.DisableVideo) Engine.VideoDisable = 1;
  Engine.SetFrameRate(Options.FrameRate);
  Engine.SetFrameSize(Options.FrameSize);
  Engine.SetFrameAspect(Options.FrameAspectRatio);
  Engine.SetCropTop(Options.CropTop);
  Engine.SetCropBottom(Options.CropBottom);
  Engine.SetCropLeft(Options.CropLeft);
  Engine.SetCropRight(Options.CropRight);
  Engine.SetPadTop(Options.PaddingTop);
  Engine.SetPadBottom(Options.PaddingBottom);
  Engine.SetPadLeft(Options.PaddingLeft);
  Engine.SetPadRight(Options.PaddingRight);
  Engine.SetPadColor(ResolveColor(Options.PaddingColor));
  GenericWhenPositive(Engine, "gop", Options.GOPSize);
  GenericWhenPositive(Engine, "vb", Options.VideoBitrate);
  GenericWhenPositive(Engine, "maxrate", Options.VideoMaxRate);
  GenericWhenPositive(Engine, "minrate", Options.VideoMinRate);
  GenericWhenPositive(Engine, "bt", Options.VideoBitrateTolerance);
  GenericWhenPositive(Engine, "bufsize", Options.VideoBufferSize);
  Engine.SetVideoSync(Options.VideoSync);
  Engine.SetVideoTag(Options.VideoTag);
  if (Options.DisableSubtitle) Engine.SubtitleDisable = 1;
  Engine.SubtitleLanguage = Options.SubtitleLanguageCode;
  Engine.CopyTs = Options.CopyTimestamps;
  Engine.SetRecordingTime(Options.RecordDuration);
  // A negative Timestamp leaves RecTimestamp untouched, 0 means the current local time, and any
  // positive value is taken as a local day count since 1899-12-30.
  if (Options.Timestamp >= 0) {
    const double LocalDays = Options.Timestamp == 0 ? LocalDayCountNow() : Options.Timestamp;
    Engine.RecTimestamp = DayCountToUnixTime(LocalDays, TimeZoneBias());
  }
  Engine.SetYear(Options.MetaYear);
  Engine.SetTrack(Options.MetaTrack);
  Engine.SetTitle(FixedText(Options.MetaTitle));
  Engine.SetAuthor(FixedText(Options.MetaAuthor));
  Engine.SetCopyright(FixedText(Options.MetaCopyright));
  Engine.SetComment(FixedText(Options.MetaComment));
  Engine.SetAlbum(FixedText(Options.MetaAlbum));
  Engine.SetGenre(FixedText(Options.MetaGenre));

  // The preset comes last so that it wins over the fields (codecs, size, rate, bitrates).
  static const char* const TargetTypes[] = {"vcd", "svcd", "dvd"};
  // TargetType 1, 2 or 3 picks "vcd", "svcd" or "dvd"; any other value applies no preset. A
  // fallback norm of 1 gives "pal", anything else "ntsc".
  if (Options.TargetType >= 1 && Options.TargetType <= 3)
    Engine.ApplyTarget(TargetTypes[Options.TargetType - 1], NormWord(Options.TargetNorm),
                       Options.TargetFallbackNorm == 1 ? "pal" : "ntsc");

  // Ranges are only stored when neither hook event is requested; the count mirrors the vector size
  // and the index restarts at the first range, which after sorting is the one ending earliest.
  if (!Options.UseCustomHook && !Options.UseBeforeHook) {
    Engine.HookRanges = ParseHookRanges(Options.HookRangesText);
    Engine.HookRangeCount = static_cast<int32_t>(Engine.HookRanges.size());
    Engine.HookRangeIndex = 0;
  }
}

namespace {

// The words of the "name=value" lines: "-name" and its value, or "-name" alone for a switch.
void AddExtOptionWords(std::vector<std::string>& Words, const std::string& Text) {
  for (const std::string& Line : ExtOptionLines(Text)) {
    if (Line.empty()) continue;
    const std::size_t Equals = Line.find('=');
    const std::string Name = Line.substr(0, Equals);
    Words.push_back("-" + Name);
    // A line without '=' that is not a valueless option still gets an empty value word, so "-name"
    // never swallows the next option.
    if (!IsValuelessOption(Name)) Words.push_back(Equals == std::string::npos ? "" : Line.substr(Equals + 1));
  }
}

void AddWords(std::vector<std::string>& Words, const char* Name, const std::string& Value) {
  // An empty value drops both words, so unset text fields never reach the command line.
  if (Value.empty()) return;
  Words.push_back(std::string("-") + Name);
  Words.push_back(Value);
}

void AddWhenPositive(std::vector<std::string>& Words, const char* Name, int64_t Value) {
  if (Value > 0) AddWords(Words, Name, std::to_string(Value));
}

void AddSeconds(std::vector<std::string>& Words, const char* Name, double Seconds) {
  // Zero and negative durations are left out; 1500 ms divided by 1000.0 is written as "1.500".
  if (Seconds <= 0) return;
  char Text[32];
  std::snprintf(Text, sizeof Text, "%.3f", Seconds);
  AddWords(Words, Name, Text);
}

void AddSwitch(std::vector<std::string>& Words, const char* Name, bool On) {
  if (On) Words.push_back(std::string("-") + Name);
}

}  // namespace

std::vector<std::string> InputOptionArguments(const TInputOptions& Options) {
  std::vector<std::string> Words;
  AddExtOptionWords(Words, Options.ExtOptions);
  AddWords(Words, "f", Options.FileFormat);
  AddSeconds(Words, "ss", Options.StartPosition / 1000.0);
  if (Options.ProgramNumber >= 0) AddWords(Words, "programid", std::to_string(Options.ProgramNumber));
  // "-i" and the file name come last, since options before "-i" apply to that input.
  Words.push_back("-i");
  Words.push_back(Options.FileName);
  return Words;
}

std::vector<std::string> OutputOptionArguments(const TOutputOptions& Options) {
  std::vector<std::string> Words;
  AddExtOptionWords(Words, Options.ExtOptions);
  AddWords(Words, "f", Options.FileFormat);
  AddWhenPositive(Words, "packetsize", Options.PacketSize);
  AddWhenPositive(Words, "muxrate", Options.MuxRate);
  AddSeconds(Words, "muxdelay", Options.MuxDelay);
  AddSeconds(Words, "muxpreload", Options.MuxPreloadTime);
  AddWords(Words, "acodec", Options.AudioCodec);
  AddSwitch(Words, "an", Options.DisableAudio);
  // Volume is written only when not negative, async only when not 0 and vsync only when not -1;
  // these are the values the fields treat as unset.
  if (Options.AudioVolume >= 0) AddWords(Words, "vol", std::to_string(Options.AudioVolume));
  AddWhenPositive(Words, "ac", Options.AudioChannels);
  AddWhenPositive(Words, "ar", Options.AudioSampleRate);
  AddWhenPositive(Words, "ab", Options.AudioBitrate);
  AddWhenPositive(Words, "abt", Options.AudioBitrateTolerance);
  AddWords(Words, "alang", Options.AudioLanguageCode);
  if (Options.AudioSync != 0) AddWords(Words, "async", std::to_string(Options.AudioSync));
  AddWords(Words, "atag", Options.AudioTag);
  AddWords(Words, "vcodec", Options.VideoCodec);
  AddSwitch(Words, "vn", Options.DisableVideo);
  AddWords(Words, "r", Options.FrameRate);
  AddWords(Words, "s", Options.FrameSize);
  AddWords(Words, "aspect", Options.FrameAspectRatio);
  AddWhenPositive(Words, "croptop", Options.CropTop);
  AddWhenPositive(Words, "cropbottom", Options.CropBottom);
  AddWhenPositive(Words, "cropleft", Options.CropLeft);
  AddWhenPositive(Words, "cropright", Options.CropRight);
  AddWhenPositive(Words, "padtop", Options.PaddingTop);
  AddWhenPositive(Words, "padbottom", Options.PaddingBottom);
  AddWhenPositive(Words, "padleft", Options.PaddingLeft);
  AddWhenPositive(Words, "padright", Options.PaddingRight);
  // Black (0), which includes every colour with a nonzero high byte, is left out as the padding
  // default.
  if (ResolveColor(Options.PaddingColor) != 0)
    AddWords(Words, "padcolor", std::to_string(ResolveColor(Options.PaddingColor)));
  AddWhenPositive(Words, "gop", Options.GOPSize);
  AddWhenPositive(Words, "vb", Options.VideoBitrate);
  AddWhenPositive(Words, "maxrate", Options.VideoMaxRate);
  AddWhenPositive(Words, "minrate", Options.VideoMinRate);
  AddWhenPositive(Words, "bt", Options.VideoBitrateTolerance);
  AddWhenPositive(Words, "bufsize", Options.VideoBufferSize);
  if (Options.VideoSync != -1) AddWords(Words, "vsync", std::to_string(Options.VideoSync));
  AddWords(Words, "vtag", Options.VideoTag);
  AddSwitch(Words, "sn", Options.DisableSubtitle);
  AddWords(Words, "slang", Options.SubtitleLanguageCode);
  AddSwitch(Words, "copyts", Options.CopyTimestamps);
  AddSeconds(Words, "t", Options.RecordDuration / 1000.0);
  AddWhenPositive(Words, "year", Options.MetaYear);
  AddWhenPositive(Words, "track", Options.MetaTrack);
  AddWords(Words, "title", FixedText(Options.MetaTitle));
  AddWords(Words, "author", FixedText(Options.MetaAuthor));
  AddWords(Words, "copyright", FixedText(Options.MetaCopyright));
  AddWords(Words, "comment", FixedText(Options.MetaComment));
  AddWords(Words, "album", FixedText(Options.MetaAlbum));
  AddWords(Words, "genre", FixedText(Options.MetaGenre));
  if (Options.TargetType >= 1 && Options.TargetType <= 3) {
    static const char* const TargetTypes[] = {"vcd", "svcd", "dvd"};
    const std::string Norm = NormWord(Options.TargetNorm);
    // With an automatic norm only the type is written ("dvd"); otherwise norm and type are joined,
    // e.g. TargetNorm 2 with TargetType 3 gives "ntsc-dvd".
    AddWords(Words, "target", (Norm == "auto" ? "" : Norm + "-") + TargetTypes[Options.TargetType - 1]);
  }
  return Words;
}

THookRanges ParseHookRanges(const std::string& Text) {
  THookRanges Ranges;
  const std::string Trimmed = TrimControls(Text);
  std::size_t Start = 0;
  // Using <= lets a trailing comma produce one last empty piece; its end reads -1000 microseconds,
  // so the To >= 0 test drops it.
  while (!Trimmed.empty() && Start <= Trimmed.size()) {
    std::size_t End = Trimmed.find(',', Start);
    if (End == std::string::npos) End = Trimmed.size();
    const std::string Piece = TrimControls(Trimmed.substr(Start, End - Start));
    const std::size_t Minus = Piece.find('-');
    const int64_t From = RangeMicroseconds(Piece.substr(0, Minus));
    // A piece without '-' has an empty end text, which reads -1000 and drops the piece; "100-250"
    // becomes (100000, 250000).
    const int64_t To = RangeMicroseconds(Minus == std::string::npos ? "" : Piece.substr(Minus + 1));
    // A non-numeric start reads -1000 but is kept when the end is valid, e.g. "x-50" gives (-1000,
    // 50000).
    if (To >= From && To >= 0) Ranges.emplace_back(From, To);
    Start = End + 1;
  }
  // The sort is stable, so ranges with the same end keep their order from the text.
  std::stable_sort(Ranges.begin(), Ranges.end(), [](const auto& A, const auto& B) { return A.second < B.second; });
  return Ranges;
}

int64_t DayCountToUnixTime(double LocalDays, int32_t BiasMinutes) {
  // Example: LocalDays 25569.5 with bias -60 gives (0.5 - 60/1440) * 86400 = 43200 - 3600 = 39600
  // seconds.
  const double Seconds = (LocalDays - UnixEpochDays + BiasMinutes / 1440.0) * 86400.0;
  // Out of the 64-bit range there is no creation time worth writing.
  if (!(std::fabs(Seconds) < 9.2e18)) return 0;
  // nearbyint follows the current rounding mode, which by default rounds halves to even.
  return static_cast<int64_t>(std::nearbyint(Seconds));
}

int32_t TimeZoneBias() {
  // tzset refreshes the POSIX timezone global from the environment before it is read.
  tzset();
  // POSIX timezone excludes daylight saving; a zone one hour east of UTC holds -3600, giving -60.
  return static_cast<int32_t>(timezone / 60);  // seconds west of UTC, as minutes
}

double LocalDayCountNow() {
  timespec Now{};
  clock_gettime(CLOCK_REALTIME, &Now);
  std::tm Local{};
  localtime_r(&Now.tv_sec, &Local);
  // tm_gmtoff is the full offset east of UTC including any daylight saving in force, so summer
  // time two hours east adds 7200 seconds; nanoseconds supply the fraction of a second.
  const double LocalSeconds =
      static_cast<double>(Now.tv_sec) + static_cast<double>(Local.tm_gmtoff) + static_cast<double>(Now.tv_nsec) / 1e9;
  // Dividing by 86400 turns seconds into days, and UnixEpochDays moves the origin from 1970-01-01
  // to 1899-12-30.
  return UnixEpochDays + LocalSeconds / 86400.0;
}

int32_t ResolveColor(int32_t Color) {
  const uint32_t Value = static_cast<uint32_t>(Color);
  // Only values whose top byte is zero pass through unchanged; anything else, including every
  // negative int such as 0x80000000 read as signed, yields 0.
  return (Value >> 24) == 0 ? Color : 0;
}
