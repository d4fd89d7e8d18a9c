#pragma once
// AMR-NB speech encoder on opencore-amrnb, for the 3GP and 3G2 phone formats: 8 kHz mono, 16-bit
// samples, frames of 160 samples, each coded as one packet in the storage format of .amr files and
// 3GP ('samr') tracks: a header byte naming the mode, then the speech bits.

#include "Encoder.h"

class TAmrNbEncoder final : public TEncoder {
 public:
  static constexpr int SampleRate = 8000;
  static constexpr int FrameSamples = 160;

  ~TAmrNbEncoder() override;

  int Open(AVCodecContext* Context, AVDictionary** Options) override;
  int SendFrame(const AVFrame* Frame) override;
  int ReceivePacket(AVPacket* Packet) override;
  // Fixed frames of 160 samples; a shorter last frame is padded with silence.
  int Capabilities() const override { return AV_CODEC_CAP_SMALL_LAST_FRAME; }
  const AVSampleFormat* SampleFormats() const override;

  // The coding mode (0 = 4.75 kbit/s .. 7 = 12.2 kbit/s) nearest to BitRate, and its bit rate.
  static int ModeForBitRate(int64_t BitRate);
  static int BitRateOfMode(int Mode);

 private:
  void* FState = nullptr;
  int FMode = 0;
  bool FHavePacket = false;  // one frame in gives one packet out
  bool FDraining = false;
  uint8_t FPacketData[32];
  int FPacketSize = 0;
  int64_t FPacketPts = AV_NOPTS_VALUE;
  int FPacketDuration = 0;
};
