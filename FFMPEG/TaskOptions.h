#pragma once
// The two plain records a client fills to describe one conversion task: what is read and what is
// written. They are values: copying one copies every field, and a task keeps its own copies. Fields
// left at their defaults leave the engine's own defaults in place.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

struct TInputOptions {
  std::string FileName;
  std::string FileFormat;      // container format to force instead of probing
  int32_t StartPosition = -1;  // milliseconds
  int32_t ProgramNumber = -1;  // program kept in a multi-program input
  std::string ExtOptions;      // extra options, one "name=value" a line

  bool operator==(const TInputOptions&) const = default;
};

// A fixed text array: its text is what precedes the first NUL, all of it when there is none.
template <std::size_t N>
using TFixedText = std::array<char, N>;

template <std::size_t N>
std::string FixedText(const TFixedText<N>& Text) {
  std::size_t Length = 0;
  while (Length < N && Text[Length] != '\0') ++Length;
  return std::string(Text.data(), Length);
}

// Copies as much of Value as fits and fills the rest with NUL.
template <std::size_t N>
void SetFixedText(TFixedText<N>& Text, const std::string& Value) {
  Text.fill('\0');
  Value.copy(Text.data(), N);
}

struct TOutputOptions {
  std::string FileName;
  std::string FileFormat;
  int32_t PacketSize = -1;
  int32_t MuxRate = -1;
  float MuxDelay = -1.0f;        // seconds
  float MuxPreloadTime = -1.0f;  // seconds
  std::string AudioCodec;
  bool DisableAudio = false;
  int32_t AudioVolume = -1;  // 256 leaves the volume unchanged
  int32_t AudioChannels = -1;
  int32_t AudioSampleRate = -1;  // Hz
  int32_t AudioBitrate = -1;     // bits per second
  int32_t AudioBitrateTolerance = -1;
  std::string AudioLanguageCode;
  int32_t AudioSync = 0;
  std::string AudioTag;
  std::string VideoCodec;
  bool DisableVideo = false;
  std::string FrameRate;
  std::string FrameSize;         // "320x240" or a size abbreviation
  std::string FrameAspectRatio;  // "4:3" or a decimal ratio
  int32_t CropTop = -1;
  int32_t CropBottom = -1;
  int32_t CropLeft = -1;
  int32_t CropRight = -1;
  int32_t PaddingTop = -1;
  int32_t PaddingBottom = -1;
  int32_t PaddingLeft = -1;
  int32_t PaddingRight = -1;
  int32_t PaddingColor = 0;  // red in the low byte, then green, then blue; 0 is black
  int32_t GOPSize = -1;
  int32_t VideoBitrate = -1;  // bits per second
  int32_t VideoMaxRate = -1;
  int32_t VideoMinRate = -1;
  int32_t VideoBitrateTolerance = -1;
  int32_t VideoBufferSize = -1;
  int32_t VideoSync = -1;  // -1 = automatic
  std::string VideoTag;
  bool DisableSubtitle = false;
  std::string SubtitleLanguageCode;
  bool CopyTimestamps = false;
  int32_t RecordDuration = -1;  // milliseconds
  double Timestamp = -1.0;      // days since 1899-12-30, local time; 0 = now; < 0 = none
  int32_t MetaYear = -1;
  int32_t MetaTrack = -1;
  TFixedText<512> MetaTitle{};
  TFixedText<512> MetaAuthor{};
  TFixedText<512> MetaCopyright{};
  TFixedText<512> MetaComment{};
  TFixedText<512> MetaAlbum{};
  TFixedText<32> MetaGenre{};
  int32_t TargetType = 0;          // 0 none, 1 "vcd", 2 "svcd", 3 "dvd"
  int32_t TargetNorm = 0;          // 0 "auto", 1 "pal", 2 "ntsc"
  int32_t TargetFallbackNorm = 1;  // 1 "pal", anything else "ntsc"
  bool UseCustomHook = false;
  bool UseBeforeHook = false;
  std::string HookRangesText;  // "start-end" milliseconds, comma separated
  std::string ExtOptions;      // extra options, one "name=value" a line

  bool operator==(const TOutputOptions&) const = default;
};

// Reset a record to its defaults (the clients reuse one record per task).
void InitInputOptions(TInputOptions& Options);
void InitOutputOptions(TOutputOptions& Options);
