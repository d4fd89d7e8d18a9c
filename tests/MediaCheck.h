#pragma once
// What FFmpeg itself makes of a file the program wrote: its streams as ffprobe reports them, and
// whether the ffmpeg program decodes the whole file without a single error.

#include <map>
#include <string>
#include <vector>

struct TProbedStream {
  std::string Type;   // "video", "audio", "subtitle", "data"
  std::string Codec;  // FFmpeg's codec name: "mpeg4", "mp3", "amr_nb" ...
  int Width = 0, Height = 0;
  int SampleRate = 0, Channels = 0;
  double StartTime = 0, Duration = -1;  // seconds; -1 when the container does not say
  std::string FrameRate;                // the stream's rate as ffprobe gives it ("30000/1001"); "0/0" for audio
};

struct TProbedFile {
  bool Opened = false;
  std::string FormatName;
  double Duration = -1;  // seconds
  std::vector<TProbedStream> Streams;
  // The first stream of Type, or null. Not on a temporary: the pointer would outlive the file.
  const TProbedStream* First(const std::string& Type) const&;
  const TProbedStream* First(const std::string& Type) const&& = delete;
};

TProbedFile ProbeWithFFprobe(const std::string& Path);

// The tags ffprobe reads from the file, keys in lower case: the container's, and those its streams
// carry (Ogg keeps them in each stream's comment header) where the container has none of that name.
std::map<std::string, std::string> ProbedTags(const std::string& Path);

// Runs the ffmpeg program over every frame of every stream; returns what it printed at error level
// (empty when the file decodes cleanly) and "exit status N" when it failed.
std::string DecodeErrors(const std::string& Path);

// The end of the last decoded frame of the first stream of Type, in seconds, as the ffmpeg program
// counts it while decoding (the container's duration can be a guess; this cannot).
double DecodedDuration(const std::string& Path, const std::string& Type);

// The bits per second of the first stream of Type: the sizes of all its packets over its decoded
// duration, so that it measures what was written rather than what a header claims. -1 when the
// file has no such stream.
double MeasuredBitRate(const std::string& Path, const std::string& Type);

// The "name=value" lines of Text (a later line wins over an earlier one of the same name).
std::map<std::string, std::string> ValueLines(const std::string& Text);

// What mediainfo says of Path through Template (its --Inform text, with "name=value" lines).
std::map<std::string, std::string> MediainfoSays(const std::string& Path, const std::string& Template);
