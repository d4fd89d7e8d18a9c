/*
 * Decodes a file whole, or, when a witness decoded its packets as they were written, compares the
 * read-back file's prints with the witness's and decodes whole only on a mismatch. A stop that is
 * seen gives a result marked both Opened and Stopped.
 */
#include "DecodeCheck.h"

#include "AVLibraries.h"
#include "CodecHolders.h"
#include "MediaSource.h"
#include "PacketPrints.h"
#include "PacketWitness.h"
#include "StreamDecoders.h"

TDecodedFile DecodeWholeFile(const std::string& Path, const std::atomic<bool>* Stop) {
  TDecodedFile Result;
  // Its own threads, one a core: the check of a single file is waited for. It hears what the
  // libraries report from the opening on (the stream probe decodes the first frames).
  TStreamDecoders Decoders(0);
  const TThreadLogListenerScope Listening(Decoders);
  TOpenDeadline Deadline;
  AVFormatContext* Opened = nullptr;
  // A file that cannot be opened or probed returns with Opened false and Error empty.
  if (OpenMediaInput(Opened, Path, nullptr, nullptr, Deadline) < 0) return Result;
  const TInputFormatPtr File(Opened);
  if (avformat_find_stream_info(File.get(), nullptr) < 0) return Result;
  Result.Opened = true;
  const TPacketPtr Packet(av_packet_alloc());
  // A failed Decoders.Open is also reported as "out of memory", with Opened already true.
  if (!Packet || !Decoders.Open(*File)) {
    Result.Error = "out of memory";
    return Result;
  }
  for (;;) {
    if (Stop && *Stop) {
      Result.Stopped = true;
      return Result;
    }
    const int Read = av_read_frame(File.get(), Packet.get());
    if (Read == AVERROR_EOF) break;
    // A read failure other than end of file goes to the decoders as a fault, and the loop still
    // ends through Finish.
    if (Read < 0) {
      Decoders.ReadFault(AVErrorText(Read));
      break;
    }
    Decoders.Send(*Packet);
    // Releases the packet's data so that each read starts from an empty packet.
    av_packet_unref(Packet.get());
  }
  Decoders.Finish(Result);
  return Result;
}

TDecodedFile CheckWrittenFile(const std::string& Path, TPacketWitness* Witness, const std::atomic<bool>* Stop) {
  if (Witness) {
    const TReadBackFile Back = ReadBackPrints(Path, Stop);
    TPacketWitness::TSeen Seen = Witness->Wait(Stop);
    // Stop is checked after both calls, so a stop during either gives a Stopped result instead of
    // a comparison.
    if (Back.Stopped || (Stop && *Stop)) {
      TDecodedFile Result;
      Result.Opened = true;
      Result.Stopped = true;
      return Result;
    }
    // Any fault, partial witness or differing print falls through to a full decode.
    if (Back.Opened && Back.Error.empty() && Seen.Whole && Back.Prints == Seen.Prints) {
      Seen.Decoded.PictureLength = Back.PictureLength;
      Seen.Decoded.DecodedWhileWritten = true;
      return Seen.Decoded;
    }
  }
  return DecodeWholeFile(Path, Stop);
}
