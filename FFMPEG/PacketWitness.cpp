#include "PacketWitness.h"

#include <pthread.h>
#include <sched.h>

#include "StreamDecoders.h"
#include "WorkerThread.h"

namespace {
// Packets waiting beyond this are decoded by the writer itself: the witness must not hold a whole
// file while the cores are busy with other conversions.
constexpr std::size_t MostWaitingBytes = 32u << 20;
}  // namespace

TPacketWitness::TPacketWitness(const AVFormatContext& Output)
    // Decoded on one thread at a time, without threads of the decoders' own: each packet is
    // decoded as it comes, and what the witness costs stays on the cores the conversion leaves.
    : FDecoders(std::make_unique<TStreamDecoders>(1)) {
  FLost = !FDecoders->Open(Output);  // nothing it sees then counts
  FPrinters.resize(Output.nb_streams);
  for (unsigned Index = 0; Index < Output.nb_streams; ++Index)
    if (IsCheckedStream(*Output.streams[Index]->codecpar, Output.streams[Index]->disposition))
      FPrinters[Index] = std::make_unique<TStreamPrinter>(*Output.streams[Index]->codecpar);
  FThread = std::thread([this] { Run(); });
  sched_param Param{};
  pthread_setschedparam(FThread.native_handle(), SCHED_IDLE, &Param);
}

TPacketWitness::~TPacketWitness() {
  {
    std::lock_guard<std::mutex> Guard(FLock);
    FThreadEnds = true;
  }
  FChanged.notify_all();
  FThread.join();
}

void TPacketWitness::Give(const AVPacket& Packet) {
  const auto Index = static_cast<std::size_t>(Packet.stream_index);
  if (Index >= FPrinters.size() || !FPrinters[Index]) return;
  TPacketPtr Copy(av_packet_alloc());
  bool WritersWork = false;
  {
    std::lock_guard<std::mutex> Guard(FLock);
    if (!Copy || av_packet_ref(Copy.get(), &Packet) < 0) {
      FLost = true;
      return;
    }
    FWaitingBytes += static_cast<std::size_t>(Copy->size);
    FWaiting.push_back(std::move(Copy));
    // Left that far behind, the thread gets no core: the writer does its work from now on, at the
    // writer's share of the cores (it waits once, for the packet the thread is decoding).
    if (FWaitingBytes >= MostWaitingBytes) FThreadEnds = true;
    WritersWork = FThreadEnds;
  }
  FChanged.notify_all();
  if (WritersWork)
    while (DecodeNext(false)) {
    }
}

void TPacketWitness::Finish() {
  std::lock_guard<std::mutex> Guard(FLock);
  FFinished = true;
}

bool TPacketWitness::DecodeNext(bool ByThread) {
  const std::lock_guard<std::mutex> Decoding(FDecoding);
  TPacketPtr Packet;
  {
    std::lock_guard<std::mutex> Guard(FLock);
    if (FWaiting.empty() || (ByThread && FThreadEnds)) return false;
    Packet = std::move(FWaiting.front());
    FWaiting.pop_front();
    FWaitingBytes -= static_cast<std::size_t>(Packet->size);
  }
  // Errors the libraries report on this thread, whichever it is.
  const TThreadLogListenerScope Listening(*FDecoders);
  FPrinters[static_cast<std::size_t>(Packet->stream_index)]->Add(Packet->data, Packet->size);
  FDecoders->Send(*Packet);
  return true;
}

void TPacketWitness::Run() {
  SetCurrentThreadName("vantaro-witness");
  for (;;) {
    {
      std::unique_lock<std::mutex> Guard(FLock);
      FChanged.wait(Guard, [this] { return FThreadEnds || !FWaiting.empty(); });
      if (FThreadEnds) return;
    }
    DecodeNext(true);
  }
}

TPacketWitness::TSeen TPacketWitness::Wait(const std::atomic<bool>* Stop) {
  {
    std::lock_guard<std::mutex> Guard(FLock);
    FThreadEnds = true;  // the rest is done here, at this thread's share of the cores
  }
  FChanged.notify_all();
  while (!(Stop && *Stop) && DecodeNext(false)) {
  }
  TSeen Seen;
  if (Stop && *Stop) return Seen;
  const std::lock_guard<std::mutex> Decoding(FDecoding);
  {
    const TThreadLogListenerScope Listening(*FDecoders);
    FDecoders->Finish(Seen.Decoded);
  }
  Seen.Decoded.Opened = true;
  Seen.Prints.resize(FPrinters.size());
  for (std::size_t Index = 0; Index < FPrinters.size(); ++Index)
    if (FPrinters[Index]) Seen.Prints[Index] = FPrinters[Index]->Finish();
  std::lock_guard<std::mutex> Guard(FLock);
  Seen.Whole = FFinished && !FLost;
  return Seen;
}
