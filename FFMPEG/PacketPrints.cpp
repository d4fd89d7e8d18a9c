/*
 * Fingerprints the picture and sound of a media file so that files can be compared by content.
 * ReadBackPrints opens the file, gives each video or audio stream that is not a cover picture a
 * TStreamPrinter, feeds it every packet and asks each for a TStreamPrint of packets, bytes and
 * SHA-256 digest, while a TPictureSpan per video stream measures how long its pictures run. H.264
 * and HEVC data is hashed unit by unit behind a four-byte length, so the same units hash alike
 * whether the container frames them with start codes or with length prefixes.
 */
#include "PacketPrints.h"

#include <algorithm>
#include <memory>
#include <new>

#include "AVLibraries.h"
#include "CodecHolders.h"
#include "MediaSource.h"

extern "C" {
#include <libavutil/sha.h>
}

namespace {

constexpr AVRational MicrosecondBase{1, 1'000'000};

bool IsNalCodec(AVCodecID Codec) { return Codec == AV_CODEC_ID_H264 || Codec == AV_CODEC_ID_HEVC; }

// Sound whose decoder reads nothing of a setup: AVI and ASF store one for MP3 (the encoder's layout
// of its frames) where the encoder gave none.
bool SetupUnread(AVCodecID Codec) {
  // The range takes the PCM codec ids, which FFmpeg lists from PCM_S16LE up to the first ADPCM id.
  return Codec == AV_CODEC_ID_MP1 || Codec == AV_CODEC_ID_MP2 || Codec == AV_CODEC_ID_MP3 || Codec == AV_CODEC_ID_AC3 ||
         (Codec >= AV_CODEC_ID_PCM_S16LE && Codec < AV_CODEC_ID_ADPCM_IMA_QT);
}

// Up to four bytes, most significant first: {0x01, 0x02} gives 258.
uint32_t BigEndian(const uint8_t* Data, int Bytes) {
  uint32_t Value = 0;
  for (int K = 0; K < Bytes; ++K) Value = (Value << 8) | Data[K];
  return Value;
}

bool StartsWithStartCode(const uint8_t* Data, std::size_t Size) {
  return (Size >= 3 && Data[0] == 0 && Data[1] == 0 && Data[2] == 1) ||
         (Size >= 4 && Data[0] == 0 && Data[1] == 0 && Data[2] == 0 && Data[3] == 1);
}

// The next "00 00 01" at or after From, or Size.
std::size_t NextStartCode(const uint8_t* Data, std::size_t Size, std::size_t From) {
  // At + 2 < Size keeps all three bytes readable; a four-byte code "00 00 00 01" is found at its
  // second zero.
  for (std::size_t At = From; At + 2 < Size; ++At)
    if (Data[At] == 0 && Data[At + 1] == 0 && Data[At + 2] == 1) return At;
  return Size;
}

// The setup's units that a configuration record keeps: H.264's sequence and picture parameter sets
// (and the extension of the first), HEVC's video, sequence and picture parameter sets.
bool IsSetupUnit(AVCodecID Codec, const uint8_t* Unit, std::size_t Size) {
  if (Size == 0) return false;
  if (Codec == AV_CODEC_ID_H264) {
    // The H.264 unit type is the low five bits: 7, 8 and 13.
    const int Type = Unit[0] & 0x1f;
    return Type == 7 || Type == 8 || Type == 13;
  }
  // The HEVC unit type sits in bits 1 to 6 of the first byte: 32, 33 and 34.
  const int Type = (Unit[0] >> 1) & 0x3f;
  return Type >= 32 && Type <= 34;
}

// The units of an avcC or hvcC record, in its order; false where it is cut short.
bool ForEachRecordUnit(AVCodecID Codec, const uint8_t* Data, std::size_t Size,
                       const std::function<void(const uint8_t*, std::size_t)>& Unit) {
  std::size_t At = 0;
  auto TakeUnit = [&]() {
    // Each unit in a record is preceded by a two-byte length.
    if (At + 2 > Size) return false;
    const std::size_t Length = BigEndian(Data + At, 2);
    At += 2;
    if (Length > Size - At) return false;
    Unit(Data + At, Length);
    At += Length;
    return true;
  };
  if (Codec == AV_CODEC_ID_H264) {
    // An avcC record keeps its count of sequence sets in the low five bits of byte 5; the units
    // begin at byte 6.
    if (Size < 6) return false;
    At = 6;
    for (int K = Data[5] & 0x1f; K > 0; --K)
      if (!TakeUnit()) return false;
    // The count of picture parameter sets is one byte after the sequence sets.
    if (At >= Size) return false;
    for (int K = Data[At++]; K > 0; --K)
      if (!TakeUnit()) return false;
    return true;
  }
  // An hvcC record's fixed part is 22 bytes, then a count of arrays, each with a type byte and a
  // two-byte unit count.
  if (Size < 23) return false;
  At = 23;
  for (int Array = Data[22]; Array > 0; --Array) {
    if (At + 3 > Size) return false;
    const int Count = static_cast<int>(BigEndian(Data + At + 1, 2));
    At += 3;
    for (int K = Count; K > 0; --K)
      if (!TakeUnit()) return false;
  }
  return true;
}

}  // namespace

bool ForEachNalUnit(const uint8_t* Data, std::size_t Size, int LengthSize,
                    const std::function<void(const uint8_t*, std::size_t)>& Unit) {
  // A unit never ends in a zero byte; zeros after it are padding, which muxers keep or drop.
  auto Emit = [&](const uint8_t* Start, std::size_t Length) {
    while (Length > 0 && Start[Length - 1] == 0) --Length;
    if (Length > 0) Unit(Start, Length);
  };
  // A length size of 0 means units separated by start codes; the data must begin with one, so no
  // bytes come before the first unit.
  if (LengthSize == 0) {
    if (!StartsWithStartCode(Data, Size)) return false;
    for (std::size_t Code = NextStartCode(Data, Size, 0); Code < Size;) {
      // A unit runs from after its three-byte code to the next code; the zero of a following
      // four-byte code ends it and is trimmed by Emit.
      const std::size_t Start = Code + 3;
      const std::size_t Next = NextStartCode(Data, Size, Start);
      Emit(Data + Start, Next - Start);
      Code = Next;
    }
    return true;
  }
  // With LengthSize 4, "00 00 00 02 65 88" gives one unit of two bytes; a length reaching past
  // Size fails the whole packet.
  for (std::size_t At = 0; At < Size;) {
    if (Size - At < static_cast<std::size_t>(LengthSize)) return false;
    const std::size_t Length = BigEndian(Data + At, LengthSize);
    At += static_cast<std::size_t>(LengthSize);
    if (Length > Size - At) return false;
    Emit(Data + At, Length);
    At += Length;
  }
  return true;
}

bool IsCheckedStream(const AVCodecParameters& Stream, int Disposition) {
  // A cover picture is no part of the playing time.
  return (Stream.codec_type == AVMEDIA_TYPE_VIDEO || Stream.codec_type == AVMEDIA_TYPE_AUDIO) &&
         !(Disposition & AV_DISPOSITION_ATTACHED_PIC);
}

void TPictureSpan::Add(int64_t Time, int64_t Duration, AVRational Rate, AVRational TimeBase) {
  if (Time == AV_NOPTS_VALUE) return;
  // Without a duration one frame is assumed: at 25 frames a second in a 1/90000 base that is 3600.
  if (Duration <= 0 && Rate.num > 0) Duration = av_rescale_q(1, av_inv_q(Rate), TimeBase);
  // Keeps the earliest start and latest end, so packets may come in any order.
  First = First == AV_NOPTS_VALUE ? Time : std::min(First, Time);
  End = End == AV_NOPTS_VALUE ? Time + Duration : std::max(End, Time + Duration);
}

int64_t TPictureSpan::Microseconds(AVRational TimeBase) const {
  // A stream with no timed picture gives 0; First 0 and End 900000 in 1/90000 give 10,000,000.
  return First == AV_NOPTS_VALUE ? 0 : av_rescale_q(End - First, TimeBase, MicrosecondBase);
}

TStreamPrinter::TStreamPrinter(const AVCodecParameters& Stream)
    : FHash(av_sha_alloc()), FType(Stream.codec_type), FCodec(Stream.codec_id) {
  // The setup is hashed first, so it leads every stream's digest.
  if (!FHash) throw std::bad_alloc();
  av_sha_init(FHash, 256);
  AddSetup(Stream.extradata, Stream.extradata_size);
}

TStreamPrinter::TStreamPrinter(TStreamPrinter&& Other) noexcept
    : FHash(Other.FHash),
      FType(Other.FType),
      FCodec(Other.FCodec),
      FLengthSize(Other.FLengthSize),
      FPackets(Other.FPackets),
      FBytes(Other.FBytes) {
  // Only one printer owns the hash context, so the moved-from one frees nothing.
  Other.FHash = nullptr;
}

TStreamPrinter::~TStreamPrinter() { av_free(FHash); }

void TStreamPrinter::AddUnit(const uint8_t* Data, std::size_t Size) {
  const uint8_t Length[4] = {static_cast<uint8_t>(Size >> 24), static_cast<uint8_t>(Size >> 16),
                             static_cast<uint8_t>(Size >> 8), static_cast<uint8_t>(Size)};
  // The length before each unit puts the boundaries into the digest, so "ab" then "c" differs from
  // "a" then "bc".
  av_sha_update(FHash, Length, sizeof Length);
  av_sha_update(FHash, Data, Size);
}

void TStreamPrinter::AddSetup(const uint8_t* Data, int Size) {
  // Codecs that ignore their setup hash none, so a file carrying an unread MP3 setup prints like
  // one without it.
  if (!Data || Size <= 0 || SetupUnread(FCodec)) return;
  const std::size_t Bytes = static_cast<std::size_t>(Size);
  if (IsNalCodec(FCodec)) {
    std::vector<std::pair<const uint8_t*, std::size_t>> Units;
    auto Keep = [&](const uint8_t* Unit, std::size_t Length) {
      if (IsSetupUnit(FCodec, Unit, Length)) Units.emplace_back(Unit, Length);
    };
    bool Read = false;
    // A record starts with version 1, while start-code setup starts with a zero byte.
    if (Data[0] == 1) {  // a configuration record: the packets' units come after lengths of this size
      // The low two bits of byte 4 (avcC) or byte 21 (hvcC) give the length size less one, so 0xFF
      // gives 4; the min keeps a short record's read inside it.
      FLengthSize = (Data[FCodec == AV_CODEC_ID_H264 ? 4 : std::min<std::size_t>(21, Bytes - 1)] & 3) + 1;
      Read = ForEachRecordUnit(FCodec, Data, Bytes, Keep);
    } else {
      Read = ForEachNalUnit(Data, Bytes, 0, Keep);
    }
    // Only the parameter sets are hashed; any other unit in the setup is left out, and an
    // unreadable setup is hashed whole below.
    if (Read) {
      for (const auto& [Unit, Length] : Units) AddUnit(Unit, Length);
      return;
    }
  }
  AddUnit(Data, Bytes);
}

void TStreamPrinter::Add(const uint8_t* Data, int Size) {
  const std::size_t Bytes = Size > 0 ? static_cast<std::size_t>(Size) : 0;
  // Other sound is hashed as one byte stream, with no lengths or end marks and no packet count, so
  // how its bytes are cut into packets does not change the print.
  if (FType == AVMEDIA_TYPE_AUDIO && !IsNalCodec(FCodec)) {
    FBytes += static_cast<int64_t>(Bytes);
    av_sha_update(FHash, Data, Bytes);
    return;
  }
  ++FPackets;
  // A packet that does not split with the record's length size is hashed whole, with its full size
  // counted.
  const bool InUnits =
      IsNalCodec(FCodec) && ForEachNalUnit(Data, Bytes, FLengthSize, [this](const uint8_t* Unit, std::size_t Length) {
        FBytes += static_cast<int64_t>(Length);
        AddUnit(Unit, Length);
      });
  if (!InUnits) {
    FBytes += static_cast<int64_t>(Bytes);
    AddUnit(Data, Bytes);
  }
  static const uint8_t PacketEnd[4] = {0xff, 0xff, 0xff, 0xff};  // no unit is that long
  av_sha_update(FHash, PacketEnd, sizeof PacketEnd);
}

// Ends the digest; Add after this is not provided for.
TStreamPrint TStreamPrinter::Finish() {
  TStreamPrint Print;
  Print.Type = FType;
  Print.Packets = FPackets;
  Print.Bytes = FBytes;
  av_sha_final(FHash, Print.Digest.data());
  return Print;
}

// Opened stays false when the file cannot be opened; a stop returns at once with no prints, while
// a read error keeps the prints of what was read.
TReadBackFile ReadBackPrints(const std::string& Path, const std::atomic<bool>* Stop) {
  TReadBackFile Result;
  TOpenDeadline Deadline;
  AVFormatContext* Opened = nullptr;
  if (OpenMediaInput(Opened, Path, nullptr, nullptr, Deadline) < 0) return Result;
  const TInputFormatPtr File(Opened);
  Result.Opened = true;
  // One slot per stream, null for streams that are not checked.
  std::vector<std::unique_ptr<TStreamPrinter>> Printers(File->nb_streams);
  for (unsigned Index = 0; Index < File->nb_streams; ++Index)
    if (IsCheckedStream(*File->streams[Index]->codecpar, File->streams[Index]->disposition))
      Printers[Index] = std::make_unique<TStreamPrinter>(*File->streams[Index]->codecpar);
  std::vector<TPictureSpan> Spans(File->nb_streams);
  const TPacketPtr Packet(av_packet_alloc());
  if (!Packet) throw std::bad_alloc();
  for (;;) {
    if (Stop && *Stop) {
      Result.Stopped = true;
      return Result;
    }
    const int Read = av_read_frame(File.get(), Packet.get());
    if (Read == AVERROR_EOF) break;
    if (Read < 0) {
      Result.Error = AVErrorText(Read);
      break;
    }
    const auto Index = static_cast<std::size_t>(Packet->stream_index);
    // A packet from a stream beyond those known at opening, or from an unchecked stream, is
    // skipped.
    if (Index < Printers.size() && Printers[Index]) {
      Printers[Index]->Add(Packet->data, Packet->size);
      const AVStream* Stream = File->streams[Index];
      if (Stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
        Spans[Index].Add(Packet->pts != AV_NOPTS_VALUE ? Packet->pts : Packet->dts, Packet->duration,
                         Stream->avg_frame_rate, Stream->time_base);
    }
    // Releases the packet's data before the next read reuses it.
    av_packet_unref(Packet.get());
  }
  // Prints holds one entry per stream; unchecked ones stay default.
  Result.Prints.resize(Printers.size());
  for (std::size_t Index = 0; Index < Printers.size(); ++Index) {
    if (!Printers[Index]) continue;
    Result.Prints[Index] = Printers[Index]->Finish();
    // The longest video span gives the picture length; audio spans were never fed and give 0.
    Result.PictureLength = std::max(Result.PictureLength, Spans[Index].Microseconds(File->streams[Index]->time_base));
  }
  return Result;
}
