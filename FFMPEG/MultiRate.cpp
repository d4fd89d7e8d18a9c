#include "MultiRate.h"

#include <algorithm>
#include <cstring>
#include <tuple>
#include <vector>

#include "TextFormat.h"

namespace {

// The reader numbers each encoding's stream with the file's stream number in the low 16 bits and the
// encoding's place among its siblings above them.
int StreamNumber(const AVStream* Stream) { return Stream->id & 0xFFFF; }

bool IsRealMedia(const AVFormatContext* Context) {
  return Context && Context->iformat && std::strcmp(Context->iformat->name, "rm") == 0;
}

// The encodings of Type in Context that share a stream number with another one: the streams that
// are alternatives of each other. A stream whose id repeats an earlier one's gets none of the file's
// packets (the reader gives them to the first), so it is never one of them.
std::vector<int> Encodings(const AVFormatContext* Context, AVMediaType Type) {
  std::vector<int> Found;
  if (!IsRealMedia(Context)) return Found;
  const auto Streams = Context->streams;
  const auto Count = static_cast<int>(Context->nb_streams);
  const auto Counted = [&](int I) {
    if (Streams[I]->codecpar->codec_type != Type) return false;
    for (int J = 0; J < I; ++J)
      if (Streams[J]->id == Streams[I]->id && Streams[J]->codecpar->codec_type == Type) return false;
    return true;
  };
  for (int I = 0; I < Count; ++I) {
    if (!Counted(I)) continue;
    for (int J = 0; J < Count; ++J)
      if (J != I && Counted(J) && StreamNumber(Streams[J]) == StreamNumber(Streams[I])) {
        Found.push_back(I);
        break;
      }
  }
  return Found;
}

// What makes one encoding better than another, most important first.
std::tuple<int64_t, int64_t> Quality(const AVCodecParameters* Codec) {
  if (Codec->codec_type == AVMEDIA_TYPE_VIDEO) return {int64_t{Codec->width} * Codec->height, Codec->bit_rate};
  return {Codec->ch_layout.nb_channels, Codec->sample_rate};
}

}  // namespace

int BestEncoding(const AVFormatContext* Context, AVMediaType Type) {
  if (Type != AVMEDIA_TYPE_VIDEO && Type != AVMEDIA_TYPE_AUDIO) return -1;
  int Best = -1;
  for (const int I : Encodings(Context, Type))
    if (Best < 0 || Quality(Context->streams[I]->codecpar) > Quality(Context->streams[Best]->codecpar)) Best = I;
  return Best;
}

bool IsLesserEncoding(const AVFormatContext* Context, int Index) {
  if (!Context || Index < 0 || Index >= static_cast<int>(Context->nb_streams)) return false;
  const AVMediaType Type = Context->streams[Index]->codecpar->codec_type;
  const std::vector<int> All = Encodings(Context, Type);
  return std::find(All.begin(), All.end(), Index) != All.end() && BestEncoding(Context, Type) != Index;
}

std::string TakenEncodingText(const AVFormatContext* Context, int FileIndex, int Index) {
  if (!Context || Index < 0 || Index >= static_cast<int>(Context->nb_streams)) return {};
  const AVCodecParameters* Codec = Context->streams[Index]->codecpar;
  if (BestEncoding(Context, Codec->codec_type) != Index) return {};
  const auto Count = static_cast<int>(Encodings(Context, Codec->codec_type).size());
  const std::string What = Codec->codec_type == AVMEDIA_TYPE_VIDEO
                               ? FormatText("video: stream #%d.%d, %dx%d, %lld kb/s", FileIndex, Index, Codec->width,
                                            Codec->height, static_cast<long long>(Codec->bit_rate / 1000))
                               : FormatText("audio: stream #%d.%d, %d channels, %d Hz", FileIndex, Index,
                                            Codec->ch_layout.nb_channels, Codec->sample_rate);
  return FormatText("Multi-rate %s taken, the best of %d encodings", What.c_str(), Count);
}
