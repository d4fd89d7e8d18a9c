#include "Encoder.h"

#include <cstring>
#include <string>

#include "AmrNbEncoder.h"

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

// Encoder contexts are made before the encoder is known, with the library's generic defaults. Some
// encoders bring defaults of their own (libx264 leaves qmin, qmax, the GOP and the bit rate to its
// presets) and refuse to open with the generic ones, so every option that still holds its generic
// default takes the encoder's, as a context made for that encoder would have. The thread count
// stays as the engine set it.
void ApplyEncoderDefaults(AVCodecContext* Context, const AVCodec* Codec) {
  AVCodecContext* Generic = avcodec_alloc_context3(nullptr);
  AVCodecContext* Specific = avcodec_alloc_context3(Codec);
  if (Generic && Specific) {
    const AVOption* Option = nullptr;
    while ((Option = av_opt_next(Generic, Option))) {
      if (Option->type == AV_OPT_TYPE_CONST || Option->offset <= 0 || std::strcmp(Option->name, "threads") == 0 ||
          std::strcmp(Option->name, "thread_type") == 0)
        continue;
      const std::string Default = OptionText(Generic, Option->name);
      const std::string Own = OptionText(Specific, Option->name);
      if (Own != Default && OptionText(Context, Option->name) == Default)
        av_opt_set(Context, Option->name, Own.c_str(), 0);
    }
  }
  avcodec_free_context(&Specific);
  avcodec_free_context(&Generic);
}

class TLibraryEncoder final : public TEncoder {
 public:
  explicit TLibraryEncoder(const AVCodec* Codec) : FCodec(Codec) {}

  int Open(AVCodecContext* Context, AVDictionary** Options) override {
    FContext = Context;
    ApplyEncoderDefaults(Context, FCodec);
    return avcodec_open2(Context, FCodec, Options);
  }
  int SendFrame(const AVFrame* Frame) override { return avcodec_send_frame(FContext, Frame); }
  int ReceivePacket(AVPacket* Packet) override { return avcodec_receive_packet(FContext, Packet); }
  int Capabilities() const override { return FCodec->capabilities; }
  const AVSampleFormat* SampleFormats() const override { return FCodec->sample_fmts; }

 private:
  const AVCodec* FCodec;
  AVCodecContext* FContext = nullptr;
};

}  // namespace

std::unique_ptr<TEncoder> CreateLibraryEncoder(const AVCodec* Codec) {
  if (!Codec || !av_codec_is_encoder(Codec)) return nullptr;
  return std::make_unique<TLibraryEncoder>(Codec);
}

std::unique_ptr<TEncoder> CreateEncoder(AVCodecID Id) {
  if (Id == AV_CODEC_ID_AMR_NB) return std::make_unique<TAmrNbEncoder>();
  return CreateLibraryEncoder(avcodec_find_encoder(Id));
}
