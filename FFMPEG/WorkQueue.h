#pragma once
// The hand-over between a run's two sides: the reading side (read packets, mend their timestamps,
// decode) fills work items, the writing side (keep in step, scale, encode, write) takes them in the
// same order. Each item carries the input streams' clocks as they were when it was made, so that the
// writing side takes its decisions on the values it would have seen had one thread done both.
//
// The queue holds a few items at most and reuses them: the reading side waits while it is full, the
// writing side while it is empty, and neither uses the processor while it waits. A side is woken
// only when its wait can end (the queue turned non-empty, or not full), not for every item.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <vector>

#include "CodecHolders.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

enum class TWorkKind {
  CopiedPacket,  // a packet for the streams that copy it
  Samples,       // decoded sound as interleaved 16-bit samples
  Picture,       // a decoded picture
  Subtitle,      // a decoded subtitle
  EndOfStream,   // the input stream has given everything: drain its encoders
};

// Where an input stream stands (microseconds): the start of the picture or samples decoded last, and
// where the next ones start.
struct TInputClock {
  int64_t Pts = 0;
  int64_t NextPts = AV_NOPTS_VALUE;
};

// The clock of one input stream, by its place in the run's table.
struct TStreamClock {
  int32_t Stream = 0;
  TInputClock Clock;
};

struct TWorkItem {
  TWorkItem();
  ~TWorkItem();
  TWorkItem(const TWorkItem&) = delete;
  TWorkItem& operator=(const TWorkItem&) = delete;
  // Lets go of the buffers the item holds; the allocations stay for the next use.
  void Clear();

  TWorkKind Kind = TWorkKind::EndOfStream;
  int32_t IstIndex = 0;  // the input stream, by its place in the run's table
  // The clocks the writing side reads for this item, as they were when it was made: its own stream's
  // and those of the sync streams of the outputs that stream feeds (TInputStream::ClockStreams).
  std::vector<TStreamClock> Clocks;
  TPacketPtr Packet;               // CopiedPacket
  TFramePtr Frame;                 // Picture
  bool Started = true;             // Picture: at or after the start time, so it is written
  float Quality = 0;               // Picture: the decoder's quality, for "sameq"
  std::vector<uint8_t> Samples;    // Samples
  int32_t SampleBytes = 0;         // Samples: bytes used in Samples
  int32_t Channels = 0, Rate = 0;  // Samples: their layout
  AVSubtitle Subtitle{};           // Subtitle (freed by Clear)
  bool HasSubtitle = false;
  int64_t SubtitlePts = AV_NOPTS_VALUE;  // Subtitle: the packet's pts, in the stream's time base
};

class TWorkQueue {
 public:
  explicit TWorkQueue(std::size_t Capacity);
  TWorkQueue(const TWorkQueue&) = delete;
  TWorkQueue& operator=(const TWorkQueue&) = delete;

  // Reading side. Reserve gives an empty item to fill, waiting while the queue is full; null once the
  // writing side has closed the queue. Push hands the reserved item on.
  TWorkItem* Reserve();
  void Push();
  // No more items will come; Failure, when set, is what ended the reading side.
  void Finish(std::exception_ptr Failure = nullptr);

  // Writing side. Front gives the oldest item, waiting while the queue is empty; null once the
  // reading side has finished and everything was taken. Pop clears that item and frees its place.
  TWorkItem* Front();
  void Pop();
  // The writing side gives up (it failed): Reserve returns null from now on.
  void Close();
  // What ended the reading side, if it failed; read after Front has returned null.
  std::exception_ptr Failure() const;

 private:
  mutable std::mutex FLock;
  std::condition_variable FNotEmpty;  // the writing side waits on it (also for the end)
  std::condition_variable FNotFull;   // the reading side waits on it (also for the close)
  std::vector<TWorkItem> FItems;
  std::size_t FHead = 0, FCount = 0;
  bool FReserved = false;  // the item after the last one is being filled
  bool FFinished = false, FClosed = false;
  std::exception_ptr FFailure;
};
