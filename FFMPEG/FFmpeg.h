#pragma once
// The transcoding engine: one object converts up to 20 input files into up to 20 output files.
// Options and file operations first fill its pending state and file tables, read like a command line
// from left to right; then the transcode runs and reports through the handler links.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "CodecHolders.h"
#include "CustomHook.h"
#include "EngineRecords.h"
#include "FrameHooks.h"
#include "MediaSource.h"
#include "TemporaryOutput.h"
#include "UndecodableStreams.h"
#include "WorkerThread.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

// Fixed limits of the engine's tables.
constexpr int MAX_FILES = 20;
constexpr int MAX_STREAMS = 20;
constexpr int MAX_STREAM_MAPS = 20;
constexpr int MAX_META_DATA_MAPS = 20;

// Codec option flag masks (FFmpeg's AV_OPT_FLAG_* values).
constexpr int OPT_ENCODING = 1;
constexpr int OPT_DECODING = 2;
constexpr int OPT_AUDIO = 8;
constexpr int OPT_VIDEO = 16;
constexpr int OPT_SUBTITLE = 32;

// The error of the engine: a fixed English message.
class FFMpegException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Why a run that could read no packet of its input fails.
constexpr const char* NothingConvertedText = "Nothing was converted: no picture or sound could be read from the input";

enum THookAction { haContinue, haIgnore, haStop };

class TCustomFFmpeg;
// One conversion of an engine (RunState.h, private to the engine's run files).
class TRun;

// The worker that runs one engine's conversion: created suspended by StartEngine, resumed by the
// caller once it has read the thread's id, freed by itself when the conversion has ended.
using TFFmpegThread = TWorkerThread;

class TCustomFFmpeg {
  // The run works with the engine's files, options and handlers.
  friend class TRun;

 public:
  using TLogHandler = std::function<void(TCustomFFmpeg* Sender, int32_t Level, const std::string& Text)>;
  using TProgressHandler =
      std::function<void(TCustomFFmpeg* Sender, int32_t FrameNumber, int32_t FPS, int32_t CurrentDuration,
                         float Quality, float BitRate, int64_t CurrentSize, int32_t TotalOutputDuration)>;
  using TTerminateHandler = std::function<void(TCustomFFmpeg* Sender)>;
  using TBeforeHookHandler = std::function<void(TCustomFFmpeg* Sender, THookAction& HookAction, int64_t Timestamp)>;
  using TCustomHookHandler = std::function<void(TCustomFFmpeg* Sender, THookBitmap* Bitmap, int32_t FrameNumber,
                                                int64_t Timestamp, bool& Update, bool& Stop)>;

  TCustomFFmpeg();
  virtual ~TCustomFFmpeg();
  TCustomFFmpeg(const TCustomFFmpeg&) = delete;
  TCustomFFmpeg& operator=(const TCustomFFmpeg&) = delete;

  // Lifecycle.
  void InitOptionState();
  void ResetEngine();
  void ClearEngine();
  // Checks that there is something to convert; a failure is logged with level -1, kept in
  // ErrorMessage and ends in NotifyTerminated. Returns the worker thread or null.
  TFFmpegThread* StartEngine(bool UseThread, TConvertPriority Priority);
  // What keeps the engine from starting for want of files ("Must supply at least one ... file"), or
  // an empty text.
  std::string MissingFilesText() const;
  void NotifyTerminated();
  void RequestStop();
  void StopEngine();
  // Pause and resume a conversion running on a worker thread: its loops wait at the pause gate.
  void PauseEngine();
  void ResumeEngine();
  // Waits until a paused conversion is held at its pause gate; false when it is not within Timeout.
  bool WaitUntilPaused(std::chrono::milliseconds Timeout) { return FPauseGate.WaitUntilHeld(Timeout); }
  // The worker's body: the transcode, then closing, clearing and termination whatever happened.
  void RunConversion();

  // Named options: Name is compared exactly; switches such as "vn" ignore the value. Failures raise
  // FFMpegException; names that no handler and no library table knows are ignored.
  void SetOption(const std::string& Name, const std::string& Value);
  // The generic path onto the codec, container and scaler option tables; true when one accepted it.
  // Names the library has renamed since ("gop") are given under their current names.
  bool SetGenericOption(const std::string& Name, const std::string& Value);
  bool SetGenericOption(const std::string& Name, int64_t Value);
  void CopyGenericOptions(void* Target, void* Defaults, int Flags);
  // Finds the codec id for an encoder or decoder name of MediaType; no name gives AV_CODEC_ID_NONE.
  // False leaves the reason in LastErrorText.
  bool LookupCodecId(const std::string& Name, AVMediaType MediaType, bool Encoder, AVCodecID& Id);
  void SetVerbosity(int32_t Level);

  // Handlers the conversion component calls directly.
  void SetInputFormat(const std::string& Name);
  void SetOutputFormat(const std::string& Name);
  void SetStartTime(int64_t Microseconds);  // only > 0
  void SetProgramId(int32_t Id);            // only >= 0
  void SetMuxMaxDelay(float Seconds);       // only > 0
  void SetMuxPreload(float Seconds);        // only > 0
  void SetVolume(int32_t Volume);           // only >= 0
  void SetAudioSync(int32_t Method);
  void SetVideoSync(int32_t Method);
  void SetYear(int32_t Value);                  // only > 0
  void SetTrack(int32_t Value);                 // only > 0
  void SetRecordingTime(int32_t Milliseconds);  // only > 0
  void SetTitle(const std::string& Text);       // the six texts: only when not empty
  void SetAuthor(const std::string& Text);
  void SetCopyright(const std::string& Text);
  void SetComment(const std::string& Text);
  void SetGenre(const std::string& Text);
  void SetAlbum(const std::string& Text);
  void SetFrameRate(const std::string& Value);
  void SetFrameSize(const std::string& Value);
  void SetFrameAspect(const std::string& Value);
  void SetFramePixFmt(const std::string& Value);
  void SetCropTop(int32_t Size);
  void SetCropBottom(int32_t Size);
  void SetCropLeft(int32_t Size);
  void SetCropRight(int32_t Size);
  void SetPadTop(int32_t Size);
  void SetPadBottom(int32_t Size);
  void SetPadLeft(int32_t Size);
  void SetPadRight(int32_t Size);
  void SetPadColor(int32_t Rgb);
  void SetVideoQScale(double Value);
  void SetVideoCodec(const std::string& Name);
  void SetAudioCodec(const std::string& Name);
  void SetSubtitleCodec(const std::string& Name);
  void SetVideoTag(const std::string& Value);
  void SetAudioTag(const std::string& Value);
  bool SetBitrate(const std::string& Name, const std::string& Value);

  // Target presets: everything an output needs to be a Video CD ("vcd"), Super Video CD ("svcd"),
  // DVD ("dvd") or DV tape ("dv", "dv50") stream. Norm is "pal", "ntsc", "film" or anything else for
  // automatic detection from the frame rate and the opened inputs; Fallback decides when detection
  // finds nothing ("film", "ntsc", anything else PAL). Run after the input is opened and before the
  // output is created.
  void ApplyTarget(const std::string& Type, const std::string& Norm, const std::string& Fallback);
  // The "target" option: a type word, optionally after "pal-", "ntsc-" or "film-".
  void SetTarget(const std::string& Value);

  // Files and streams. The file operations add one entry to their table, or return false with the
  // reason in LastErrorText and the table as it was; the stream creators raise FFMpegException.
  bool OpenInputFile(const std::string& FileName);
  bool OpenOutputFile(const std::string& FileName);
  void NewVideoStream(AVFormatContext* Context);
  void NewAudioStream(AVFormatContext* Context);
  void NewSubtitleStream(AVFormatContext* Context);
  void ScanInputStreamKinds(bool& HasVideo, bool& HasAudio, bool& HasSubtitle);
  // Why input File's picture cannot be decoded, when FFmpeg took its picture stream for data; empty
  // otherwise. An output that wants a picture fails with it rather than go without one.
  std::string UndecodableVideo(int32_t File) const;

  // The size of a file in bytes, or -1 when there is no such file.
  static int64_t FileSizeOf(const std::string& FileName);

  // File tables and maps. The tables own their contexts: an opened codec is closed when its context
  // goes, so a run that fails anywhere leaves nothing open once the tables are released.
  TInputFormatPtr InputFiles[MAX_FILES];
  TCodecContextPtr InputCodecs[MAX_FILES][MAX_STREAMS];  // one decoder context per input stream
  int64_t InputTsOffsets[MAX_FILES];
  int32_t InputRateEmus[MAX_FILES];  // "re" as it was when the file was opened
  int64_t InputSizes[MAX_FILES];     // bytes when the file was opened, -1 unknown: a file that
                                     // shrinks below it is cut while it is read
  double InputTsScales[MAX_FILES][MAX_STREAMS];
  // Each file's picture and sound streams without a decoder, named in the run's log.
  std::vector<TUndecodableStream> InputUndecodable[MAX_FILES];
  int32_t InputFileCount;
  TFormatContextPtr OutputFiles[MAX_FILES];
  // The temporary file beside each output that the run writes into; it takes the output's name only
  // when the run ends with a file. Not active when the output is written directly (a device, a URL).
  TTemporaryOutput OutputTemps[MAX_FILES];
  // How each output takes its name: replacing a file of that name, or ("n") beside it.
  TPlacement OutputPlacements[MAX_FILES];
  // The name each output file took when the run put it in place (a numbered one when its own was
  // taken meanwhile); empty when it was not put in place. Kept until the engine is reset.
  std::string PlacedOutputNames[MAX_FILES];
  // Set by the owner before a run: an output that ends whole is not put in place but kept in
  // FinishedOutputs, with what was written into it, for the owner to check and place; a run cut
  // short or failed is handled as without it. Kept until the engine is reset.
  bool HoldFinishedOutputs = false;
  TFinishedOutput FinishedOutputs[MAX_FILES];
  TOutputCodec OutputCodecs[MAX_FILES][MAX_STREAMS];
  int32_t OutputFileCount;
  TStreamMap StreamMaps[MAX_STREAM_MAPS];
  int32_t StreamMapCount;
  TMetaDataMap MetaDataMaps[MAX_META_DATA_MAPS];
  int32_t MetaDataMapCount;

  // Pending option state.
  const AVInputFormat* ForcedInputFormat;
  const AVOutputFormat* ForcedOutputFormat;
  int32_t FrameWidth, FrameHeight;
  float FrameAspect;
  int32_t FramePixFmt;
  int32_t FramePadTop, FramePadBottom, FramePadLeft, FramePadRight;
  int32_t PadColor[3];
  int32_t FrameTopBand, FrameBottomBand, FrameLeftBand, FrameRightBand;
  int32_t MaxFrames[4];  // by media type: video, audio, data, subtitle
  AVRational VideoFrameRate;
  float VideoQScale;
  TMatrixPtr IntraMatrix;  // null: the encoder's own
  TMatrixPtr InterMatrix;
  std::string VideoRcOverride;  // empty: none
  int32_t VideoDisable;
  int32_t VideoDiscard;
  std::string VideoCodecName;  // empty: none
  uint32_t VideoCodecTag;
  int32_t SameQuality;
  int32_t DoDeinterlace;
  int32_t TopFieldFirst;
  int32_t IntraDcPrecision;
  int32_t LoopOutput;
  // "n": the next output file never replaces a file of its name; it takes the next free
  // "<name>-N.<ext>" when its own name is taken by the time it is complete.
  bool KeepExistingOutput;
  int32_t QpHist;
  int32_t IntraOnly;
  int32_t AudioRate;
  float AudioQScale;
  int32_t AudioDisable;
  int32_t AudioChannelCount;
  std::string AudioCodecName;
  uint32_t AudioCodecTag;
  std::string AudioLanguage;
  int32_t SubtitleDisable;
  std::string SubtitleCodecName;
  std::string SubtitleLanguage;
  float MuxPreload;
  float MuxMaxDelay;
  int64_t RecordingTime;
  int64_t StartTime;
  int64_t RecTimestamp;
  int64_t InputTsOffset;
  std::string Title, Author, Copyright, Comment, Genre, Album;
  int32_t Year, Track;
  int32_t DoHexDump, DoPktDump;
  int32_t DoPsnr;
  int32_t DoPass;
  std::string PassLogFileName;
  int32_t AudioStreamCopy, VideoStreamCopy, SubtitleStreamCopy;
  int32_t VideoSyncMethod;
  // "-enc_time_base demux": pictures are encoded in the time base of the stream they come from, not
  // one frame a step, so that with "-vsync 0" each keeps its own time (a variable-rate source too).
  bool SourceTimeBase;
  int32_t AudioSyncMethod;
  float AudioDriftThreshold;
  bool CopyTs;
  int32_t Shortest;
  int32_t VideoGlobalHeader;
  std::string VStatsFileName;  // empty: none
  TFilePtr VStatsFile;
  int32_t ProgramId;
  int32_t RateEmu;
  int32_t VideoChannel;
  std::string VideoStandard;
  int32_t VolumeScale;
  bool UsingVhook;
  int32_t Verbose;
  int32_t ThreadCount;
  int32_t InputSync;
  uint64_t LimitFileSize;
  int32_t PgmyuvHack;
  float DtsDeltaThreshold;
  int32_t SwsFlags;
  std::vector<std::string> OptionNames;  // generic options accepted so far, by library name
  // The codec options among them, for each media type whose defaults took them: the values that
  // somebody set, which an encoder's own defaults never replace.
  std::vector<std::string> CodecOptionNames[AVMEDIA_TYPE_NB];
  // Options that no generic table has but some muxer's or encoder's own table does ("muxrate",
  // "scan_offset"), with their values: each output's muxer and encoders take the ones they know.
  std::vector<std::pair<std::string, std::string>> PrivateOptions;
  int32_t OptionNameCount() const { return static_cast<int32_t>(OptionNames.size()); }
  TCodecContextPtr CodecDefaults[AVMEDIA_TYPE_NB];  // video, audio, data, subtitle, attachment
  TFormatContextPtr FormatDefaults;
  TScalerPtr ScalerDefaults;

  // Run statistics.
  int64_t VideoSize, AudioSize, ExtraSize;
  int32_t FramesDuplicated, FramesDropped;
  int64_t TimerStart;
  int32_t QpHistogram[52];

  // Frame-hook state.
  AVPixelFormat HookRgbPixFmt;
  TCustomHookPicture CustomHookPicture;  // the custom hook's bitmap, RGB picture and scalers
  TFrameHookList HookList;               // the modules of the "vhook" options, in order
  int32_t HookFrameNumber;
  THookAction HookAction;
  std::vector<std::pair<int64_t, int64_t>> HookRanges;  // start and end in microseconds, by end
  int32_t HookRangeIndex;
  int32_t HookRangeCount;
  // The "vhook" option: loads and configures the module its text names (FFmpegHooks.cpp).
  void AddVideoHook(const std::string& Text);

  // Control and results.
  std::atomic<TFFmpegThread*> WorkerThread;  // written by the starting and the worker thread
  std::atomic<bool> Running;
  std::atomic<bool> StopRequested;
  std::atomic<bool> Finished;
  std::atomic<bool> Terminated;
  bool ErrorOccurred;
  std::string ErrorMessage;
  int32_t TotalOutputDuration;  // milliseconds, -1 unknown
  std::string LastErrorText;
  int64_t ReportInterval;  // microseconds
  // A run reads and decodes on a thread of its own while the worker keeps in step, encodes and
  // writes, when it can (one input file, no limit that ends it early, more than one core). False
  // keeps the whole run on the worker; the outputs are the same either way.
  bool DecodeBesideEncode = true;
  // The thread that reads and decodes beside the worker, while there is one; 0 otherwise.
  std::atomic<uint32_t> ReaderThreadId{0};
  // The number in the names of the run's threads, as `top -H` and debuggers show them:
  // "vantaro-write<N>" for the worker (the writing side, or the whole run), "vantaro-read<N>" for the
  // thread that reads beside it; none when negative. A conversion on the caller's thread leaves
  // that thread's name alone.
  int32_t ThreadTag = -1;
  std::string ThreadName(const char* Side) const {
    return std::string("vantaro-") + Side + (ThreadTag >= 0 ? std::to_string(ThreadTag) : std::string());
  }

  TLogHandler LogHandler;
  TProgressHandler ProgressHandler;
  TTerminateHandler TerminateHandler;
  TBeforeHookHandler BeforeHookHandler;
  TCustomHookHandler CustomHookHandler;

 protected:
  void Log(int32_t Level, const std::string& Text) {
    if (LogHandler) LogHandler(this, Level, Text);
  }

 private:
  void FailStart(const std::string& Text);
  std::string TakeFormatName(const std::string& Name);
  void FreeInputFile(int32_t Index);
  // Frees the codec contexts of output Index and Context, then puts the finished file in place or
  // removes what the run should not leave (see OutputTemps).
  void ReleaseOutputFile(int32_t Index, TFormatContextPtr& Context);
  // Opens the byte output of Context for FileName: a new temporary file beside it when FileName is
  // a plain file (Temporary holds it), else FileName itself. False when it cannot be opened.
  bool OpenOutputTarget(AVFormatContext* Context, const std::string& FileName, TTemporaryOutput& Temporary);
  int32_t OutputFileIndexOf(const AVFormatContext* Context) const;
  AVStream* AddOutputStream(AVFormatContext* Context, AVMediaType Type, TOutputCodec*& Codec);
  void SetOutputMetadata(AVFormatContext* Context);
  bool IsInputFile(const std::string& FileName) const;
  void ResetInputOptions();
  void SetMatrix(const std::string& Value, TMatrixPtr& Matrix);
  void AddStreamMap(const std::string& Value);
  void AddMetaDataMap(const std::string& Value);
  void SetTimestampScale(const std::string& Value);
  void SetVStatsFileName(const std::string& Name);
  void NoOption(const std::string& Name);

  TPauseGate FPauseGate;
  // Ends when the worker has left the engine for good; the destructor waits for it.
  struct TRunEnd {
    std::mutex Lock;
    std::condition_variable Ended;
    bool Active = false;
    uint32_t ThreadId = 0;
  };
  std::shared_ptr<TRunEnd> FRunEnd = std::make_shared<TRunEnd>();

  TOpenDeadline FInputDeadline;  // bounds network opens; outlives the input contexts
  std::thread FTerminateThread;  // delivers termination for an engine stopped before it ran
  std::atomic<bool> FTerminationPending{false};
  bool FKeepOutputs = false;  // the run ended with files (finished or stopped): put them in place
};
