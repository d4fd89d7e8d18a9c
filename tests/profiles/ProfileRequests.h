#pragma once
// What each catalogue row asks the engine for with its filler's default choices, written out by
// hand from the catalogue's description: the expectation for the builders and for real conversions
// by profile, never computed by the code under test.

#include <cstdint>
#include <vector>

#include "TaskOptions.h"

// AudioChannels values of the requests table besides 1 and 2.
constexpr int32_t NotWritten = -1;  // the builder leaves the field at its default
constexpr int32_t Either = -2;      // the row follows the channel list, which its filler leaves alone

struct TRequest {
  int32_t ProfileId;
  const char* VideoCodec;
  int32_t VideoBitrate;
  const char* FrameSize;
  const char* FrameRate;
  const char* AudioCodec;
  int32_t AudioBitrate;
  int32_t AudioSampleRate;
  int32_t AudioChannels;
  bool DisableVideo;
  // What a device row adds for its device (DeviceFormats.h): the container variant and extra options.
  const char* FileFormat = "";
  const char* ExtOptions = "";
  int32_t VideoSync = -1;  // 0: each picture once, at its source's time
};

// One entry per row that has a builder.
extern const std::vector<TRequest> Requests;
// Rows without a builder.
extern const std::vector<int32_t> Placeholders;

// The request of ProfileId, or null when the row has no builder.
const TRequest* FindRequest(int32_t ProfileId);

// The options Request builds, with Channels for AudioChannels.
TOutputOptions Expected(const TRequest& Request, int32_t Channels);
