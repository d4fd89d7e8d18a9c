#pragma once
// Encoders by the names the output profiles use. A few of those names are not FFmpeg 5.1's: one table
// maps them, and every lookup of an encoder by name goes through it.

#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
}

struct TNamedEncoder {
  AVCodecID Id = AV_CODEC_ID_NONE;
  AVMediaType Type = AVMEDIA_TYPE_UNKNOWN;
  const AVCodec* Codec = nullptr;  // null for the project's own AMR-NB encoder
};

// The encoder for Name; false when there is none.
bool FindNamedEncoder(const std::string& Name, TNamedEncoder& Found);
