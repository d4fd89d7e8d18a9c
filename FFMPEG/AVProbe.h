#pragma once
// The media probe: opens one file at a time, counts its streams and reports the container's times
// and metadata and one video stream's properties, and the texts the file list shows for them.

#include <cstdint>
#include <string>

#include "MediaSource.h"
#include "UndecodableStreams.h"

extern "C" {
#include <libavformat/avformat.h>
}

struct TAVFileInfo {
  int64_t StartTime;  // microseconds
  int64_t Duration;   // microseconds; AV_NOPTS_VALUE when unknown
  int32_t BitRate;
  int64_t Timestamp;  // creation time, microseconds since 1970; 0 when the file has none
  char Title[512];
  char Author[512];
  char Rights[512];
  char Comment[512];
  char Album[512];
  int32_t Year;
  int32_t Track;
  char Genre[32];
};

struct TAVVideoInfo {
  char Language[4];
  char CodecName[32];
  int64_t StartTime;        // stream time base
  int64_t StartTimeScaled;  // StartTime rescaled from 1/1000000 to the stream time base
  int64_t Duration;         // stream time base
  int64_t DurationScaled;
  int32_t BitRate;
  int32_t Height;
  int32_t Width;
  float AspectRatio;  // display aspect: Width x sample aspect / Height
  int32_t PixelFormat;
  int32_t FrameRateNum;
  int32_t FrameRateDen;
};

// Message for a failed opening of FileName with FFmpeg's error code.
std::string OpenErrorText(const std::string& FileName, int Code);

// "HH:MM:SS" (more hour digits when needed) for X seconds, joined with Sep; a negative X gives a
// text with a "-" in it.
std::string FormatDuration(char Sep, double X);

class TAVProbe {
 public:
  TAVProbe();
  ~TAVProbe();
  TAVProbe(const TAVProbe&) = delete;
  TAVProbe& operator=(const TAVProbe&) = delete;

  // Throws std::runtime_error naming the first codec library that is not loaded.
  void CheckLibrariesLoaded() const;
  // Opens FileName (following a .ram pointer), forcing the container format FormatName unless it is
  // empty. False leaves the reason in LastError and no file open.
  bool LoadFile(const std::string& FileName, const std::string& FormatName = "");
  void CloseFile();
  void RefreshStreamInfo();
  void GetFileInfo(TAVFileInfo& Info) const;
  void GetVideoInfo(TAVVideoInfo& Info) const { GetVideoInfo(-1, Info); }
  // StreamIndex -1 means the video stream a conversion takes (ChosenVideoStream).
  void GetVideoInfo(int StreamIndex, TAVVideoInfo& Info) const;

  // The file list's texts for the open file.
  std::string VideoSizeText() const;
  std::string FrameRateText() const;
  std::string DurationText() const;
  // Why part of the open file cannot be converted here ("RealVideo 6 (RV60): this system's codec
  // libraries cannot decode it"); empty when every picture and sound stream has a decoder.
  std::string UndecodableText() const { return ::UndecodableText(UndecodableStreams); }

  AVFormatContext* FormatContext = nullptr;
  std::string LastError;
  std::string InputFormatName;
  int32_t StreamCount = -1;
  int32_t ProgramCount = -1;
  int32_t AudioStreamCount = -1;
  int32_t VideoStreamCount = -1;
  int32_t SubtitleStreamCount = -1;
  int32_t FirstAudioStream = -1;
  int32_t FirstVideoStream = -1;
  int32_t FirstSubtitleStream = -1;
  // The streams a conversion takes: the first of their kind, or in a multi-rate file the best
  // encoding (MultiRate.h). -1 when none.
  int32_t ChosenVideoStream = -1;
  int32_t ChosenAudioStream = -1;
  // The open file's picture and sound streams without a decoder. They still count as what they are:
  // a picture stream FFmpeg left as data is a video stream with the size and rate its file gives.
  std::vector<TUndecodableStream> UndecodableStreams;

 private:
  AVMediaType StreamType(int32_t Index) const;
  const TUndecodableStream* UndecodableStream(int32_t Index) const;

  TOpenDeadline FDeadline;
};
