#pragma once
// The records the engine's tables hold (stream and metadata maps, what it keeps of each output
// stream), and what it reads in file names and option names.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "CodecHolders.h"
#include "TemporaryOutput.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

struct TStreamMap {
  int32_t FileIndex = 0;
  int32_t StreamIndex = 0;
  int32_t SyncFileIndex = 0;
  int32_t SyncStreamIndex = 0;
};

struct TMetaDataMap {
  int32_t OutFile = 0;
  int32_t InFile = 0;
};

// What the engine keeps for each stream of an output file: streams no longer carry a codec context or
// a stream-copy mark of their own.
struct TOutputCodec {
  TCodecContextPtr Context;             // the encoder settings; opened by the transcode
  const AVCodec* Encoder = nullptr;     // the encoder chosen by name or format; none for the project's own
  bool StreamCopy = false;              // packets are copied without re-encoding
  float Quality = 0;                    // fixed quality (lambda) asked for, 0 when none
  std::vector<std::string> SetOptions;  // codec options somebody set: the encoder's defaults keep off
  // Options of the encoders' own tables, with their values, for the encoder opened for this stream.
  std::vector<std::pair<std::string, std::string>> PrivateOptions;
};

// What the writing side gave one stream of an output file: what a check that decodes the file again
// must find in it.
struct TWrittenStream {
  AVMediaType Type = AVMEDIA_TYPE_UNKNOWN;
  int64_t Packets = 0;
  int64_t Samples = -1;      // sound samples per channel given to the encoder; -1 for copied packets
  int32_t FrameSamples = 0;  // samples of each of the encoder's frames; 0 for any number
  int32_t Padding = 0;       // samples the encoder put before the sound (its priming)
};

// A finished output file that was not put in place: its owner checks it first, then places it (with
// Placement) or lets it go, which removes it.
class TPacketWitness;
struct TFinishedOutput {
  TTemporaryOutput File;
  TPlacement Placement = TPlacement::Replace;
  std::vector<TWrittenStream> Streams;
  // What decoded the packets as they were written (PacketWitness.h), from the header on; null where
  // the header was not written.
  std::shared_ptr<TPacketWitness> Witness;
};

// The extension of FileName's last component, lower-cased, with its dot; empty when it has none.
std::string LowerCaseExtension(const std::string& FileName);

// True when the extension of FileName (lower-cased, with its dot) begins ".rmvb": ".rm", ".rmv",
// ".rmvb", and also "." and ".r". RealVideo decoders of such files may report no pixel format before
// their first frame; the engine then takes planar YUV 4:2:0.
bool HasRealMediaExtension(const std::string& FileName);

// True when some muxer or encoder has an option Name in its own table.
bool IsPrivateOptionName(const std::string& Name);

// True for the named options that take no value ("vn", "sameq", "newaudio" ...): a command line gives
// them none.
bool IsValuelessOption(const std::string& Name);
