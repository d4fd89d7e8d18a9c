#pragma once
// The decoders of one file's picture and sound streams, fed its packets one by one, and what came
// out of them: the part of the decode check that both a read-back of a finished file and a witness
// of the packets as they are written use.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "AVLibraries.h"
#include "CodecHolders.h"
#include "DecodeCheck.h"

class TStreamDecoders : public TThreadLogListener {
 public:
  // ThreadCount is the decoders' own threads each (0: one a core).
  explicit TStreamDecoders(int ThreadCount);
  ~TStreamDecoders() override;
  TStreamDecoders(const TStreamDecoders&) = delete;
  TStreamDecoders& operator=(const TStreamDecoders&) = delete;

  // Opens a decoder for each picture and sound stream of File but cover pictures; nothing of File
  // is kept. Stream times are counted from File's start. False when a frame cannot be had (out of memory).
  bool Open(const AVFormatContext& File);
  // Gives Packet to its stream's decoder (another stream's packets are let go of) and takes every
  // frame ready.
  void Send(const AVPacket& Packet);
  // Drains the decoders and writes the counts and lengths into Result, whose Error is the first
  // fault met; Opened and Stopped are left to the caller.
  void Finish(TDecodedFile& Result);
  // A fault not met by the decoders (a failed read), at the last packet's time.
  void ReadFault(const std::string& What) { Fault(What, FLastTime); }

  // A decoder that meets damage conceals it and says so in its log ("ac-tex damaged at 3 7"), on
  // this thread or on one of its own.
  void HeardError(const std::string& Text) override { Fault(Text, FLastTime); }

 private:
  struct TDecoder;
  void OpenDecoder(TDecoder& Decoder, const AVStream* Stream);
  void SendTo(TDecoder& Decoder, const AVPacket* Packet);
  void Take(TDecoder& Decoder, const AVFrame& Frame);
  int64_t Time(int64_t Value, AVRational TimeBase) const;
  void Fault(const std::string& What, int64_t At);

  int64_t FStart = 0;  // the file's first time, in microseconds
  const int FThreadCount;
  std::vector<std::unique_ptr<TDecoder>> FDecoders;  // by stream index; null for streams not decoded
  TFramePtr FFrame;
  std::atomic<int64_t> FLastTime{-1};  // read by the decoders' threads when they report
  std::mutex FFaultLock;
  std::string FError;
  int64_t FErrorAt = -1;
};
