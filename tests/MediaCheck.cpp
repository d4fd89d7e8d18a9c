/*
 * Runs ffprobe, ffmpeg and mediainfo as shell commands through RunCommand and parses their text
 * output. ProbeWithFFprobe flattens ffprobe's "flat" output into a key-to-value map and rebuilds
 * the streams from it by index; ProbedTags reads tag lines in two runs; MeasuredBitRate adds up
 * packet sizes and divides by the duration DecodedDuration reads from ffmpeg's progress output;
 * mediainfo is handed its template through a file.
 */
#include "MediaCheck.h"

#include <cctype>
#include <cstdlib>
#include <sstream>

#include "TestSupport.h"

namespace {

// A missing key, an empty value or "N/A" gives Default; any other text goes through strtod, so
// text that is not a number reads as 0.
double Number(const std::map<std::string, std::string>& Values, const std::string& Key, double Default) {
  const auto Found = Values.find(Key);
  if (Found == Values.end() || Found->second.empty() || Found->second == "N/A") return Default;
  return std::strtod(Found->second.c_str(), nullptr);
}

}  // namespace

// A linear search, so the stream returned is the earliest of that type in ffprobe's order.
const TProbedStream* TProbedFile::First(const std::string& Type) const& {
  for (const TProbedStream& Stream : Streams)
    if (Stream.Type == Type) return &Stream;
  return nullptr;
}

std::map<std::string, std::string> ProbedTags(const std::string& Path) {
  std::map<std::string, std::string> Tags;
  // The container's first, so that a stream's tag of the same name does not replace it.
  for (const char* Entries : {"format_tags", "stream_tags"}) {
    const TCommandResult Result = RunCommand("ffprobe -v error -show_entries " + std::string(Entries) +
                                             " -of default=nw=1 " + ShellQuoted(Path) + " 2>/dev/null");
    std::istringstream Lines(Result.Output);
    std::string Line;
    // Lines look like: TAG:title=Temptation Rag
    while (std::getline(Lines, Line)) {
      const auto Equals = Line.find('=');
      // rfind with position 0 is a prefix test; lines not starting with "TAG:" or lacking '=' are
      // skipped.
      if (Line.rfind("TAG:", 0) != 0 || Equals == std::string::npos) continue;
      // The key runs from after the four characters of "TAG:" up to the first '=': "TAG:ARTIST=x"
      // gives "artist".
      std::string Key = Line.substr(4, Equals - 4);
      for (char& C : Key) C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
      // emplace leaves an existing key untouched, so the first run's value wins over the second's.
      Tags.emplace(Key, Line.substr(Equals + 1));
    }
  }
  return Tags;
}

TProbedFile ProbeWithFFprobe(const std::string& Path) {
  TProbedFile File;
  const TCommandResult Result = RunCommand(
      "ffprobe -v error -show_entries "
      "stream=codec_type,codec_name,width,height,sample_rate,channels,start_time,duration,r_frame_rate:"
      "format=format_name,duration -of flat=s=_ " +
      ShellQuoted(Path) + " 2>/dev/null");
  // A non-zero exit, as for a missing file, leaves Opened false and every field at its default.
  if (Result.ExitStatus != 0) return File;
  File.Opened = true;
  // Lines look like: streams_stream_0_codec_name="mpeg4" and format_duration="6.270000".
  std::map<std::string, std::string> Values;
  std::istringstream Lines(Result.Output);
  std::string Line;
  while (std::getline(Lines, Line)) {
    const auto Equals = Line.find('=');
    if (Equals == std::string::npos) continue;
    std::string Value = Line.substr(Equals + 1);
    // Strips the enclosing quotes; the size test keeps a lone quote character from being cut below
    // zero length.
    if (Value.size() >= 2 && Value.front() == '"') Value = Value.substr(1, Value.size() - 2);
    Values[Line.substr(0, Equals)] = Value;
  }
  File.FormatName = Values["format_format_name"];
  File.Duration = Number(Values, "format_duration", -1);
  // Stream indices are consecutive from 0; the loop ends at the first index with no codec_type.
  for (int I = 0; Values.count("streams_stream_" + std::to_string(I) + "_codec_type"); ++I) {
    const std::string Prefix = "streams_stream_" + std::to_string(I) + "_";
    TProbedStream Stream;
    Stream.Type = Values[Prefix + "codec_type"];
    Stream.Codec = Values[Prefix + "codec_name"];
    Stream.Width = static_cast<int>(Number(Values, Prefix + "width", 0));
    Stream.Height = static_cast<int>(Number(Values, Prefix + "height", 0));
    Stream.SampleRate = static_cast<int>(Number(Values, Prefix + "sample_rate", 0));
    Stream.Channels = static_cast<int>(Number(Values, Prefix + "channels", 0));
    Stream.StartTime = Number(Values, Prefix + "start_time", 0);
    Stream.Duration = Number(Values, Prefix + "duration", -1);
    Stream.FrameRate = Values[Prefix + "r_frame_rate"];
    File.Streams.push_back(Stream);
  }
  return File;
}

std::string DecodeErrors(const std::string& Path) {
  const TCommandResult Result =
      RunCommand("ffmpeg -nostdin -hide_banner -v error -i " + ShellQuoted(Path) + " -map 0 -f null - 2>&1");
  std::string Errors = Result.Output;
  // Appended straight after the output with no separator.
  if (Result.ExitStatus != 0) Errors += "exit status " + std::to_string(Result.ExitStatus);
  return Errors;
}

double DecodedDuration(const std::string& Path, const std::string& Type) {
  // The null muxer prints the last decoded position of the one stream it is given.
  const std::string Select = Type == "video" ? "-map 0:v:0" : "-map 0:a:0";
  const TCommandResult Result = RunCommand("ffmpeg -nostdin -hide_banner -nostats -i " + ShellQuoted(Path) + " " +
                                           Select + " -f null - -progress pipe:1 2>/dev/null");
  // The progress block ends with out_time_us=...; the last one is the whole stream.
  double Seconds = -1;
  std::istringstream Lines(Result.Output);
  std::string Line;
  while (std::getline(Lines, Line))
    if (Line.rfind("out_time_us=", 0) == 0) Seconds = std::strtod(Line.c_str() + 12, nullptr) / 1e6;
  return Seconds;
}

double MeasuredBitRate(const std::string& Path, const std::string& Type) {
  const std::string Select = Type == "video" ? "v:0" : "a:0";
  const TCommandResult Result =
      RunCommand("ffprobe -v error -select_streams " + Select + " -show_entries packet=size -of csv=p=0 " +
                 ShellQuoted(Path) + " 2>/dev/null");
  // When ffprobe fails, -1.
  if (Result.ExitStatus != 0) return -1;
  double Bytes = 0;
  std::istringstream Lines(Result.Output);
  std::string Line;
  bool Any = false;
  // With csv=p=0 ffprobe prints one packet size per line; blank lines are skipped.
  while (std::getline(Lines, Line))
    if (!Line.empty()) {
      Bytes += std::strtod(Line.c_str(), nullptr);
      Any = true;
    }
  const double Seconds = DecodedDuration(Path, Type);
  // No packets, or no decoded duration, gives -1 rather than a division by zero.
  if (!Any || Seconds <= 0) return -1;
  // Bytes to bits over seconds: 250000 bytes over 2 s gives 1000000 bits per second.
  return Bytes * 8 / Seconds;
}

std::map<std::string, std::string> ValueLines(const std::string& Text) {
  std::map<std::string, std::string> Values;
  std::istringstream Lines(Text);
  std::string Line;
  while (std::getline(Lines, Line)) {
    const std::size_t Equals = Line.find('=');
    // Splits at the first '=', so a value may itself contain '='; lines without one are ignored.
    if (Equals != std::string::npos) Values[Line.substr(0, Equals)] = Line.substr(Equals + 1);
  }
  return Values;
}

std::map<std::string, std::string> MediainfoSays(const std::string& Path, const std::string& Template) {
  TTempDir Dir;
  WriteFile(Dir.File("template.txt"), Template);
  return ValueLines(
      RunCommand("mediainfo --Inform=file://" + ShellQuoted(Dir.File("template.txt")) + " " + ShellQuoted(Path))
          .Output);
}
