#include "EncoderNames.h"

namespace {

struct TEncoderAlias {
  const char* Asked;
  const char* Used;
};

// "libfaac" is gone; FFmpeg's native AAC encoder replaces it. The native "vorbis" encoder is
// experimental and stereo-only, so the name means libvorbis.
const TEncoderAlias EncoderAliases[] = {
    {"libfaac", "aac"},
    {"vorbis", "libvorbis"},
};

// Served by the project's own encoder on opencore-amrnb, not by FFmpeg.
const char* const ProjectAmrEncoderName = "libamr_nb";

}  // namespace

bool FindNamedEncoder(const std::string& Name, TNamedEncoder& Found) {
  Found = TNamedEncoder();
  if (Name == ProjectAmrEncoderName) {
    Found.Id = AV_CODEC_ID_AMR_NB;
    Found.Type = AVMEDIA_TYPE_AUDIO;
    return true;
  }
  const char* Used = Name.c_str();
  for (const TEncoderAlias& Alias : EncoderAliases)
    if (Name == Alias.Asked) Used = Alias.Used;
  const AVCodec* Codec = avcodec_find_encoder_by_name(Used);
  if (!Codec) return false;
  Found.Id = Codec->id;
  Found.Type = Codec->type;
  Found.Codec = Codec;
  return true;
}
