#include "RealMediaHeader.h"

#include <filesystem>
#include <fstream>

namespace {

// The header chunks come before the packets; no real file has more of them than this.
constexpr int MaxChunks = 256;
constexpr uint32_t MaxChunkSize = 1 << 20;

uint32_t Tag(const char (&Text)[5]) {
  return static_cast<uint32_t>(static_cast<unsigned char>(Text[0])) << 24 |
         static_cast<uint32_t>(static_cast<unsigned char>(Text[1])) << 16 |
         static_cast<uint32_t>(static_cast<unsigned char>(Text[2])) << 8 |
         static_cast<uint32_t>(static_cast<unsigned char>(Text[3]));
}

// Big-endian reading within one chunk; a read past its end sets Failed and gives 0.
class TChunkReader {
 public:
  explicit TChunkReader(std::string Bytes) : FBytes(std::move(Bytes)) {}
  uint32_t Number(int Size) {
    if (FFailed || FBytes.size() - FPosition < static_cast<std::size_t>(Size)) {
      FFailed = true;
      return 0;
    }
    uint32_t Value = 0;
    for (int I = 0; I < Size; ++I) Value = Value << 8 | static_cast<unsigned char>(FBytes[FPosition++]);
    return Value;
  }
  void Skip(std::size_t Count) {
    if (FFailed || FBytes.size() - FPosition < Count)
      FFailed = true;
    else
      FPosition += Count;
  }
  bool Failed() const { return FFailed; }

 private:
  std::string FBytes;
  std::size_t FPosition = 0;
  bool FFailed = false;
};

// A media properties chunk, after its identifier, size and version: the stream's number, then its
// rates, times and names, then the data its codec is described by. A picture stream's data is
// "VIDO", the FourCC, width, height, bit depth, four bytes not used here and the frame rate in 16.16.
bool ReadMediaProperties(TChunkReader& Chunk, TRealVideoHeader& Header) {
  Header.StreamNumber = static_cast<int32_t>(Chunk.Number(2));
  Chunk.Skip(7 * 4);            // bit rates, packet sizes, start time, preroll, duration
  Chunk.Skip(Chunk.Number(1));  // stream name
  Chunk.Skip(Chunk.Number(1));  // MIME type
  const uint32_t CodecDataSize = Chunk.Number(4);
  if (Chunk.Failed() || CodecDataSize < 26) return false;
  Chunk.Number(4);  // the codec data's own size
  if (Chunk.Number(4) != Tag("VIDO")) return false;
  const uint32_t FourCC = Chunk.Number(4);
  Header.FourCC = (FourCC >> 24) | (FourCC >> 8 & 0xFF00) | (FourCC << 8 & 0xFF0000) | (FourCC << 24);
  Header.Width = static_cast<int32_t>(Chunk.Number(2));
  Header.Height = static_cast<int32_t>(Chunk.Number(2));
  Chunk.Skip(2 + 4);
  const uint32_t Rate = Chunk.Number(4);
  if (Chunk.Failed()) return false;
  if (Rate > 0) av_reduce(&Header.FrameRate.num, &Header.FrameRate.den, Rate, 0x10000, 1 << 30);
  return true;
}

}  // namespace

std::vector<TRealVideoHeader> ReadRealVideoHeaders(const std::string& Path) {
  std::vector<TRealVideoHeader> Headers;
  // Never a pipe or a device: reading one here would take what the conversion is to read.
  std::error_code Error;
  if (!std::filesystem::is_regular_file(Path, Error)) return Headers;
  std::ifstream File(Path, std::ios::binary);
  for (int Count = 0; File && Count < MaxChunks; ++Count) {
    char Head[10];
    if (!File.read(Head, sizeof Head)) break;
    TChunkReader HeadReader(std::string(Head, sizeof Head));
    const uint32_t Id = HeadReader.Number(4);
    const uint32_t Size = HeadReader.Number(4);
    if (Count == 0 && Id != Tag(".RMF")) break;
    // The packets follow the header: nothing after them describes a stream.
    if (Id == Tag("DATA") || Size < sizeof Head || Size > MaxChunkSize) break;
    std::string Body(Size - sizeof Head, '\0');
    if (!File.read(Body.data(), static_cast<std::streamsize>(Body.size()))) break;
    if (Id != Tag("MDPR")) continue;
    TChunkReader Chunk(std::move(Body));
    TRealVideoHeader Header;
    if (ReadMediaProperties(Chunk, Header)) Headers.push_back(Header);
  }
  return Headers;
}
