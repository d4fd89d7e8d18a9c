#include "Encoder.h"

#include "AmrNbEncoder.h"

namespace {

class TLibraryEncoder final : public TEncoder {
 public:
  explicit TLibraryEncoder(const AVCodec* Codec) : FCodec(Codec) {}

  int Open(AVCodecContext* Context, AVDictionary** Options) override {
    FContext = Context;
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
