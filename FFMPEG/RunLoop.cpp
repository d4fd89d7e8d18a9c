// The top of a run: its two sides, the reading one on a thread of its own beside the worker when
// the run allows it, or both on the worker, one work item at a time; and the whole run from its
// set-up to its trailers.

#include <algorithm>
#include <exception>
#include <thread>

#include "RunState.h"

namespace {

// Items between the two sides: a few frames, so that memory stays flat while both sides keep busy.
constexpr std::size_t QueueCapacity = 8;

}  // namespace

TRun::TRun(TCustomFFmpeg& Owner) : Engine(Owner) {}

TRun::~TRun() {
  // The inputs outlive the run: their interrupt callback goes back to the engine's deadline.
  for (int32_t F = 0; F < Engine.InputFileCount; ++F)
    if (Engine.InputFiles[F]) Engine.InputFiles[F]->interrupt_callback = Engine.FInputDeadline.Callback();
}

void TRun::Transcode() {
  SetUp();
  RunMainLoop();
  FinishRun();
}

bool TRun::CanDecodeBesideEncode() const {
  // With one input the reading side never needs the outputs' positions to choose what to read. A
  // limit that ends the run early is checked between packets against what was written so far, and
  // decoding ahead would leave the decoders in another state at that point: such runs stay on one
  // thread, so that they end exactly where they always did.
  const bool FrameLimit = std::any_of(std::begin(Engine.MaxFrames), std::end(Engine.MaxFrames),
                                      [](int32_t Max) { return Max != INT32_MAX; });
  return Engine.DecodeBesideEncode && std::thread::hardware_concurrency() > 1 && Engine.InputFileCount == 1 &&
         Engine.RecordingTime == INT64_MAX && Engine.LimitFileSize == 0 && !FrameLimit;
}

void TRun::RunMainLoop() {
  if (!CanDecodeBesideEncode()) {
    InlineItem = std::make_unique<TWorkItem>();
    ReadInputs();
    DrainDecoders();
    return;
  }
  TWorkQueue Items(QueueCapacity);
  Queue = &Items;
  StopReading = false;
  struct TQueueInUse {
    TRun& Run;
    ~TQueueInUse() {
      Run.Queue = nullptr;
      Run.Engine.ReaderThreadId = 0;
    }
  } InUse{*this};
  // The new thread reads and decodes; this one (the worker, where the events and hooks run) keeps in
  // step, encodes and writes. A new thread starts with the priority of the one that made it.
  std::thread Reader([this, &Items] {
    SetCurrentThreadName(Engine.ThreadName("read"));
    Engine.ReaderThreadId = CurrentThreadId();
    std::exception_ptr Failure;
    try {
      ReadInputs();
      DrainDecoders();
    } catch (const TReadingStopped&) {
    } catch (...) {
      Failure = std::current_exception();
    }
    Items.Finish(Failure);
  });
  try {
    while (TWorkItem* Item = Items.Front()) {
      Engine.FPauseGate.Pass();
      HandleWorkItem(*Item);
      Items.Pop();
    }
  } catch (...) {
    // The reading side stops at once, also when a pause holds it or a read waits for the network; it
    // is gone before the run's tables are released.
    StopReading = true;
    Engine.FPauseGate.Open();
    Items.Close();
    Reader.join();
    throw;
  }
  Reader.join();
  // A failure of the reading side ends the run after everything it made before was written, as it
  // would have been on one thread.
  if (std::exception_ptr Failure = Items.Failure()) std::rethrow_exception(Failure);
}
