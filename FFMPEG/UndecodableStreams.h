#pragma once
// Picture and sound streams that this system's codec libraries cannot decode, named the way a user
// knows them ("RealVideo 6 (RV60): this system's codec libraries cannot decode it"), so that a file
// with one is never taken for a file without it.

#include <cstdint>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

struct TUndecodableStream {
  int32_t Index = -1;                       // in its file
  AVMediaType Type = AVMEDIA_TYPE_UNKNOWN;  // picture or sound, as the file says
  std::string Reason;
  // What the file says of a picture stream; 0 and 0/1 where it says nothing.
  int32_t Width = 0, Height = 0;
  AVRational FrameRate{0, 1};
};

// Why a stream of Type with codec Id and codec tag Tag (a FourCC, 0 for none) cannot be converted.
std::string UndecodableCodecText(AVMediaType Type, AVCodecID Id, uint32_t Tag);

// The picture and sound streams of the opened Context that have no decoder here, in stream order.
// A RealMedia picture stream that FFmpeg left as data is one of them, with its size and rate read
// from the header of the file at Address (a local path; other addresses give no size).
std::vector<TUndecodableStream> FindUndecodableStreams(const AVFormatContext* Context, const std::string& Address);

// The reasons of Streams, one after the other, "; " between them.
std::string UndecodableText(const std::vector<TUndecodableStream>& Streams);
