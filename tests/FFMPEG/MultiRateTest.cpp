/*
 * Checks how one encoding is chosen among the alternative encodings of a RealMedia stream, using
 * container contexts built by hand. Streams whose ids share the low 16 bits are encodings of one
 * stream number. The best video has the largest picture, then the highest bit rate. The best sound
 * has the most channels, then the highest sample rate, and the first stream wins among equals.
 * BestEncoding gives -1 when a kind has no alternatives. IsLesserEncoding and TakenEncodingText
 * must agree with that choice for each stream.
 */
#include "MultiRate.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "CodecHolders.h"

namespace {

struct TStreamShape {
  AVMediaType Type;
  // For example, 1 + Second is the second encoding of stream number 1.
  int Id;  // the reader's: the stream number, and the encoding's place above its low 16 bits
  int Width, Height;
  int64_t BitRate;
  int Channels, SampleRate;
};

// A container context as the reader Format would leave it with Streams.
TFormatContextPtr MakeFile(const char* Format, const std::vector<TStreamShape>& Streams) {
  // iformat is set because the choice applies only to RealMedia, as the avi case shows.
  TFormatContextPtr File(avformat_alloc_context());
  File->iformat = av_find_input_format(Format);
  for (const TStreamShape& Shape : Streams) {
    AVStream* Stream = avformat_new_stream(File.get(), nullptr);
    Stream->id = Shape.Id;
    AVCodecParameters* Codec = Stream->codecpar;
    Codec->codec_type = Shape.Type;
    Codec->width = Shape.Width;
    Codec->height = Shape.Height;
    Codec->bit_rate = Shape.BitRate;
    Codec->sample_rate = Shape.SampleRate;
    av_channel_layout_default(&Codec->ch_layout, Shape.Channels);
  }
  return File;
}

constexpr AVMediaType V = AVMEDIA_TYPE_VIDEO, A = AVMEDIA_TYPE_AUDIO;
// 1 << 16 = 65536 and 2 << 16 = 131072 put the second and third encodings above the stream number.
constexpr int Second = 1 << 16, Third = 2 << 16;

TEST(MultiRateChoice, TakesTheBestEncodingOfEachKindAndLeavesOrdinaryFilesAlone) {
  struct TCase {
    std::string Name;
    const char* Format;
    std::vector<TStreamShape> Streams;
    int BestVideo, BestAudio;
  };
  // In "largest picture", 320x240 = 76800 pixels beats 176x144 = 25344 despite a ninth of the bit
  // rate, so the choice is index 1.
  const TCase Cases[] = {
      {"ordinary file", "rm", {{V, 0, 320, 240, 300000, 0, 0}, {A, 1, 0, 0, 0, 2, 44100}}, -1, -1},
      {"two ordinary video streams", "rm", {{V, 0, 160, 120, 0, 0, 0}, {V, 1, 320, 240, 0, 0, 0}}, -1, -1},
      {"largest picture, wherever it is",
       "rm",
       {{V, 0, 176, 144, 900000, 0, 0}, {V, Second, 320, 240, 100000, 0, 0}, {V, Third, 160, 120, 0, 0, 0}},
       1,
       -1},
      {"same picture: highest bit rate",
       "rm",
       {{V, 0, 320, 240, 100000, 0, 0}, {V, Second, 320, 240, 100000, 0, 0}, {V, Third, 320, 240, 200000, 0, 0}},
       2,
       -1},
      {"equals: the first", "rm", {{V, 3, 320, 240, 0, 0, 0}, {V, 3 + Second, 320, 240, 0, 0, 0}}, 0, -1},
      {"sound: most channels, then highest rate",
       "rm",
       {{V, 0, 320, 240, 0, 0, 0},
        {A, 1, 0, 0, 0, 1, 48000},
        {A, 1 + Second, 0, 0, 0, 2, 44100},
        {A, 1 + Third, 0, 0, 0, 2, 32000}},
       -1,
       2},
      // A repeated id gets no packets from the reader: it is no encoding of its own.
      {"repeated stream number", "rm", {{V, 0, 160, 120, 0, 0, 0}, {V, 0, 320, 240, 0, 0, 0}}, -1, -1},
      // Other readers give every stream the id 0; only RealMedia numbers encodings this way.
      {"another container", "avi", {{V, 0, 160, 120, 0, 0, 0}, {V, Second, 320, 240, 0, 0, 0}}, -1, -1},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const TFormatContextPtr File = MakeFile(Case.Format, Case.Streams);
    EXPECT_EQ(BestEncoding(File.get(), V), Case.BestVideo);
    EXPECT_EQ(BestEncoding(File.get(), A), Case.BestAudio);
    // A stream is lesser only when a best exists for its kind and it is not that best. Only the
    // chosen stream gets a non-empty TakenEncodingText.
    for (int I = 0; I < static_cast<int>(Case.Streams.size()); ++I) {
      const int Best = Case.Streams[I].Type == V ? Case.BestVideo : Case.BestAudio;
      EXPECT_EQ(IsLesserEncoding(File.get(), I), Best >= 0 && Best != I) << "stream " << I;
      EXPECT_EQ(TakenEncodingText(File.get(), 0, I).empty(), Best != I) << "stream " << I;
    }
  }
}

}  // namespace
