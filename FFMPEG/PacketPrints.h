#pragma once
// Fingerprints of a file's packets, stream by stream. The same prints of the packets the engine
// handed a muxer and of those read back from the finished file show that the file holds what was
// written, without decoding it again. They are taken in a form the muxers' own rewriting does not
// change: MP4 and Matroska store H.264 and HEVC pictures with lengths before their units where the
// encoder gave start codes, and their setup as a configuration record.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/codec_par.h>
}

// Sound is printed as one run of bytes: a demuxer may cut it into frames other than the encoder's
// packets (MP3 in AVI), and a decoder finds the same frames in the same bytes. Pictures are printed
// packet by packet, as a decoder takes them.
struct TStreamPrint {
  AVMediaType Type = AVMEDIA_TYPE_UNKNOWN;  // unknown: a stream that is not printed
  int64_t Packets = 0;                      // picture packets; 0 for sound
  int64_t Bytes = 0;
  std::array<uint8_t, 32> Digest{};  // SHA-256 of the stream's setup and its packets, in order
  bool operator==(const TStreamPrint& Other) const {
    return Type == Other.Type && Packets == Other.Packets && Bytes == Other.Bytes && Digest == Other.Digest;
  }
};

// True for the streams that the decode check decodes and prints: pictures and sound, not a cover.
bool IsCheckedStream(const AVCodecParameters& Stream, int Disposition);

// How long a stream's pictures last: from the first one's start to the last one's end, a picture
// without a length of its own lasting one frame at Rate. Times in TimeBase.
struct TPictureSpan {
  int64_t First = AV_NOPTS_VALUE;
  int64_t End = AV_NOPTS_VALUE;
  void Add(int64_t Time, int64_t Duration, AVRational Rate, AVRational TimeBase);
  int64_t Microseconds(AVRational TimeBase) const;  // 0 when no picture had a time
};

// Takes the print of one stream, packet by packet.
class TStreamPrinter {
 public:
  explicit TStreamPrinter(const AVCodecParameters& Stream);
  ~TStreamPrinter();
  TStreamPrinter(TStreamPrinter&& Other) noexcept;
  TStreamPrinter(const TStreamPrinter&) = delete;
  TStreamPrinter& operator=(const TStreamPrinter&) = delete;
  TStreamPrinter& operator=(TStreamPrinter&&) = delete;

  void Add(const uint8_t* Data, int Size);
  TStreamPrint Finish();

 private:
  void AddUnit(const uint8_t* Data, std::size_t Size);
  void AddSetup(const uint8_t* Data, int Size);

  struct AVSHA* FHash;
  AVMediaType FType;
  AVCodecID FCodec;
  // How the packets' units are marked, as the setup says: 0 for start codes (a setup in that form,
  // or none), else the size of the length before each unit (a configuration record). A packet
  // cannot say it itself: a length of 256 to 511 begins as a start code does.
  int FLengthSize = 0;
  int64_t FPackets = 0;
  int64_t FBytes = 0;
};

// The packets of a finished file read back (not decoded) and printed.
struct TReadBackFile {
  bool Opened = false;
  bool Stopped = false;
  std::string Error;                 // a failed read, or empty
  std::vector<TStreamPrint> Prints;  // by stream index
  // From the first picture's start to the last one's end, as the packets' times say, in
  // microseconds: what decoding them gives.
  int64_t PictureLength = 0;
};

// Reads Path to its end; Stop, when given, is looked at between packets.
TReadBackFile ReadBackPrints(const std::string& Path, const std::atomic<bool>* Stop = nullptr);

// The units of an H.264 or HEVC packet: with LengthSize 0 those between start codes, else each
// after a big-endian length of LengthSize bytes. False where the packet is not of that form.
bool ForEachNalUnit(const uint8_t* Data, std::size_t Size, int LengthSize,
                    const std::function<void(const uint8_t*, std::size_t)>& Unit);
