// The engine's state and lifecycle: defaults, reset, release, start checks, termination.

#include "FFmpeg.h"
#include "RunState.h"

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "AVLibraries.h"

extern "C" {
#include <libavutil/opt.h>
}

std::mutex CodecLock;

namespace {

constexpr int64_t InitialReportInterval = 500000;

}  // namespace

TCustomFFmpeg::TCustomFFmpeg() {
  ReportInterval = InitialReportInterval;
  Running = false;
  StopRequested = false;
  Finished = false;
  Terminated = false;
  TotalOutputDuration = -1;
  InitOptionState();
}

TCustomFFmpeg::~TCustomFFmpeg() {
  RequestStop();
  // The worker still uses the engine until its run has ended; a stop request makes it end at its next
  // turn (blocking reads give up too, see CheckStop). Its own terminate handler may destroy the
  // engine, and that thread cannot wait for itself.
  {
    std::unique_lock<std::mutex> Guard(FRunEnd->Lock);
    if (FRunEnd->Active && FRunEnd->ThreadId != CurrentThreadId())
      FRunEnd->Ended.wait(Guard, [this] { return !FRunEnd->Active; });
  }
  if (FTerminateThread.joinable()) {
    // The terminate handler may destroy its own engine; that thread cannot wait for itself.
    if (FTerminateThread.get_id() == std::this_thread::get_id())
      FTerminateThread.detach();
    else
      FTerminateThread.join();
  }
  ClearEngine();
}

void TCustomFFmpeg::InitOptionState() {
  // File tables and maps: the tables' contexts are owned and released by ClearEngine, not here.
  for (int F = 0; F < MAX_FILES; ++F) {
    InputTsOffsets[F] = 0;
    InputRateEmus[F] = 0;
    InputSizes[F] = -1;
    InputUndecodable[F].clear();
    for (int S = 0; S < MAX_STREAMS; ++S) InputTsScales[F][S] = 0;
  }
  InputFileCount = 0;
  OutputFileCount = 0;
  std::fill(std::begin(StreamMaps), std::end(StreamMaps), TStreamMap());
  StreamMapCount = 0;
  std::fill(std::begin(MetaDataMaps), std::end(MetaDataMaps), TMetaDataMap());
  MetaDataMapCount = 0;

  // Pending option state.
  ForcedInputFormat = nullptr;
  ForcedOutputFormat = nullptr;
  FrameWidth = FrameHeight = 0;
  FrameAspect = 0;
  FramePixFmt = -1;
  FramePadTop = FramePadBottom = FramePadLeft = FramePadRight = 0;
  PadColor[0] = 16;
  PadColor[1] = 128;
  PadColor[2] = 128;
  FrameTopBand = FrameBottomBand = FrameLeftBand = FrameRightBand = 0;
  std::fill(std::begin(MaxFrames), std::end(MaxFrames), INT32_MAX);
  VideoFrameRate = AVRational{0, 0};
  VideoQScale = 0;
  IntraMatrix.reset();
  InterMatrix.reset();
  VideoRcOverride.clear();
  VideoDisable = 0;
  VideoDiscard = 0;
  VideoCodecName.clear();
  VideoCodecTag = 0;
  SameQuality = 0;
  DoDeinterlace = 0;
  TopFieldFirst = -1;
  IntraDcPrecision = 8;
  LoopOutput = -1;
  KeepExistingOutput = false;
  QpHist = 0;
  IntraOnly = 0;
  AudioRate = 44100;
  AudioQScale = -99999.0f;
  AudioDisable = 0;
  AudioChannelCount = 2;
  AudioCodecName.clear();
  AudioCodecTag = 0;
  AudioLanguage.clear();
  SubtitleDisable = 0;
  SubtitleCodecName.clear();
  SubtitleLanguage.clear();
  MuxPreload = 0.5f;
  MuxMaxDelay = 0.7f;
  RecordingTime = INT64_MAX;
  StartTime = 0;
  RecTimestamp = 0;
  InputTsOffset = 0;
  Title.clear();
  Author.clear();
  Copyright.clear();
  Comment.clear();
  Genre.clear();
  Album.clear();
  Year = Track = 0;
  DoHexDump = DoPktDump = 0;
  DoPsnr = 0;
  DoPass = 0;
  PassLogFileName.clear();
  AudioStreamCopy = VideoStreamCopy = SubtitleStreamCopy = 0;
  VideoSyncMethod = -1;
  SourceTimeBase = false;
  AudioSyncMethod = 0;
  AudioDriftThreshold = 0.1f;
  CopyTs = false;
  Shortest = 0;
  VideoGlobalHeader = 0;
  VStatsFileName.clear();
  ProgramId = 0;
  RateEmu = 0;
  VideoChannel = 0;
  VideoStandard.clear();
  VolumeScale = 256;
  UsingVhook = false;
  Verbose = 1;
  ThreadCount = 0;  // codec threads: the libraries' automatic count, one per core
  InputSync = 0;
  LimitFileSize = 0;
  PgmyuvHack = 0;
  DtsDeltaThreshold = 10.0f;
  SwsFlags = SWS_BICUBIC;
  OptionNames.clear();
  for (auto& Names : CodecOptionNames) Names.clear();
  PrivateOptions.clear();

  // Statistics and working storage.
  VideoSize = AudioSize = ExtraSize = 0;
  FramesDuplicated = FramesDropped = 0;
  TimerStart = 0;
  std::fill(std::begin(QpHistogram), std::end(QpHistogram), 0);

  // Frame hooks.
  HookRgbPixFmt = AV_PIX_FMT_BGR24;
  HookFrameNumber = 0;
  HookAction = haContinue;
  HookRanges.clear();
  HookRangeIndex = 0;
  HookRangeCount = 0;

  WorkerThread = nullptr;
  TotalOutputDuration = -1;
  ErrorOccurred = false;
  FKeepOutputs = false;
}

void TCustomFFmpeg::ResetEngine() {
  if (!AVLibrariesLoaded()) return;
  if (FTerminateThread.joinable() && FTerminateThread.get_id() != std::this_thread::get_id()) FTerminateThread.join();
  FTerminationPending = false;
  ClearEngine();
  InitOptionState();
  Running = false;
  StopRequested = false;
  Finished = false;
  Terminated = false;
  ErrorMessage.clear();
  LastErrorText.clear();
  for (std::string& Name : PlacedOutputNames) Name.clear();
  HoldFinishedOutputs = false;
  for (TFinishedOutput& Output : FinishedOutputs) Output = TFinishedOutput();
  TotalOutputDuration = -1;

  for (int Type = 0; Type < AVMEDIA_TYPE_NB; ++Type) {
    CodecDefaults[Type].reset(avcodec_alloc_context3(nullptr));
    if (CodecDefaults[Type]) CodecDefaults[Type]->codec_type = static_cast<AVMediaType>(Type);
  }
  FormatDefaults.reset(avformat_alloc_context());
  ScalerDefaults.reset(sws_alloc_context());
  if (SwsContext* Scaler = ScalerDefaults.get()) {
    av_opt_set_int(Scaler, "srcw", 16, 0);
    av_opt_set_int(Scaler, "srch", 16, 0);
    av_opt_set_int(Scaler, "dstw", 16, 0);
    av_opt_set_int(Scaler, "dsth", 16, 0);
    av_opt_set_int(Scaler, "sws_flags", SwsFlags, 0);
  }
}

void TCustomFFmpeg::ClearEngine() {
  for (TCodecContextPtr& Defaults : CodecDefaults) Defaults.reset();
  FormatDefaults.reset();
  ScalerDefaults.reset();

  for (int32_t F = 0; F < OutputFileCount; ++F) ReleaseOutputFile(F, OutputFiles[F]);
  OutputFileCount = 0;
  for (int32_t F = 0; F < InputFileCount; ++F) FreeInputFile(F);
  InputFileCount = 0;

  IntraMatrix.reset();
  InterMatrix.reset();
  VStatsFile.reset();
  VStatsFileName.clear();
  OptionNames.clear();
  for (auto& Names : CodecOptionNames) Names.clear();
  PrivateOptions.clear();
  VideoCodecName.clear();
  AudioCodecName.clear();
  SubtitleCodecName.clear();
  VideoStandard.clear();
  VideoRcOverride.clear();
  AudioLanguage.clear();
  SubtitleLanguage.clear();
  HookList.Release();
  CustomHookPicture.Clear();
}

void TCustomFFmpeg::FreeInputFile(int32_t Index) {
  for (TCodecContextPtr& Codec : InputCodecs[Index]) Codec.reset();
  InputFiles[Index].reset();
}

void TCustomFFmpeg::ReleaseOutputFile(int32_t Index, TFormatContextPtr& Context) {
  for (TOutputCodec& Codec : OutputCodecs[Index]) Codec = TOutputCodec();
  TTemporaryOutput Temporary = std::move(OutputTemps[Index]);
  // Only an output held for its check keeps its witness; any other stops it here.
  std::shared_ptr<TPacketWitness> Witness = std::move(FinishedOutputs[Index].Witness);
  if (!Context) return;
  // Only a file this engine opened for writing is its to remove.
  const bool Opened = Context->pb && Context->oformat && !(Context->oformat->flags & AVFMT_NOFILE);
  const std::string FileName = Context->url ? Context->url : "";
  Context.reset();  // closes the byte output first: the file is complete before it is moved
  std::error_code Error;
  if (Temporary.Active()) {
    // The earlier file of that name is replaced only by a run that ended with a whole file; a
    // failed run, or one that wrote nothing, leaves it as it was, and so does a run cut short.
    const int64_t Written = FKeepOutputs ? FileSizeOf(Temporary.Name()) : 0;
    if (Written == 0) return;  // the temporary file goes with Temporary
    if (Finished && HoldFinishedOutputs && Written > 0) {
      FinishedOutputs[Index].File = std::move(Temporary);
      FinishedOutputs[Index].Placement = OutputPlacements[Index];
      FinishedOutputs[Index].Witness = std::move(Witness);
      return;
    }
    std::string Placed;
    if (Written < 0)
      Error = std::make_error_code(std::errc::no_such_file_or_directory);
    else
      Placed = Temporary.Place(Finished ? OutputPlacements[Index] : TPlacement::OnlyIfFree, Error);
    PlacedOutputNames[Index] = Placed;
    if (!Placed.empty()) {
      if (Placed != FileName) Log(0, OtherNameText(Placed, FileName));
      return;
    }
    if (!Finished && Error == std::errc::file_exists) {
      Log(0, "The stopped output was not kept: '" + FileName + "' is there and stays as it was");
      return;
    }
    // The output folder went away during the run (the file with it), or the name cannot be taken:
    // the run made nothing, and must not be reported as done.
    ErrorOccurred = true;
    Finished = false;
    ErrorMessage = NotPlacedText(FileName, Error);
    Log(-1, ErrorMessage);
    return;
  }
  // A file that never received a byte is no result: do not leave it behind.
  if (Opened && FileSizeOf(FileName) == 0) std::filesystem::remove(FileName, Error);
}

void TCustomFFmpeg::RunConversion() {
  Finished = false;
  try {
    TRun Run(*this);
    Run.Transcode();
  } catch (const std::exception& Error) {
    Log(-1, Error.what());
    ErrorOccurred = true;
    ErrorMessage = Error.what();
  }
  // A run that ended with files (finished, or stopped by the user) puts them in place. Whatever
  // failed, the run's records went with the run (they point into the file tables); the tables go
  // here, whose contexts close their codecs, and the outputs, which are put in place or removed.
  FKeepOutputs = !ErrorOccurred;
  ClearEngine();
  NotifyTerminated();  // the last use of the engine: a terminate handler may destroy it
}

TFFmpegThread* TCustomFFmpeg::StartEngine(bool UseThread, TConvertPriority Priority) {
  if (Running || Terminated || FTerminationPending) return nullptr;
  const std::string Missing = MissingFilesText();
  if (!Missing.empty()) {
    ClearEngine();
    FailStart(Missing);
    return nullptr;
  }
  Running = true;
  StopRequested = false;
  Finished = false;
  Terminated = false;
  FPauseGate.Open();
  if (!UseThread) {
    RunConversion();
    return nullptr;
  }
  {
    std::lock_guard<std::mutex> Guard(FRunEnd->Lock);
    FRunEnd->Active = true;
  }
  // The body holds the run's end marker, not the engine, for its last step: a terminate handler may
  // destroy the engine, and the marker must outlive it.
  const std::shared_ptr<TRunEnd> RunEnd = FRunEnd;
  TFFmpegThread* Thread = new TFFmpegThread(
      [this, RunEnd] {
        SetCurrentThreadName(ThreadName("write"));
        RunConversion();
        std::lock_guard<std::mutex> Guard(RunEnd->Lock);
        RunEnd->Active = false;
        RunEnd->Ended.notify_all();
      },
      Priority);
  {
    std::lock_guard<std::mutex> Guard(FRunEnd->Lock);
    FRunEnd->ThreadId = Thread->ThreadId();
  }
  WorkerThread = Thread;  // created suspended: the run cannot have ended yet
  return Thread;
}

std::string TCustomFFmpeg::MissingFilesText() const {
  if (OutputFileCount <= 0) return "Must supply at least one output file";
  if (InputFileCount == 0) return "Must supply at least one input file";
  return {};
}

void TCustomFFmpeg::FailStart(const std::string& Text) {
  Log(-1, Text);
  ErrorOccurred = true;
  ErrorMessage = Text;
  NotifyTerminated();
}

void TCustomFFmpeg::NotifyTerminated() {
  Running = false;
  WorkerThread = nullptr;
  // Termination is delivered once per run, whichever thread gets here first.
  if (Terminated.exchange(true)) return;
  if (TerminateHandler) TerminateHandler(this);
}

void TCustomFFmpeg::RequestStop() {
  StopRequested = true;
  FPauseGate.Open();  // a paused conversion must reach its next turn to see the request
}

void TCustomFFmpeg::PauseEngine() {
  if (Running && WorkerThread) FPauseGate.Close();
}

void TCustomFFmpeg::ResumeEngine() { FPauseGate.Open(); }

void TCustomFFmpeg::StopEngine() {
  if (Running) {
    RequestStop();
    return;
  }
  if (Terminated || FTerminationPending.exchange(true)) return;
  // A task that never ran still reports its termination, from another thread like a real run.
  FTerminateThread = std::thread([this] {
    // A thread that only reports must not compete with running conversions.
    SetCurrentThreadPriority(tpIdle);
    NotifyTerminated();
  });
}

int64_t TCustomFFmpeg::FileSizeOf(const std::string& FileName) {
  std::error_code Error;
  if (!std::filesystem::is_regular_file(FileName, Error)) return -1;
  const auto Size = std::filesystem::file_size(FileName, Error);
  return Error ? -1 : static_cast<int64_t>(Size);
}
