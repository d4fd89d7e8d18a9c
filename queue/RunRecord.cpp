/*
 * Describes media files through a probe, turns a finished queue row into a run record, and writes
 * that record as a JSON line, a CSV line or a sha256sum-style checksum line, appending text to
 * files with plain POSIX calls. MakeRunRecord gathers sizes, checksums (reusing those the row
 * carries) and DescribeMedia results for the input and, when there is one, the output.
 * RecordJsonLine and RecordCsvLine then format the same record, sharing Seconds and IsoTime so
 * both give times and lengths alike. EngineCommandLine and ShellWord build a command a shell reads
 * back as the engine's argument list. No function here keeps state between calls.
 */
#include "RunRecord.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>

#include "AVProbe.h"
#include "FFmpegTask.h"

namespace {

using json = nlohmann::ordered_json;

// -1 stands for a file that cannot be sized; the record keeps it, and the CSV writes it as an
// empty field.
int64_t SizeOf(const std::string& Path) {
  std::error_code Error;
  const auto Size = std::filesystem::file_size(Path, Error);
  return Error ? -1 : static_cast<int64_t>(Size);
}

// Durations and check lengths are kept in microseconds; 2500000 becomes 2.5 in both the JSON and
// the CSV output.
double Seconds(int64_t Microseconds) { return static_cast<double>(Microseconds) / 1e6; }

// A file the probe could not open gives null. A missing picture or sound stream gives null for
// that part only, so a reader can tell "no stream" from empty values.
json MediaJson(const TMediaDescription& Media) {
  if (!Media.Opened) return nullptr;
  json Video = nullptr, Audio = nullptr;
  if (!Media.VideoCodec.empty())
    Video = {
        {"codec", Media.VideoCodec}, {"width", Media.Width}, {"height", Media.Height}, {"frame_rate", Media.FrameRate}};
  if (!Media.AudioCodec.empty())
    Audio = {{"codec", Media.AudioCodec}, {"sample_rate", Media.SampleRate}, {"channels", Media.Channels}};
  return {{"format", Media.Format},
          {"duration", Seconds(Media.Duration)},
          {"video", Video},
          {"audio", Audio},
          {"tags", Media.Tags}};
}

// Invalid UTF-8 in a name or a tag (a file system's bytes, a 1999 file's Latin-1 title) is written
// with replacement characters rather than failing the line.
std::string Dump(const json& Value) { return Value.dump(-1, ' ', false, json::error_handler_t::replace); }

// Quotes only a field holding a comma, a quote or a line break, doubling the quotes inside: a,b"c
// becomes "a,b""c"; plain text passes unchanged.
std::string CsvField(const std::string& Text) {
  if (Text.find_first_of(",\"\r\n") == std::string::npos) return Text;
  std::string Quoted = "\"";
  for (char C : Text) Quoted += C == '"' ? std::string("\"\"") : std::string(1, C);
  return Quoted + "\"";
}

// A file without that stream gives an empty field rather than a stray "0x0" or "0 Hz 0 ch".
std::string StreamText(const std::string& Codec, const std::string& Details) {
  return Codec.empty() ? std::string() : Codec + " " + Details;
}

std::string VideoText(const TMediaDescription& Media) {
  return StreamText(Media.VideoCodec,
                    std::to_string(Media.Width) + "x" + std::to_string(Media.Height) + " " + Media.FrameRate);
}

std::string AudioText(const TMediaDescription& Media) {
  return StreamText(Media.AudioCodec,
                    std::to_string(Media.SampleRate) + " Hz " + std::to_string(Media.Channels) + " ch");
}

// Empty text marks an unknown count, so a CSV reader sees a blank field instead of -1 or a zero
// that looks measured.
std::string Number(int64_t Value, bool Known) { return Known ? std::to_string(Value) : std::string(); }

}  // namespace

// The result has Opened false, with every other field at its default, for an empty path or a file
// the probe cannot load. Otherwise the fields come from the container and from the first picture
// and sound streams the probe found.
TMediaDescription DescribeMedia(const std::string& Path) {
  TMediaDescription Media;
  TAVProbe Probe;
  if (Path.empty() || !Probe.LoadFile(Path)) return Media;
  const AVFormatContext* Format = Probe.FormatContext;
  Media.Opened = true;
  Media.Format = Format->iformat ? Format->iformat->name : "";
  // AV_NOPTS_VALUE means the container gave no length; 0 is what the description uses for unknown.
  Media.Duration = Format->duration == AV_NOPTS_VALUE ? 0 : Format->duration;
  if (Probe.FirstVideoStream >= 0) {
    const AVStream* Stream = Format->streams[Probe.FirstVideoStream];
    Media.VideoCodec = avcodec_get_name(Stream->codecpar->codec_id);
    Media.Width = Stream->codecpar->width;
    Media.Height = Stream->codecpar->height;
    // The average rate is preferred, and the stream's base rate is used when the average's
    // numerator is not positive. 15/1 is written "15", 30000/1001 stays "30000/1001", and a zero
    // numerator or denominator leaves FrameRate empty.
    const AVRational Rate = Stream->avg_frame_rate.num > 0 ? Stream->avg_frame_rate : Stream->r_frame_rate;
    if (Rate.num > 0 && Rate.den > 0)
      Media.FrameRate =
          Rate.den == 1 ? std::to_string(Rate.num) : std::to_string(Rate.num) + "/" + std::to_string(Rate.den);
  }
  if (Probe.FirstAudioStream >= 0) {
    const AVStream* Stream = Format->streams[Probe.FirstAudioStream];
    Media.AudioCodec = avcodec_get_name(Stream->codecpar->codec_id);
    Media.SampleRate = Stream->codecpar->sample_rate;
    Media.Channels = Stream->codecpar->ch_layout.nb_channels;
  }
  // An empty key with AV_DICT_IGNORE_SUFFIX matches every entry, so the loop visits all the
  // container's tags, each call continuing after the entry found before.
  const AVDictionaryEntry* Tag = nullptr;
  while ((Tag = av_dict_get(Format->metadata, "", Tag, AV_DICT_IGNORE_SUFFIX))) Media.Tags[Tag->key] = Tag->value;
  return Media;
}

TRunRecord MakeRunRecord(const TFileRow& Row, const std::string& Profile) {
  TRunRecord Record;
  Record.Input = Row.FileName;
  Record.InputSize = SizeOf(Row.FileName);
  // The hash is computed only when the row did not already carry one, since hashing reads the
  // whole file.
  Record.InputSha256 = Row.InputSha256.empty() ? Sha256OfFile(Row.FileName) : Row.InputSha256;
  Record.InputMedia = DescribeMedia(Row.FileName);
  // A failed row's path names where it would have gone; nothing is there of it.
  if (Row.Progress != "Fail" && !Row.OutputPath.empty()) {
    Record.Output = Row.OutputPath;
    Record.OutputSize = SizeOf(Row.OutputPath);
    Record.OutputSha256 = Row.OutputSha256.empty() ? Sha256OfFile(Row.OutputPath) : Row.OutputSha256;
    Record.OutputMedia = DescribeMedia(Row.OutputPath);
  }
  Record.Profile = Profile;
  Record.Command = Row.Command;
  Record.Ended = Row.EndedAt;
  // A skipped row was not started; what StartedAt holds is of an earlier run.
  Record.Started = Row.Progress == "Skipped" ? Row.EndedAt : Row.StartedAt;
  Record.Result = Row.Progress;
  Record.Reason = Row.FailReason;
  if (!Row.Warning.empty()) Record.Warnings.push_back(Row.Warning);
  Record.Check = Row.Check;
  return Record;
}

// A word built only of letters, digits and the listed punctuation comes back bare. Anything else,
// the empty word included, is single-quoted, with each quote written as '\'' (close, escaped
// quote, reopen): it's becomes 'it'\''s' and the empty word ''.
std::string ShellWord(const std::string& Word) {
  if (!Word.empty() && Word.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
                                              "-_./:=+,@%") == std::string::npos)
    return Word;
  std::string Quoted = "'";
  for (char C : Word) Quoted += C == '\'' ? std::string("'\\''") : std::string(1, C);
  return Quoted + "'";
}

// Each option word goes through ShellWord, so the line can be pasted into a shell and reads back
// as the same argument list.
std::string EngineCommandLine(const TInputOptions& Input, const TOutputOptions& Output, const std::string& OutputFile) {
  std::string Line = "vantaro-cli";
  for (const std::string& Word : InputOptionArguments(Input)) Line += " " + ShellWord(Word);
  for (const std::string& Word : OutputOptionArguments(Output)) Line += " " + ShellWord(Word);
  // A command line reads a word that starts with a dash as an option, not as the output file.
  Line += " " + ShellWord(OutputFile.rfind('-', 0) == 0 ? "./" + OutputFile : OutputFile);
  return Line;
}

// Zero or a negative value gives empty text. Otherwise the whole seconds are formatted in UTC and
// the milliseconds appended: 1500250 microseconds gives the time 00:00:01 with ".500Z", and the
// remaining 250 microseconds are dropped.
std::string IsoTime(int64_t MicrosecondsSince1970) {
  if (MicrosecondsSince1970 <= 0) return {};
  const std::time_t Seconds = static_cast<std::time_t>(MicrosecondsSince1970 / 1000000);
  std::tm Utc{};
  gmtime_r(&Seconds, &Utc);
  // 40 bytes hold the 19 characters of a four-digit-year date and time, the 5-character fraction
  // and the terminator.
  char Text[40];
  const std::size_t Length = std::strftime(Text, sizeof Text, "%Y-%m-%dT%H:%M:%S", &Utc);
  std::snprintf(Text + Length, sizeof Text - Length, ".%03dZ", static_cast<int>(MicrosecondsSince1970 / 1000 % 1000));
  return Text;
}

std::string Sha256OfFile(const std::string& Path) {
  // O_CLOEXEC keeps a child process started meanwhile from inheriting the descriptor.
  const int File = open(Path.c_str(), O_RDONLY | O_CLOEXEC);
  if (File < 0) return {};
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> Context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  bool Good = Context && EVP_DigestInit_ex(Context.get(), EVP_sha256(), nullptr) == 1;
  std::vector<unsigned char> Buffer(1 << 20);
  // Reads until the end of the file. An interrupted read is retried, and any other read error
  // leaves Good false, so the result is empty rather than the hash of part of the file.
  while (Good) {
    const ssize_t Read = read(File, Buffer.data(), Buffer.size());
    if (Read < 0 && errno == EINTR) continue;
    if (Read <= 0) {
      Good = Read == 0;
      break;
    }
    Good = EVP_DigestUpdate(Context.get(), Buffer.data(), static_cast<std::size_t>(Read)) == 1;
  }
  close(File);
  // For SHA-256 Length comes back as 32, which gives 64 hex characters, the high half of each byte
  // first.
  unsigned char Digest[EVP_MAX_MD_SIZE];
  unsigned int Length = 0;
  // A context or digest failure anywhere yields empty text, the same as an unreadable file.
  if (!Good || EVP_DigestFinal_ex(Context.get(), Digest, &Length) != 1) return {};
  static const char Hex[] = "0123456789abcdef";
  std::string Text;
  for (unsigned int I = 0; I < Length; ++I) {
    Text += Hex[Digest[I] >> 4];
    Text += Hex[Digest[I] & 15];
  }
  return Text;
}

// The ordered JSON keeps keys in the order written, so every line lists input, output, profile,
// command, times, result, reason, warnings and check in that order. Output and check are null when
// the row left no output or the check did not run, and a negative written count inside the check
// becomes null.
std::string RecordJsonLine(const TRunRecord& Record) {
  json Check = nullptr;
  if (Record.Check.Done)
    Check = {{"pictures_decoded", Record.Check.PicturesDecoded},
             {"pictures_written", Record.Check.PicturesWritten >= 0 ? json(Record.Check.PicturesWritten) : json()},
             {"samples_decoded", Record.Check.SamplesDecoded},
             {"samples_written", Record.Check.SamplesWritten >= 0 ? json(Record.Check.SamplesWritten) : json()},
             {"picture_length", Seconds(Record.Check.PictureLength)},
             {"sound_length", Seconds(Record.Check.SoundLength)},
             {"error", Record.Check.Error},
             {"decoded_while_written", Record.Check.WhileWritten}};
  json Output = nullptr;
  if (!Record.Output.empty())
    Output = {{"path", Record.Output},
              {"size", Record.OutputSize},
              {"sha256", Record.OutputSha256},
              {"media", MediaJson(Record.OutputMedia)}};
  const json Line = {{"input",
                      {{"path", Record.Input},
                       {"size", Record.InputSize},
                       {"sha256", Record.InputSha256},
                       {"media", MediaJson(Record.InputMedia)}}},
                     {"output", Output},
                     {"profile", Record.Profile},
                     {"command", Record.Command},
                     {"started", IsoTime(Record.Started)},
                     {"ended", IsoTime(Record.Ended)},
                     {"result", Record.Result},
                     {"reason", Record.Reason},
                     {"warnings", Record.Warnings},
                     {"check", Check}};
  // Dump writes the object without indentation, so it stays on one line, and the added line break
  // ends it for JSON Lines.
  return Dump(Line) + "\n";
}

// The column order here must match the order of the fields RecordCsvLine builds; a new column
// means changing both.
std::string RecordCsvHeader() {
  return "input,input_size,input_sha256,input_format,input_duration,input_video,input_audio,output,output_size,"
         "output_sha256,output_format,output_duration,output_video,output_audio,profile,command,started,ended,result,"
         "reason,warnings,pictures_decoded,pictures_written,samples_decoded,samples_written,picture_length,"
         "sound_length,check_error,decoded_while_written\r\n";
}

std::string RecordCsvLine(const TRunRecord& Record) {
  const TOutputCheckFigures& Check = Record.Check;
  std::string Warnings;
  // Warnings are joined into one field with "; ": two warnings become "first; second".
  for (const std::string& Warning : Record.Warnings) Warnings += (Warnings.empty() ? "" : "; ") + Warning;
  // Durations go through the JSON number formatting, so the CSV and the JSON give the same text
  // for the same length; an unopened file gives an empty field.
  const auto Duration = [](const TMediaDescription& Media) {
    return Media.Opened ? json(Seconds(Media.Duration)).dump() : std::string();
  };
  const std::vector<std::string> Fields = {Record.Input,
                                           Number(Record.InputSize, Record.InputSize >= 0),
                                           Record.InputSha256,
                                           Record.InputMedia.Format,
                                           Duration(Record.InputMedia),
                                           VideoText(Record.InputMedia),
                                           AudioText(Record.InputMedia),
                                           Record.Output,
                                           Number(Record.OutputSize, !Record.Output.empty() && Record.OutputSize >= 0),
                                           Record.OutputSha256,
                                           Record.OutputMedia.Format,
                                           Duration(Record.OutputMedia),
                                           VideoText(Record.OutputMedia),
                                           AudioText(Record.OutputMedia),
                                           Record.Profile,
                                           Record.Command,
                                           IsoTime(Record.Started),
                                           IsoTime(Record.Ended),
                                           Record.Result,
                                           Record.Reason,
                                           Warnings,
                                           Number(Check.PicturesDecoded, Check.Done),
                                           Number(Check.PicturesWritten, Check.Done && Check.PicturesWritten >= 0),
                                           Number(Check.SamplesDecoded, Check.Done),
                                           Number(Check.SamplesWritten, Check.Done && Check.SamplesWritten >= 0),
                                           Check.Done ? json(Seconds(Check.PictureLength)).dump() : std::string(),
                                           Check.Done ? json(Seconds(Check.SoundLength)).dump() : std::string(),
                                           Check.Error,
                                           Check.Done ? json(Check.WhileWritten).dump() : std::string()};
  std::string Line;
  // Each field is quoted only where it needs it, and the line ends with CR LF, as RFC 4180 lines
  // do.
  for (const std::string& Field : Fields) Line += (Line.empty() ? "" : ",") + CsvField(Field);
  return Line + "\r\n";
}

// Empty when there is no checksum or no name to show, so callers can append the result whatever it
// is.
std::string ChecksumLine(const std::string& Sha256, const std::string& PathShown) {
  if (Sha256.empty() || PathShown.empty()) return {};
  // As sha256sum writes a name with a line break or a backslash: escaped, the line marked with "\".
  if (PathShown.find_first_of("\\\n\r") == std::string::npos) return Sha256 + "  " + PathShown + "\n";
  // Backslash, line feed and carriage return become \\, \n and \r: the name a\b gives a line that
  // starts with a backslash and shows a\\b.
  std::string Escaped;
  for (char C : PathShown) Escaped += C == '\\' ? "\\\\" : C == '\n' ? "\\n" : C == '\r' ? "\\r" : std::string(1, C);
  return "\\" + Sha256 + "  " + Escaped + "\n";
}

// Only Done and Skipped count; a failed or aborted row gets no line, even when a hash was taken.
std::string OutputChecksumLine(const TRunRecord& Record, const std::string& PathShown) {
  if (Record.Result != "Done" && Record.Result != "Skipped") return {};
  return ChecksumLine(Record.OutputSha256, PathShown);
}

// O_APPEND makes each write land at the file's current end; a missing file is created with mode
// 0644.
bool AppendToFile(const std::string& Path, const std::string& Text, std::string& Error) {
  const int File = open(Path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (File < 0) {
    Error = std::strerror(errno);
    return false;
  }
  std::size_t Done = 0;
  // A short write continues from where it stopped and an interrupted one is retried; a write of
  // nothing or an error ends with its reason in Error.
  while (Done < Text.size()) {
    const ssize_t Written = write(File, Text.data() + Done, Text.size() - Done);
    if (Written < 0 && errno == EINTR) continue;
    if (Written <= 0) {
      Error = std::strerror(errno);
      close(File);
      return false;
    }
    Done += static_cast<std::size_t>(Written);
  }
  // close can report a failed write too, so its result counts.
  if (close(File) != 0) {
    Error = std::strerror(errno);
    return false;
  }
  return true;
}
