#include "Encoder.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "AmrNbEncoder.h"
#include "VideoLevels.h"

extern "C" {
#include <libavutil/opt.h>
}

namespace {

// The text of option Name on Object, or "" when it has none.
std::string OptionText(void* Object, const char* Name) {
  uint8_t* Value = nullptr;
  if (av_opt_get(Object, Name, 0, &Value) < 0 || !Value) return {};
  std::string Text(reinterpret_cast<char*>(Value));
  av_free(Value);
  return Text;
}

}  // namespace

// Encoder contexts are made before the encoder is known, with the library's generic defaults. Some
// encoders bring defaults of their own (libx264 leaves qmin, qmax, the GOP and the bit rate to its
// presets; ac3 picks its bit rate from the channels) and refuse to open with the generic ones, so
// every option nobody set that still holds its generic default takes the encoder's, as a context
// made for that encoder would have. A value somebody set stays, even when it equals the generic
// default (128000 is a common audio bitrate). Only options of the encoder's media type are looked
// at: a context made for one type leaves the others' options unset, which is no default to copy.
// The thread count stays as the engine set it.
void ApplyEncoderDefaults(AVCodecContext* Context, const AVCodec* Codec, const std::vector<std::string>& SetOptions) {
  const int TypeFlag = Codec->type == AVMEDIA_TYPE_VIDEO      ? AV_OPT_FLAG_VIDEO_PARAM
                       : Codec->type == AVMEDIA_TYPE_AUDIO    ? AV_OPT_FLAG_AUDIO_PARAM
                       : Codec->type == AVMEDIA_TYPE_SUBTITLE ? AV_OPT_FLAG_SUBTITLE_PARAM
                                                              : 0;
  AVCodecContext* Generic = avcodec_alloc_context3(nullptr);
  AVCodecContext* Specific = avcodec_alloc_context3(Codec);
  if (Generic && Specific) {
    // Set options are compared by the field they write: "ab" and "b" are the same bit rate.
    std::vector<int> SetOffsets;
    for (const std::string& Name : SetOptions)
      if (const AVOption* Option = av_opt_find(Generic, Name.c_str(), nullptr, 0, 0))
        SetOffsets.push_back(Option->offset);
    const AVOption* Option = nullptr;
    while ((Option = av_opt_next(Generic, Option))) {
      if (Option->type == AV_OPT_TYPE_CONST || Option->offset <= 0 || !(Option->flags & AV_OPT_FLAG_ENCODING_PARAM) ||
          !(Option->flags & TypeFlag) || (Option->flags & AV_OPT_FLAG_DEPRECATED) ||
          std::strcmp(Option->name, "threads") == 0 || std::strcmp(Option->name, "thread_type") == 0)
        continue;
      if (std::find(SetOffsets.begin(), SetOffsets.end(), Option->offset) != SetOffsets.end()) continue;
      if (Option->type == AV_OPT_TYPE_FLAGS) {
        // Flag words are taken bit by bit: the engine sets some bits of its own (a global header for
        // MP4 and Matroska), and the encoder's other bits (libx264's and SVT-AV1's closed GOP) still
        // apply where the word holds the generic value.
        int64_t Default = 0, Own = 0, Current = 0;
        av_opt_get_int(Generic, Option->name, 0, &Default);
        av_opt_get_int(Specific, Option->name, 0, &Own);
        av_opt_get_int(Context, Option->name, 0, &Current);
        const int64_t Untouched = ~(Current ^ Default), EncoderBits = Own ^ Default;
        const int64_t Taken = EncoderBits & Untouched;
        if (Taken != 0) av_opt_set_int(Context, Option->name, (Current & ~Taken) | (Own & Taken), 0);
        continue;
      }
      const std::string Default = OptionText(Generic, Option->name);
      const std::string Own = OptionText(Specific, Option->name);
      if (Own != Default && OptionText(Context, Option->name) == Default)
        av_opt_set(Context, Option->name, Own.c_str(), 0);
    }
  }
  avcodec_free_context(&Specific);
  avcodec_free_context(&Generic);
}

void AddEncoderThreading(const AVCodec* Codec, AVDictionary** Options, unsigned Cores) {
  if (!Codec || std::strcmp(Codec->name, "libx265") != 0) return;
  // x265 gives a machine of fewer than four cores one frame at a time and shares it out by rows
  // (wavefront); a standard-definition picture has few rows, and two cores then stand idle a fifth
  // of the time. Three frames at once keep them busy: on two cores 640x480 converts about 17 % faster
  // and comes out 0.05 % larger. A frame-threads the user gives wins.
  if (Cores < 2 || Cores >= 4) return;
  const AVDictionaryEntry* Given = av_dict_get(*Options, "x265-params", nullptr, 0);
  std::string Params = Given ? Given->value : "";
  // Read as the encoder reads them: key=value pairs separated by colons.
  AVDictionary* Parsed = nullptr;
  av_dict_parse_string(&Parsed, Params.c_str(), "=", ":", 0);
  const bool Named = av_dict_get(Parsed, "frame-threads", nullptr, 0) != nullptr;
  av_dict_free(&Parsed);
  if (Named) return;
  Params += (Params.empty() ? "" : ":") + std::string("frame-threads=3");
  av_dict_set(Options, "x265-params", Params.c_str(), 0);
}

namespace {

class TLibraryEncoder final : public TEncoder {
 public:
  TLibraryEncoder(const AVCodec* Codec, std::vector<std::string> SetOptions)
      : FCodec(Codec), FSetOptions(std::move(SetOptions)) {}

  int Open(AVCodecContext* Context, AVDictionary** Options) override {
    FContext = Context;
    ApplyEncoderDefaults(Context, FCodec, FSetOptions);
    return avcodec_open2(Context, FCodec, Options);
  }
  int SendFrame(const AVFrame* Frame) override { return avcodec_send_frame(FContext, Frame); }
  int ReceivePacket(AVPacket* Packet) override { return avcodec_receive_packet(FContext, Packet); }
  int Capabilities() const override { return FCodec->capabilities; }
  const AVSampleFormat* SampleFormats() const override { return FCodec->sample_fmts; }

 private:
  const AVCodec* FCodec;
  std::vector<std::string> FSetOptions;
  AVCodecContext* FContext = nullptr;
};

class TProfileAndLevelWriter final : public TEncoder {
 public:
  TProfileAndLevelWriter(std::unique_ptr<TEncoder> Encoder, uint8_t ProfileAndLevel)
      : FEncoder(std::move(Encoder)), FProfileAndLevel(ProfileAndLevel) {}

  int Open(AVCodecContext* Context, AVDictionary** Options) override {
    const int Opened = FEncoder->Open(Context, Options);
    if (Opened >= 0) RewriteMpeg4ProfileAndLevel(Context->extradata, Context->extradata_size, FProfileAndLevel);
    return Opened;
  }
  int SendFrame(const AVFrame* Frame) override { return FEncoder->SendFrame(Frame); }
  int ReceivePacket(AVPacket* Packet) override {
    const int Received = FEncoder->ReceivePacket(Packet);
    if (Received < 0 || Packet->size < 5 || Packet->data[0] != 0 || Packet->data[1] != 0 || Packet->data[2] != 1 ||
        Packet->data[3] != 0xB0)
      return Received;
    if (av_packet_make_writable(Packet) < 0) return AVERROR(ENOMEM);
    RewriteMpeg4ProfileAndLevel(Packet->data, Packet->size, FProfileAndLevel);
    return Received;
  }
  int Capabilities() const override { return FEncoder->Capabilities(); }
  const AVSampleFormat* SampleFormats() const override { return FEncoder->SampleFormats(); }

 private:
  std::unique_ptr<TEncoder> FEncoder;
  uint8_t FProfileAndLevel;
};

}  // namespace

std::unique_ptr<TEncoder> WithMpeg4ProfileAndLevel(std::unique_ptr<TEncoder> Encoder, uint8_t ProfileAndLevel) {
  if (!Encoder) return nullptr;
  return std::make_unique<TProfileAndLevelWriter>(std::move(Encoder), ProfileAndLevel);
}

std::unique_ptr<TEncoder> CreateLibraryEncoder(const AVCodec* Codec, const std::vector<std::string>& SetOptions) {
  if (!Codec || !av_codec_is_encoder(Codec)) return nullptr;
  return std::make_unique<TLibraryEncoder>(Codec, SetOptions);
}

std::unique_ptr<TEncoder> CreateEncoder(AVCodecID Id, const std::vector<std::string>& SetOptions) {
  if (Id == AV_CODEC_ID_AMR_NB) return std::make_unique<TAmrNbEncoder>();
  return CreateLibraryEncoder(avcodec_find_encoder(Id), SetOptions);
}
