#pragma once
// The encoders the transcode loop drives. Most are FFmpeg's own; a few formats the catalogue asks
// for have no encoder in the installed FFmpeg (AMR-NB for phones), so the project brings its own
// behind the same interface, and the loop never knows which kind it has.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

class TEncoder {
 public:
  virtual ~TEncoder() = default;

  // Opens the encoder on the parameters of Context (size, rates, formats, bit rate, flags). Context
  // stays owned by the caller, and the encoder fills in what it decides (frame_size, extradata).
  // Returns 0 or FFmpeg's negative error code.
  virtual int Open(AVCodecContext* Context, AVDictionary** Options) = 0;
  // The avcodec_send_frame / avcodec_receive_packet contract: a null frame starts draining;
  // ReceivePacket gives AVERROR(EAGAIN) when it needs more input and AVERROR_EOF once drained.
  virtual int SendFrame(const AVFrame* Frame) = 0;
  virtual int ReceivePacket(AVPacket* Packet) = 0;

  // What the loop needs to know to feed it: AV_CODEC_CAP_* bits, and the sample formats it takes
  // (terminated by AV_SAMPLE_FMT_NONE; null when not an audio encoder or any format will do).
  virtual int Capabilities() const = 0;
  virtual const AVSampleFormat* SampleFormats() const = 0;
};

// Gives every option of Context that nobody set (SetOptions names those somebody did) and that still
// holds the library's generic default the default of Codec, as a context made for that encoder would
// have: what opening a library encoder does first. Flag words are taken bit by bit. Doing it twice
// changes nothing more.
void ApplyEncoderDefaults(AVCodecContext* Context, const AVCodec* Codec, const std::vector<std::string>& SetOptions);

// Adds to an encoder's own Options the threading that suits a machine of Cores cores better than
// the encoder's own choice (x265 on two or three cores); a setting the options already hold wins.
void AddEncoderThreading(const AVCodec* Codec, AVDictionary** Options, unsigned Cores);

// Encoder with its MPEG-4 Visual headers rewritten to say ProfileAndLevel (VideoLevels.h): the
// header of its extradata once it is open, and the one its packets begin with (key frames without
// global headers). For an encoder that chooses its own and takes none from its context (libxvid).
std::unique_ptr<TEncoder> WithMpeg4ProfileAndLevel(std::unique_ptr<TEncoder> Encoder, uint8_t ProfileAndLevel);

// The encoder for Id: the project's own where it has one, else FFmpeg's default encoder for Id.
// Null when there is none. SetOptions names the context's options that somebody set: they keep
// their values when the encoder brings defaults of its own.
std::unique_ptr<TEncoder> CreateEncoder(AVCodecID Id, const std::vector<std::string>& SetOptions = {});
// FFmpeg's encoder Codec behind the interface.
std::unique_ptr<TEncoder> CreateLibraryEncoder(const AVCodec* Codec, const std::vector<std::string>& SetOptions = {});
