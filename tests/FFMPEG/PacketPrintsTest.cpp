// Prints of packets in the form muxers do not change: the same H.264 units with start codes (as the
// encoder gives them) and with lengths (as MP4 and Matroska store them) print the same, and so do a
// setup in start-code form and as a configuration record; one changed byte prints otherwise.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "PacketPrints.h"

namespace {

using TBytes = std::vector<uint8_t>;

const TBytes Sps = {0x67, 0x64, 0x00, 0x1e, 0xac, 0xd9, 0x40};
const TBytes Pps = {0x68, 0xeb, 0xe3, 0xcb};
const TBytes Sei = {0x06, 0x05, 0x02, 0xaa, 0x80};
const TBytes Slice = {0x65, 0x88, 0x84, 0x00, 0x21, 0xff};
// A unit of 256 to 511 bytes: its length, 00 00 01 xx, begins as a start code does.
const TBytes LongSlice = [] {
  TBytes Unit(300, 0x5a);
  Unit[0] = 0x41;
  return Unit;
}();

TBytes Joined(std::initializer_list<TBytes> Parts) {
  TBytes All;
  for (const TBytes& Part : Parts) All.insert(All.end(), Part.begin(), Part.end());
  return All;
}
TBytes Length4(const TBytes& Unit) {
  return Joined({{0, 0, static_cast<uint8_t>(Unit.size() >> 8), static_cast<uint8_t>(Unit.size())}, Unit});
}
const TBytes Code4 = {0, 0, 0, 1};
const TBytes Code3 = {0, 0, 1};

// The print of one stream of Codec with Setup, after Packets.
TStreamPrint Print(AVCodecID Codec, AVMediaType Type, TBytes Setup, const std::vector<TBytes>& Packets) {
  AVCodecParameters Stream{};
  Stream.codec_type = Type;
  Stream.codec_id = Codec;
  Stream.extradata = Setup.empty() ? nullptr : Setup.data();
  Stream.extradata_size = static_cast<int>(Setup.size());
  TStreamPrinter Printer(Stream);
  for (const TBytes& Packet : Packets) Printer.Add(Packet.data(), static_cast<int>(Packet.size()));
  return Printer.Finish();
}

TEST(PacketPrints, StartCodesAndLengthsPrintTheSameUnits) {
  // The setup as libx264 gives it (the SEI is not kept by a configuration record) and as avcC.
  const TBytes AnnexBSetup = Joined({Code4, Sps, Code4, Pps, Code3, Sei});
  const TBytes Record = Joined({{1, 0x64, 0x00, 0x1e, 0xff, 0xe1, 0, static_cast<uint8_t>(Sps.size())},
                                Sps,
                                {1, 0, static_cast<uint8_t>(Pps.size())},
                                Pps});
  const TStreamPrint Written =
      Print(AV_CODEC_ID_H264, AVMEDIA_TYPE_VIDEO, AnnexBSetup,
            {Joined({Code4, Sei, Code3, Slice}), Joined({Code4, Slice, {0, 0}}), Joined({Code4, LongSlice})});
  const TStreamPrint Stored = Print(AV_CODEC_ID_H264, AVMEDIA_TYPE_VIDEO, Record,
                                    {Joined({Length4(Sei), Length4(Slice)}), Length4(Slice), Length4(LongSlice)});
  EXPECT_EQ(Written.Packets, 3);
  EXPECT_TRUE(Written == Stored);

  struct TCase {
    const char* What;
    TBytes Setup;
    std::vector<TBytes> Packets;
  };
  TBytes ChangedSlice = Slice;
  ChangedSlice[3] ^= 0x10;
  TBytes ChangedSps = Sps;
  ChangedSps[2] ^= 1;
  const TCase Differs[] = {
      {"a byte of a picture",
       Record,
       {Joined({Length4(Sei), Length4(Slice)}), Length4(ChangedSlice), Length4(LongSlice)}},
      {"a byte of the setup",
       Joined({{1, 0x64, 0x00, 0x1e, 0xff, 0xe1, 0, static_cast<uint8_t>(ChangedSps.size())},
               ChangedSps,
               {1, 0, static_cast<uint8_t>(Pps.size())},
               Pps}),
       {Joined({Length4(Sei), Length4(Slice)}), Length4(Slice), Length4(LongSlice)}},
      {"a lost packet", Record, {Joined({Length4(Sei), Length4(Slice)}), Length4(Slice)}},
      {"the units in other packets",
       Record,
       {Length4(Sei), Joined({Length4(Slice), Length4(Slice)}), Length4(LongSlice)}},
      {"a length past the packet's end",
       Record,
       {Joined({Length4(Sei), Length4(Slice)}), Length4(Slice), {0, 0, 1, 0x2c, 0x41}}},
  };
  for (const TCase& Case : Differs)
    EXPECT_FALSE(Written == Print(AV_CODEC_ID_H264, AVMEDIA_TYPE_VIDEO, Case.Setup, Case.Packets)) << Case.What;
}

// Sound is one run of bytes: a demuxer that cuts it into other frames changes nothing, a changed
// byte does. Pictures of other codecs keep their packets' bounds.
TEST(PacketPrints, SoundIsItsBytesPicturesTheirPackets) {
  const TBytes A = {1, 2, 3, 4}, B = {5, 6, 7}, AB = Joined({A, B});
  EXPECT_TRUE(Print(AV_CODEC_ID_MP3, AVMEDIA_TYPE_AUDIO, {}, {A, B}) ==
              Print(AV_CODEC_ID_MP3, AVMEDIA_TYPE_AUDIO, {}, {AB}));
  EXPECT_FALSE(Print(AV_CODEC_ID_MP3, AVMEDIA_TYPE_AUDIO, {}, {A, B}) ==
               Print(AV_CODEC_ID_MP3, AVMEDIA_TYPE_AUDIO, {}, {A, {5, 6, 8}}));
  EXPECT_FALSE(Print(AV_CODEC_ID_MPEG4, AVMEDIA_TYPE_VIDEO, {}, {A, B}) ==
               Print(AV_CODEC_ID_MPEG4, AVMEDIA_TYPE_VIDEO, {}, {AB}));
  // A setup counts where a decoder reads it; AVI's for MP3 is read by none.
  EXPECT_FALSE(Print(AV_CODEC_ID_MPEG4, AVMEDIA_TYPE_VIDEO, {9}, {A, B}) ==
               Print(AV_CODEC_ID_MPEG4, AVMEDIA_TYPE_VIDEO, {8}, {A, B}));
  EXPECT_FALSE(Print(AV_CODEC_ID_AAC, AVMEDIA_TYPE_AUDIO, {0x12, 0x10}, {A}) ==
               Print(AV_CODEC_ID_AAC, AVMEDIA_TYPE_AUDIO, {0x12, 0x08}, {A}));
  EXPECT_TRUE(Print(AV_CODEC_ID_MP3, AVMEDIA_TYPE_AUDIO, {1, 0, 2, 0, 0, 0, 0x80, 1, 1, 0, 0x71, 5}, {A}) ==
              Print(AV_CODEC_ID_MP3, AVMEDIA_TYPE_AUDIO, {}, {A}));
}

}  // namespace
