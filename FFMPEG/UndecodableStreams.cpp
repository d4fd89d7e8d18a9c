/*
 * Finds the picture and sound streams of an opened file that have no decoder here, and words each
 * one for the user. FindUndecodableStreams walks the streams in order and fills one entry per such
 * stream. It takes the size and rate from the codec parameters or, for a RealMedia stream left as
 * data, from the file's own header. UndecodableCodecText names the codec from the RealMedia table,
 * FFmpeg's descriptor or a generic word, and UndecodableText joins the reasons.
 */
#include "UndecodableStreams.h"

#include <cstdio>
#include <cstring>

#include "RealMediaHeader.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace {

struct TKnownCodec {
  char FourCC[5];
  const char* Name;
};

// RealMedia's codecs by the FourCC its files carry; the names its users know them by.
const TKnownCodec RealCodecs[] = {
    {"RV10", "RealVideo 1"},        {"RV13", "RealVideo 1"},     {"RV20", "RealVideo 2"},    {"RVTR", "RealVideo 2"},
    {"RV30", "RealVideo 3"},        {"RV40", "RealVideo 4"},     {"RV60", "RealVideo 6"},    {"cook", "RealAudio Cook"},
    {"atrc", "RealAudio ATRAC3"},   {"sipr", "RealAudio Sipro"}, {"28_8", "RealAudio 28.8"}, {"lpcJ", "RealAudio 14.4"},
    {"ralf", "RealAudio Lossless"}, {"raac", "RealAudio AAC"},   {"racp", "RealAudio AAC+"}, {"dnet", "RealAudio AC-3"},
};

// Reads the tag lowest byte first, the order in which a FourCC is stored. If any of the four bytes
// lies outside printable ASCII, the text is the whole tag in hex instead: ten characters, which
// fit the eleven-byte buffer with its terminator.
std::string FourCCText(uint32_t Tag) {
  char Text[11];
  bool Printable = true;
  for (int I = 0; I < 4; ++I) {
    const unsigned char C = static_cast<unsigned char>(Tag >> (8 * I));
    Printable = Printable && C >= 0x20 && C < 0x7F;
    Text[I] = static_cast<char>(C);
  }
  if (Printable) return std::string(Text, 4);
  std::snprintf(Text, sizeof Text, "0x%08X", Tag);
  return Text;
}

const char* KnownName(const std::string& FourCC) {
  for (const TKnownCodec& Codec : RealCodecs)
    if (FourCC == Codec.FourCC) return Codec.Name;
  return nullptr;
}

const TRealVideoHeader* HeaderOf(const std::vector<TRealVideoHeader>& Headers, int StreamNumber) {
  for (const TRealVideoHeader& Header : Headers)
    if (Header.StreamNumber == StreamNumber) return &Header;
  return nullptr;
}

}  // namespace

std::string UndecodableCodecText(AVMediaType Type, AVCodecID Id, uint32_t Tag) {
  const std::string FourCC = Tag != 0 ? FourCCText(Tag) : std::string();
  const AVCodecDescriptor* Descriptor = Id != AV_CODEC_ID_NONE ? avcodec_descriptor_get(Id) : nullptr;
  std::string Name;
  if (const char* Known = KnownName(FourCC))
    Name = Known;
  else if (Descriptor && Descriptor->long_name)
    Name = Descriptor->long_name;
  else
    Name = Type == AVMEDIA_TYPE_VIDEO ? "Video codec" : "Sound codec";
  // The code in brackets prefers the file's FourCC. Without a tag it falls back to FFmpeg's short
  // codec name, and without a descriptor to "unknown".
  std::string Code = !FourCC.empty() ? FourCC : Descriptor ? Descriptor->name : "unknown";
  return Name + " (" + Code + "): this system's codec libraries cannot decode it";
}

std::vector<TUndecodableStream> FindUndecodableStreams(const AVFormatContext* Context, const std::string& Address) {
  std::vector<TUndecodableStream> Found;
  if (!Context) return Found;
  // Read only when FFmpeg's reader left a stream as data: it has taken all else from the header.
  std::vector<TRealVideoHeader> Headers;
  // Set once the header has been read, so that a file with several data streams reads it only
  // once, even when the read yielded no headers.
  bool HeadersRead = false;
  const bool RealMedia = Context->iformat && std::strcmp(Context->iformat->name, "rm") == 0;
  for (unsigned S = 0; S < Context->nb_streams; ++S) {
    const AVStream* Stream = Context->streams[S];
    const AVCodecParameters* Par = Stream->codecpar;
    TUndecodableStream Entry;
    Entry.Index = static_cast<int32_t>(S);
    if (Par->codec_type == AVMEDIA_TYPE_VIDEO || Par->codec_type == AVMEDIA_TYPE_AUDIO) {
      // A stream that has any decoder here is decodable and is left out.
      if (avcodec_find_decoder(Par->codec_id)) continue;
      Entry.Type = Par->codec_type;
      Entry.Width = Par->width;
      Entry.Height = Par->height;
      Entry.FrameRate = Stream->r_frame_rate;
    } else if (Par->codec_type == AVMEDIA_TYPE_DATA && RealMedia) {
      if (!HeadersRead) {
        Headers = ReadRealVideoHeaders(Address);
        HeadersRead = true;
      }
      // The header is matched by the container's stream id, not the index S; a data stream with no
      // matching header is not reported.
      const TRealVideoHeader* Header = HeaderOf(Headers, Stream->id);
      if (!Header) continue;
      Entry.Type = AVMEDIA_TYPE_VIDEO;
      Entry.Width = Header->Width;
      Entry.Height = Header->Height;
      Entry.FrameRate = Header->FrameRate;
    } else {
      continue;
    }
    // For a data stream the reason still comes from its codec id and tag, with the type forced to
    // video above.
    Entry.Reason = UndecodableCodecText(Entry.Type, Par->codec_id, Par->codec_tag);
    Found.push_back(std::move(Entry));
  }
  return Found;
}

std::string UndecodableText(const std::vector<TUndecodableStream>& Streams) {
  std::string Text;
  for (const TUndecodableStream& Stream : Streams) Text += (Text.empty() ? "" : "; ") + Stream.Reason;
  return Text;
}
