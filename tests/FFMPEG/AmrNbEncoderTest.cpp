/*
 * Tests the project's AMR-NB encoder: the mode it picks for each bit rate, a tone encoded in three
 * modes and decoded back by FFmpeg, and its refusal of sample rates and channel counts AMR-NB
 * cannot carry. It also tests the factory that returns this encoder or a library one. Encode feeds
 * 160-sample frames through the send and receive pair, then flushes with a null frame. DecodeS16
 * reads the written file back with FFmpeg's own decoder.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <vector>

#include "AmrNbEncoder.h"
#include "TestSupport.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

namespace {

// avcodec_free_context takes the pointer's address, so the deleter frees through its own copy of
// the pointer.
struct TContextDeleter {
  void operator()(AVCodecContext* Context) const { avcodec_free_context(&Context); }
};
using TContextPtr = std::unique_ptr<AVCodecContext, TContextDeleter>;

TContextPtr SpeechContext(int SampleRate, int Channels, int64_t BitRate) {
  // No codec is attached; the fields set below describe what the encoder's Open must accept or
  // refuse.
  TContextPtr Context(avcodec_alloc_context3(nullptr));
  Context->codec_type = AVMEDIA_TYPE_AUDIO;
  Context->codec_id = AV_CODEC_ID_AMR_NB;
  Context->sample_rate = SampleRate;
  av_channel_layout_default(&Context->ch_layout, Channels);
  Context->sample_fmt = AV_SAMPLE_FMT_S16;
  Context->bit_rate = BitRate;
  return Context;
}

// Encodes Samples (8 kHz mono) and returns the packets.
std::vector<std::string> Encode(TEncoder& Encoder, const std::vector<int16_t>& Samples) {
  std::vector<std::string> Packets;
  AVFrame* Frame = av_frame_alloc();
  AVPacket* Packet = av_packet_alloc();
  auto Collect = [&] {
    while (Encoder.ReceivePacket(Packet) == 0) {
      Packets.emplace_back(reinterpret_cast<const char*>(Packet->data), static_cast<std::size_t>(Packet->size));
      av_packet_unref(Packet);
    }
  };
  for (std::size_t Offset = 0; Offset < Samples.size(); Offset += TAmrNbEncoder::FrameSamples) {
    Frame->format = AV_SAMPLE_FMT_S16;
    // The last frame may be short: 8050 samples give 50 full frames and one of 50 samples.
    Frame->nb_samples = static_cast<int>(std::min<std::size_t>(TAmrNbEncoder::FrameSamples, Samples.size() - Offset));
    av_channel_layout_default(&Frame->ch_layout, 1);
    Frame->pts = static_cast<int64_t>(Offset);
    EXPECT_EQ(av_frame_get_buffer(Frame, 0), 0);
    // Copies two bytes per sample, since the audio is 16-bit mono.
    std::memcpy(Frame->data[0], Samples.data() + Offset, static_cast<std::size_t>(Frame->nb_samples) * 2);
    EXPECT_EQ(Encoder.SendFrame(Frame), 0);
    av_frame_unref(Frame);
    Collect();
  }
  // The null frame flushes the encoder; once it is drained, ReceivePacket must report end of
  // stream.
  EXPECT_EQ(Encoder.SendFrame(nullptr), 0);
  Collect();
  EXPECT_EQ(Encoder.ReceivePacket(Packet), AVERROR_EOF);
  av_packet_free(&Packet);
  av_frame_free(&Frame);
  return Packets;
}

// Decodes a file's first audio stream with FFmpeg into 16-bit samples.
std::vector<int16_t> DecodeS16(const std::string& Path) {
  std::vector<int16_t> Samples;
  AVFormatContext* Format = nullptr;
  if (avformat_open_input(&Format, Path.c_str(), nullptr, nullptr) < 0) return Samples;
  avformat_find_stream_info(Format, nullptr);
  // Only stream 0 is used, which is the single stream of the files written here.
  const AVCodec* Codec = avcodec_find_decoder(Format->streams[0]->codecpar->codec_id);
  AVCodecContext* Context = avcodec_alloc_context3(Codec);
  avcodec_parameters_to_context(Context, Format->streams[0]->codecpar);
  avcodec_open2(Context, Codec, nullptr);
  AVPacket* Packet = av_packet_alloc();
  AVFrame* Frame = av_frame_alloc();
  auto Drain = [&] {
    while (avcodec_receive_frame(Context, Frame) == 0) {
      const float* Data = reinterpret_cast<const float*>(Frame->data[0]);  // the AMR decoder gives floats
      // Scales the decoder's float samples, which lie between -1 and 1, back to the 16-bit range.
      for (int I = 0; I < Frame->nb_samples; ++I) Samples.push_back(static_cast<int16_t>(Data[I] * 32767));
      av_frame_unref(Frame);
    }
  };
  while (av_read_frame(Format, Packet) == 0) {
    EXPECT_EQ(avcodec_send_packet(Context, Packet), 0);
    av_packet_unref(Packet);
    Drain();
  }
  // The null packet flushes the decoder so that its last frames are drained.
  avcodec_send_packet(Context, nullptr);
  Drain();
  av_frame_free(&Frame);
  av_packet_free(&Packet);
  avcodec_free_context(&Context);
  avformat_close_input(&Format);
  return Samples;
}

TEST(AmrNbEncoder, BitRateChoosesTheNearestMode) {
  const struct {
    int64_t BitRate;
    int Mode;
  } Cases[] = {{4750, 0},  {0, 0},     {5150, 1},  {5900, 2}, {6700, 3}, {7400, 4}, {7950, 5},
               {10200, 6}, {12200, 7}, {12000, 7}, {9000, 5}, {9500, 6}, {64000, 7}};
  // A rate between two modes goes to the nearer one. 9000 is 1050 from 7950 and 1200 from 10200,
  // so it gives mode 5, while 9500 gives mode 6. Zero gives the lowest mode, and any rate above
  // 12200 gives the highest.
  for (const auto& Case : Cases) EXPECT_EQ(TAmrNbEncoder::ModeForBitRate(Case.BitRate), Case.Mode) << Case.BitRate;
}

TEST(AmrNbEncoder, EncodesToneThatFFmpegDecodesBack) {
  TTempDir Dir;
  std::vector<int16_t> Tone(8000 + 50);  // one second and a short last frame
  for (std::size_t I = 0; I < Tone.size(); ++I)
    Tone[I] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440 * static_cast<double>(I) / 8000));

  const struct {
    int64_t BitRate;
    std::size_t PacketSize;
  } Modes[] = {{4750, 13}, {7950, 21}, {12200, 32}};
  for (const auto& Mode : Modes) {
    TAmrNbEncoder Encoder;
    TContextPtr Context = SpeechContext(8000, 1, Mode.BitRate);
    ASSERT_EQ(Encoder.Open(Context.get(), nullptr), 0);
    EXPECT_EQ(Context->frame_size, 160);
    const std::vector<std::string> Packets = Encode(Encoder, Tone);
    // The 51 packets are 50 full frames plus the short last one, which is padded to a whole frame.
    ASSERT_EQ(Packets.size(), 51u);
    // Each mode writes a fixed packet size that includes one header byte, for example 12 + 1 for
    // 4750.
    for (const std::string& Packet : Packets) EXPECT_EQ(Packet.size(), Mode.PacketSize);

    const std::string Path = Dir.File("tone-" + std::to_string(Mode.BitRate) + ".amr");
    std::ofstream File(Path, std::ios::binary);
    // The AMR file magic line, so FFmpeg can read the raw packets that follow.
    File << "#!AMR\n";
    for (const std::string& Packet : Packets) File << Packet;
    File.close();

    const std::vector<int16_t> Decoded = DecodeS16(Path);
    ASSERT_EQ(Decoded.size(), 51u * 160) << Mode.BitRate;
    // The codec delays and reshapes the tone but keeps its pitch: count zero crossings in the
    // middle second-half (about 880 a second for 440 Hz).
    int Crossings = 0;
    // Samples 4001 to 7999 span about half a second at 8 kHz, so a 440 Hz tone crosses zero about
    // 880 × 0.5 = 440 times.
    for (std::size_t I = 4001; I < 8000; ++I) Crossings += (Decoded[I - 1] < 0) != (Decoded[I] < 0);
    EXPECT_NEAR(Crossings, 440, 25) << Mode.BitRate;
  }
}

TEST(AmrNbEncoder, RefusesWhatAmrCannotCarry) {
  // Open must refuse 44.1 kHz, 16 kHz and stereo alike.
  const struct { int SampleRate, Channels; } Cases[] = {{44100, 1}, {16000, 1}, {8000, 2}};
  for (const auto& Case : Cases) {
    TAmrNbEncoder Encoder;
    TContextPtr Context = SpeechContext(Case.SampleRate, Case.Channels, 12200);
    EXPECT_LT(Encoder.Open(Context.get(), nullptr), 0) << Case.SampleRate << " " << Case.Channels;
  }
  TAmrNbEncoder Unopened;
  // Sending to an encoder that was never opened fails rather than flushing.
  EXPECT_LT(Unopened.SendFrame(nullptr), 0);
}

TEST(Encoder, CreatesTheProjectsOwnOrTheLibrarysEncoder) {
  // CreateEncoder returns the project's class for AMR-NB and a different encoder for a codec
  // FFmpeg can write.
  EXPECT_NE(dynamic_cast<TAmrNbEncoder*>(CreateEncoder(AV_CODEC_ID_AMR_NB).get()), nullptr);
  auto Mp2 = CreateEncoder(AV_CODEC_ID_MP2);
  ASSERT_NE(Mp2, nullptr);
  EXPECT_EQ(dynamic_cast<TAmrNbEncoder*>(Mp2.get()), nullptr);
  EXPECT_EQ(CreateEncoder(AV_CODEC_ID_COOK), nullptr);  // FFmpeg decodes cook but cannot write it
}

}  // namespace
