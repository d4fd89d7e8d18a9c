#pragma once
// The witness of an output while it is written: every picture and sound packet the engine hands the
// muxer is decoded and printed as it is handed over, on a thread of the idle scheduling class, so on
// the cores the conversion leaves. When the finished file read back gives the same prints
// (PacketPrints.h), what the witness decoded is what the file holds, and the check of the file need
// not decode it again.
//
// A thread of the idle class may not get a core for long while others are busy (and an ordinary
// program may not raise it again), so its work is never waited for beyond the packet in hand: a
// writer that finds too much waiting, and the check that wants the result, take the work over and
// decode what waits themselves.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "CodecHolders.h"
#include "DecodeCheck.h"
#include "PacketPrints.h"

class TStreamDecoders;

class TPacketWitness {
 public:
  // Opens a decoder and a printer for each picture and sound stream of Output, whose header is
  // written, and starts the thread. The witness keeps nothing of Output.
  explicit TPacketWitness(const AVFormatContext& Output);
  // Stops the thread; what it had not decoded is let go of.
  ~TPacketWitness();
  TPacketWitness(const TPacketWitness&) = delete;
  TPacketWitness& operator=(const TPacketWitness&) = delete;

  // A packet as it goes to the muxer (its times in its stream's time base). The witness takes a
  // reference to its data; once too much waited, the caller decodes it itself.
  void Give(const AVPacket& Packet);
  // The last packet was given.
  void Finish();

  struct TSeen {
    bool Whole = false;  // every packet was given and decoded (Finish came, nothing was lost)
    TDecodedFile Decoded;
    std::vector<TStreamPrint> Prints;  // by stream index
  };
  // After Finish: decodes on the calling thread what still waits, and gives what was seen. Once
  // only. Stop, when given, ends it early (the result is then not Whole).
  TSeen Wait(const std::atomic<bool>* Stop = nullptr);

 private:
  void Run();
  // Decodes and prints the packet that waits longest, on the calling thread; false when none waits,
  // or when ByThread and the thread's work was taken over.
  bool DecodeNext(bool ByThread);

  std::unique_ptr<TStreamDecoders> FDecoders;
  std::vector<std::unique_ptr<TStreamPrinter>> FPrinters;  // by stream index; null: not printed
  std::mutex FDecoding;  // held while a packet is decoded and printed, by whichever thread does it
  std::mutex FLock;      // guards what follows
  std::condition_variable FChanged;
  std::deque<TPacketPtr> FWaiting;
  std::size_t FWaitingBytes = 0;
  bool FFinished = false;    // Finish came
  bool FThreadEnds = false;  // the destructor runs, or the writer or the check took the work over
  bool FLost = false;        // a packet could not be taken
  std::thread FThread;
};
