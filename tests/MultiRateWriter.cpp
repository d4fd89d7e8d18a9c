/*
 * Rebuilds several single-rate RealMedia files as one multi-rate file for the tests. ReadEncoding
 * parses each source with TReader into a TEncoding: each kind's codec data, average bit rate and
 * packets, and the file's duration. MultiRateRealMedia lays every encoding's packets out by time
 * and tags each with its encoding's group. It then writes the file header, the properties, one
 * stream header per kind whose type data lists all encodings' codec data, a file-info header and
 * one data chunk. All numbers are big-endian, written by Put and read by TReader::Number.
 */
#include "MultiRateWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>

#include "TestSupport.h"

namespace {

// kKinds counts the kinds and sizes the per-kind arrays; MultiRateRealMedia also uses it as the
// stream number of the file-info header, after video 0 and audio 1.
enum TKind { kVideo, kAudio, kKinds };

struct TPacket {
  uint32_t Time = 0;  // milliseconds
  uint8_t Flags = 0;  // 2: a key frame
  std::string Payload;
};

// What the writer takes of one single-rate file: each kind's codec data and packets, and its length.
struct TEncoding {
  std::string CodecData[kKinds];
  uint32_t AverageBitRate[kKinds] = {};
  std::vector<TPacket> Packets[kKinds];
  uint32_t Duration = 0;
};

// A cursor over bytes it does not own: FBytes is a reference, so the string must outlive the
// reader. Every read checks the bounds first and throws rather than run past the end.
class TReader {
 public:
  explicit TReader(const std::string& Bytes) : FBytes(Bytes) {}
  void Seek(std::size_t Position) {
    if (Position > FBytes.size()) throw std::runtime_error("chunk past the end of the file");
    FPosition = Position;
  }
  std::size_t Position() const { return FPosition; }
  std::string Take(std::size_t Count) {
    // FPosition never exceeds the size, so this subtraction cannot wrap.
    if (Count > FBytes.size() - FPosition) throw std::runtime_error("cut short");
    FPosition += Count;
    return FBytes.substr(FPosition - Count, Count);
  }
  // Big-endian: the bytes 01 02 read with Bytes 2 give 0x0102.
  uint32_t Number(int Bytes) {
    uint32_t Value = 0;
    for (const char C : Take(static_cast<std::size_t>(Bytes))) Value = Value << 8 | static_cast<uint8_t>(C);
    return Value;
  }

 private:
  const std::string& FBytes;
  std::size_t FPosition = 0;
};

TEncoding ReadEncoding(const std::string& Path) {
  std::ifstream Stream(Path, std::ios::binary);
  const std::string Bytes{std::istreambuf_iterator<char>(Stream), std::istreambuf_iterator<char>()};
  TReader In(Bytes);
  // After the tag comes the size of the file's own header chunk; as that chunk starts at offset 0,
  // its size is also where the next chunk begins.
  if (In.Take(4) != ".RMF") throw std::runtime_error("not a RealMedia file");
  In.Seek(In.Number(4));
  TEncoding Encoding;
  std::map<uint32_t, TKind> KindOfStream;
  // Each pass reads one chunk's tag, size and version, takes what it needs and jumps to Start +
  // Size, so chunks of any other tag are skipped; the loop ends at the first DATA chunk, or by a
  // throw when the bytes run out.
  for (;;) {
    const std::size_t Start = In.Position();
    const std::string Tag = In.Take(4);
    const uint32_t Size = In.Number(4);
    In.Number(2);  // version
    if (Tag == "PROP") {
      // Skips five 4-byte fields (largest and average bit rate, largest and average packet size,
      // packet count) to reach the duration in milliseconds.
      In.Take(20);
      Encoding.Duration = In.Number(4);
    } else if (Tag == "MDPR") {
      const uint32_t StreamNumber = In.Number(2);
      In.Number(4);  // largest bit rate
      const uint32_t BitRate = In.Number(4);
      // Skips largest and average packet size, start time, preroll and duration.
      In.Take(20);
      In.Take(In.Number(1));  // description
      const std::string Mime = In.Take(In.Number(1));
      // Any MIME type not starting "video/" counts as audio, and a later stream of a kind replaces
      // the earlier one's codec data and bit rate.
      const TKind Kind = Mime.starts_with("video/") ? kVideo : kAudio;
      KindOfStream[StreamNumber] = Kind;
      Encoding.AverageBitRate[Kind] = BitRate;
      Encoding.CodecData[Kind] = In.Take(In.Number(4));
    } else if (Tag == "DATA") {
      const uint32_t Count = In.Number(4);
      In.Number(4);  // the next data chunk
      for (uint32_t I = 0; I < Count; ++I) {
        // Only version-0 packets have the 12-byte header read here: version, length, stream, time,
        // group and flags.
        if (In.Number(2) != 0) throw std::runtime_error("a packet of a version the writer does not know");
        const uint32_t Length = In.Number(2);
        const uint32_t StreamNumber = In.Number(2);
        TPacket Packet;
        Packet.Time = In.Number(4);
        In.Number(1);  // group
        Packet.Flags = static_cast<uint8_t>(In.Number(1));
        if (Length < 12) throw std::runtime_error("a packet shorter than its header");
        Packet.Payload = In.Take(Length - 12);
        const auto Kind = KindOfStream.find(StreamNumber);
        if (Kind == KindOfStream.end()) throw std::runtime_error("a packet of no stream");
        Encoding.Packets[Kind->second].push_back(std::move(Packet));
      }
      break;
    }
    // A size below the 10-byte header would seek back to or before this chunk and read it again
    // without end.
    if (Size < 10) throw std::runtime_error("a chunk shorter than its header");
    In.Seek(Start + Size);
  }
  // Both kinds must have been seen, as MultiRateRealMedia writes one stream header for each.
  for (const std::string& Data : Encoding.CodecData)
    if (Data.empty()) throw std::runtime_error("not one video and one audio stream");
  return Encoding;
}

// The low Bytes bytes of Value, most significant first: Put(Out, 0x0102, 2) appends 01 02.
void Put(std::string& Out, uint32_t Value, int Bytes) {
  for (int Shift = 8 * (Bytes - 1); Shift >= 0; Shift -= 8) Out += static_cast<char>(Value >> Shift & 0xFF);
}

std::string Chunk(const std::string& Tag, const std::string& Body) {
  std::string Out = Tag;
  // The size counts the chunk's own 10-byte header (tag, size, version), as ReadEncoding expects.
  Put(Out, static_cast<uint32_t>(10 + Body.size()), 4);
  Put(Out, 0, 2);  // version
  return Out + Body;
}

std::string StreamHeader(uint32_t Number, uint32_t BitRate, uint32_t Duration, const std::string& Mime,
                         const std::string& TypeData) {
  std::string Body;
  Put(Body, Number, 2);
  // The fields in the order ReadEncoding reads them: largest and average bit rate both set to
  // BitRate, packet sizes, start time and preroll as zero, then the duration.
  for (const uint32_t Value : {BitRate, BitRate, 0u, 0u, 0u, 0u, Duration}) Put(Body, Value, 4);
  Put(Body, 0, 1);  // no description
  Put(Body, static_cast<uint32_t>(Mime.size()), 1);
  Body += Mime;
  Put(Body, static_cast<uint32_t>(TypeData.size()), 4);
  return Chunk("MDPR", Body + TypeData);
}

// The encodings of one kind as a multi-rate header: rule i selects encoding i, then the encodings'
// codec data.
std::string MultiRateData(const std::vector<TEncoding>& Encodings, TKind Kind) {
  // With three encodings the data is "MLTI", 3, rules 0 1 2, 3, then each codec data after its
  // 4-byte length.
  const auto Count = static_cast<uint32_t>(Encodings.size());
  std::string Data = "MLTI";
  Put(Data, Count, 2);
  for (uint32_t Rule = 0; Rule < Count; ++Rule) Put(Data, Rule, 2);
  Put(Data, Count, 2);
  for (const TEncoding& Encoding : Encodings) {
    Put(Data, static_cast<uint32_t>(Encoding.CodecData[Kind].size()), 4);
    Data += Encoding.CodecData[Kind];
  }
  return Data;
}

// The file's description that streaming files carry beside their streams: no streams, rules or
// properties of its own.
std::string FileInfoData() {
  std::string Data;
  // The 12 covers these four bytes and the four 2-byte fields after them.
  Put(Data, 12, 4);                                         // its size
  for (int Field = 0; Field < 4; ++Field) Put(Data, 0, 2);  // version, streams, rules, properties
  return Data;
}

}  // namespace

std::string MultiRateRealMedia(const std::vector<std::string>& Sources) {
  std::vector<TEncoding> Encodings;
  try {
    // A source that fails to read ends the whole file, since the headers need every encoding.
    for (const std::string& Source : Sources) Encodings.push_back(ReadEncoding(Source));
  } catch (const std::exception& Error) {
    ADD_FAILURE() << "a source of the multi-rate file does not read: " << Error.what();
    return {};
  }

  struct TPlaced {
    const TPacket* Packet;
    uint32_t StreamNumber;  // the kind
    uint32_t Group;         // the encoding: 2 for the first, 4 for the second ...
  };
  // Packets holds pointers into Encodings, which is not changed from here on, so they stay valid
  // until the function returns.
  std::vector<TPlaced> Packets;
  uint32_t Duration = 0, BitRates[kKinds] = {};
  for (std::size_t E = 0; E < Encodings.size(); ++E) {
    // The file's duration and each kind's bit rate are the largest among the encodings.
    Duration = std::max(Duration, Encodings[E].Duration);
    for (int Kind = 0; Kind < kKinds; ++Kind) {
      BitRates[Kind] = std::max(BitRates[Kind], Encodings[E].AverageBitRate[Kind]);
      for (const TPacket& Packet : Encodings[E].Packets[Kind])
        Packets.push_back({&Packet, static_cast<uint32_t>(Kind), static_cast<uint32_t>(2 * (E + 1))});
    }
  }
  // Interleaved by time as a streaming file is; each encoding keeps its own order.
  std::stable_sort(Packets.begin(), Packets.end(),
                   [](const TPlaced& A, const TPlaced& B) { return A.Packet->Time < B.Packet->Time; });

  // After the stable sort, packets of equal time stand in the order pushed: encoding by encoding,
  // each encoding's video before its audio. Each is written with the 12-byte version-0 header
  // ReadEncoding reads.
  std::string Data;
  for (const TPlaced& Placed : Packets) {
    Put(Data, 0, 2);  // version
    // The length counts the 12-byte header too, in a 2-byte field.
    Put(Data, static_cast<uint32_t>(12 + Placed.Packet->Payload.size()), 2);
    Put(Data, Placed.StreamNumber, 2);
    Put(Data, Placed.Packet->Time, 4);
    Put(Data, Placed.Group, 1);
    Put(Data, Placed.Packet->Flags, 1);
    Data += Placed.Packet->Payload;
  }

  // Stream numbers are the kinds: video 0, audio 1, the file-info header 2.
  const std::string Headers = StreamHeader(kVideo, BitRates[kVideo], Duration, "video/x-pn-multirate-realvideo",
                                           MultiRateData(Encodings, kVideo)) +
                              StreamHeader(kAudio, BitRates[kAudio], Duration, "audio/x-pn-multirate-realaudio",
                                           MultiRateData(Encodings, kAudio)) +
                              StreamHeader(kKinds, 0, Duration, "logical-fileinfo", FileInfoData());

  std::string FileHeader = ".RMF";
  // 18 is this header's own size: tag, size, version, file version and header count.
  Put(FileHeader, 18, 4);
  Put(FileHeader, 0, 2);  // version
  Put(FileHeader, 0, 4);  // file version
  Put(FileHeader, 6, 4);  // headers: file, properties, three streams, data

  std::string Properties;
  // The PROP body is nine 4-byte and two 2-byte fields, 40 bytes, plus the 10-byte chunk header.
  const std::size_t PropertiesSize = 50;
  // Largest and average bit rate are the two kinds' sums; the last value is the DATA chunk's
  // offset, right after the file header, PROP and the stream headers.
  for (const uint32_t Value : {BitRates[kVideo] + BitRates[kAudio], BitRates[kVideo] + BitRates[kAudio], 0u, 0u,
                               static_cast<uint32_t>(Packets.size()), Duration, 0u, 0u,
                               static_cast<uint32_t>(FileHeader.size() + PropertiesSize + Headers.size())})
    Put(Properties, Value, 4);
  Put(Properties, 2, 2);  // streams
  Put(Properties, 0, 2);  // flags

  std::string DataBody;
  Put(DataBody, static_cast<uint32_t>(Packets.size()), 4);
  Put(DataBody, 0, 4);  // no further data chunk
  // The data offset written in PROP holds only for exactly this order of parts.
  return FileHeader + Chunk("PROP", Properties) + Headers + Chunk("DATA", DataBody + Data);
}

namespace {

std::string Encoding(const std::string& Name, const std::string& Size, const std::string& Sound) {
  // Sound carries the sample rate and the channel option together, as in "32000 -ac 1"; each
  // source is two seconds of test pattern and a 440 Hz tone.
  return FFmpegFixture("multirate-" + Name + ".rm", "-f lavfi -i testsrc=size=" + Size +
                                                        ":rate=15 -f lavfi -i sine=frequency=440:sample_rate=" + Sound +
                                                        " -t 2 -c:v rv20 -b:v 150k -c:a ac3 -b:a 96k");
}

}  // namespace

std::string MultiRateClip(int BestPosition) {
  std::vector<std::string> Sources = {Encoding("low", "176x144", "32000 -ac 1"),
                                      Encoding("middle", "160x120", "32000 -ac 2")};
  // Inserting before index BestPosition puts the best encoding at 0, 1 or 2 while the other two
  // keep their order.
  Sources.insert(Sources.begin() + BestPosition, Encoding("best", "320x240", "44100 -ac 2"));
  // The name holds BestPosition and the fixture is keyed by its bytes, so each order is a file of
  // its own.
  return BytesFixture("multirate-best-" + std::to_string(BestPosition) + ".rm", MultiRateRealMedia(Sources));
}
