/*
 * A fixed ring of reused work items guarded by one mutex. FHead is the oldest filled item and
 * FCount how many follow it, so the slot at (FHead + FCount) modulo the capacity is always the
 * next one to fill. Reserve and Push bracket the filling of that slot, and Front and Pop the
 * emptying of the head. FReserved records a fill in progress so that Finish can clear it.
 */
#include "WorkQueue.h"

#include <new>

// Both buffers are allocated once per item and then reused through Clear; a failed allocation
// throws out of the queue's constructor.
TWorkItem::TWorkItem() : Packet(av_packet_alloc()), Frame(av_frame_alloc()) {
  if (!Packet || !Frame) throw std::bad_alloc();
}

TWorkItem::~TWorkItem() { Clear(); }

void TWorkItem::Clear() {
  av_packet_unref(Packet.get());
  av_frame_unref(Frame.get());
  if (HasSubtitle) avsubtitle_free(&Subtitle);
  HasSubtitle = false;
  SampleBytes = 0;
}

// A capacity of 0 becomes 1, so the modulo by FItems.size() never divides by zero.
TWorkQueue::TWorkQueue(std::size_t Capacity) : FItems(Capacity < 1 ? 1 : Capacity) {}

TWorkItem* TWorkQueue::Reserve() {
  std::unique_lock<std::mutex> Guard(FLock);
  FNotFull.wait(Guard, [this] { return FClosed || FCount < FItems.size(); });
  if (FClosed) return nullptr;
  FReserved = true;
  return &FItems[(FHead + FCount) % FItems.size()];
}

void TWorkQueue::Push() {
  bool WasEmpty;
  {
    std::lock_guard<std::mutex> Guard(FLock);
    // A Push with no Reserve before it, or one after Finish, does nothing.
    if (!FReserved) return;
    FReserved = false;
    WasEmpty = FCount++ == 0;
  }
  if (WasEmpty) FNotEmpty.notify_one();
}

void TWorkQueue::Finish(std::exception_ptr Failure) {
  {
    std::lock_guard<std::mutex> Guard(FLock);
    if (FReserved) FItems[(FHead + FCount) % FItems.size()].Clear();  // filled halfway, never handed on
    FReserved = false;
    FFinished = true;
    FFailure = Failure;
  }
  FNotEmpty.notify_all();
}

TWorkItem* TWorkQueue::Front() {
  std::unique_lock<std::mutex> Guard(FLock);
  FNotEmpty.wait(Guard, [this] { return FCount > 0 || FFinished; });
  return FCount > 0 ? &FItems[FHead] : nullptr;
}

void TWorkQueue::Pop() {
  std::unique_lock<std::mutex> Guard(FLock);
  if (FCount == 0) return;
  TWorkItem& Item = FItems[FHead];
  Guard.unlock();
  Item.Clear();  // the reading side does not touch this item until its place is given back
  Guard.lock();
  FHead = (FHead + 1) % FItems.size();
  // With capacity 3, FCount going from 3 to 2 wakes one waiting Reserve; going from 2 to 1 wakes
  // nobody.
  const bool WasFull = FCount-- == FItems.size();
  Guard.unlock();
  if (WasFull) FNotFull.notify_one();
}

void TWorkQueue::Close() {
  {
    std::lock_guard<std::mutex> Guard(FLock);
    FClosed = true;
  }
  FNotFull.notify_all();
}

std::exception_ptr TWorkQueue::Failure() const {
  std::lock_guard<std::mutex> Guard(FLock);
  return FFailure;
}
