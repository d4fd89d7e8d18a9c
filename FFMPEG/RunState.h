#pragma once
// The engine's run: what one conversion of TCustomFFmpeg works with from the start of its transcode
// until RunConversion has closed the codecs. The records of every input file, input stream and
// output stream, the packets and frames being worked on, the hand-over between the run's two sides,
// the working buffers, and the run class TRun whose methods do the work. Private to the engine:
// only the run's own files (Run*.cpp) and FFmpeg.cpp, which makes the run, include it; FFmpeg.h
// keeps the options, the file tables and the interface.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "CodecHolders.h"
#include "Encoder.h"
#include "FramePool.h"
#include "FFmpeg.h"
#include "WorkQueue.h"

// One per input file during a run.
struct TInputFile {
  int32_t EofReached = 0;
  int32_t FirstStream = 0;
  int32_t StreamCount = 0;
};

// One per stream of every input file during a run. The set-up writes it before the sides start;
// from then on each side writes only its own record, Reading or Writing, and reads the rest.
struct TInputStream {
  int32_t FileIndex = 0;
  int32_t Index = 0;
  AVStream* Stream = nullptr;
  AVCodecContext* Codec = nullptr;  // the engine's decoder context for Stream (InputCodecs owns it)
  int32_t Discard = 1;
  int32_t DecodingNeeded = 0;
  bool RateEmu = false;  // read no faster than real time
  // The input streams whose clocks a work item of this stream carries: this one, and the sync stream
  // of each output it feeds (the only clocks the writing side reads for such an item).
  std::vector<int32_t> ClockStreams;

  // The reading side's, on the thread that reads and decodes.
  struct TReading {
    TInputClock Clock;                                     // of the picture or samples decoded last (microseconds)
    int64_t Start = 0;                                     // rate emulation: clock when reading began
    int64_t FirstPosition = AV_NOPTS_VALUE;                // rate emulation: the first packet read, in microseconds
    TResamplerPtr ToS16;                                   // decoded samples to interleaved 16-bit ones
    int32_t S16Format = -1, S16Channels = 0, S16Rate = 0;  // what ToS16 was made for
    bool ToldMultipleFrames = false;                       // "Multiple frames in a packet" is said once
  } Reading;

  // The writing side's, on the worker.
  struct TWriting {
    TInputClock Clock;  // as it was when the work item in hand was made
    int32_t IsStart = 1;
    float Quality = 0;                     // of the picture in hand, for "sameq"
    int32_t S16Channels = 0, S16Rate = 0;  // the layout of the samples in hand
    TFramePool DeinterlacePool;            // pictures of the working copies (deinterlaced, hooked)
  } Writing;
};

// One per stream of every output file during a run. Written by the set-up, then by the writing side
// only; the reading side reads where an output stands when the run has one thread (ChooseInputFile).
struct TOutputStream {
  int32_t FileIndex = 0;
  int32_t Index = 0;
  int32_t SourceIndex = 0;
  AVStream* Stream = nullptr;
  AVCodecContext* Codec = nullptr;  // the engine's encoder context for Stream (OutputCodecs owns it)
  int32_t EncodingNeeded = 0;
  int32_t FrameNumber = 0;
  TInputStream* SyncStream = nullptr;  // the input stream it keeps in step with, by default its source
  int32_t SyncIndex = 0;               // its place in the run's table
  int64_t SyncOpts = 0;
  int32_t VideoResample = 0;
  TScalerPtr ScaleContext;
  int32_t VideoCrop = 0;
  int32_t TopBand = 0;
  int32_t LeftBand = 0;
  int32_t VideoPad = 0;
  int32_t PadTop = 0;
  int32_t PadBottom = 0;
  int32_t PadLeft = 0;
  int32_t PadRight = 0;
  int32_t AudioResample = 0;
  TResamplerPtr AudioResampler;
  int32_t ResamplerChannels = 0, ResamplerRate = 0;  // the decoded layout AudioResampler was made for
  TAudioFifoPtr AudioFifo;
  TFilePtr PassLogFile;
  std::string PassLogFileName;  // the two-pass statistics file of this stream, when it has one

  std::unique_ptr<TEncoder> Encoder;      // the opened encoder, FFmpeg's or the project's
  TResamplerPtr ToEncoderFormat;          // 16-bit samples to the encoder's sample format
  TFramePtr EncodeFrame;                  // the frame handed to the encoder, reused
  TFramePool PicturePool;                 // buffers of scaled or padded pictures, or of audio
  int64_t LastPts = INT64_MIN;            // of the last picture given to the encoder
  int64_t NextAudioPts = AV_NOPTS_VALUE;  // of the next samples given to the encoder
  bool Drained = false;                   // the encoder has been flushed
  // What the encoder said of its last packet (quality statistics side data).
  int32_t LastQuality = -1;  // lambda; -1 before the first packet
  int32_t LastPictType = 0;
  uint64_t LastErrors[3] = {};  // sum of squared errors of Y, U and V, when asked for
  uint64_t TotalErrors[3] = {};
  double WrittenUntil = 0;  // seconds: end of the last packet written
  int64_t PacketsWritten = 0;
  int64_t SamplesEncoded = 0;  // sound samples per channel given to the encoder
};

// Thrown on the reading side when the writing side has given up: the reading ends without a word,
// the writing side's own failure is what the run reports.
struct TReadingStopped {};

// A failed write says what the system said ("No space left on device"); the texts for failed
// openings would blame the input file.
std::string WriteErrorText(const std::string& What, int Code);

// One conversion of an engine: made by TCustomFFmpeg::RunConversion, it sets the run up from the
// engine's files and options, runs its two sides and writes the trailers; its records and working
// storage go with it. The methods are grouped by the file that holds them; each file calls only
// into the files listed before it (RunLoop.cpp, at the top, into all of them).
class TRun {
 public:
  explicit TRun(TCustomFFmpeg& Owner);
  ~TRun();
  TRun(const TRun&) = delete;
  TRun& operator=(const TRun&) = delete;

  // The whole run (RunLoop.cpp): set-up, the two sides, trailers. Raises FFMpegException.
  void Transcode();

 private:
  TCustomFFmpeg& Engine;

  // ---- The run tables. The stream records point into the engine's file tables (the streams and
  // their codec contexts), so they go before the tables do.
  std::vector<TInputFile> InputFileTable;
  std::vector<std::unique_ptr<TInputStream>> InputStreams;
  std::vector<std::unique_ptr<TOutputStream>> OutputStreams;
  TWorkQueue* Queue = nullptr;            // while the reading side has a thread of its own
  std::unique_ptr<TWorkItem> InlineItem;  // the one item of a run on one thread
  // The writing side has failed: the reading side ends at once, blocking reads give up too.
  std::atomic<bool> StopReading{false};

  // The reading side's, on the thread that reads and decodes.
  struct TReadState {
    TPacketPtr Packet;  // the packet read
    TFramePtr DecodedFrame;
    std::vector<uint8_t> DecodeSamples;  // decoded audio as interleaved 16-bit samples
    // The inputs' timestamp offsets (InputTsOffsets as the files were opened), mended where a
    // stream's timestamps leap.
    int64_t TsOffsets[MAX_FILES] = {};
  } Read;

  // The writing side's, on the worker.
  struct TWriteState {
    TPacketPtr Packet;                    // a packet to write
    TFramePtr WorkFrame;                  // a processed copy of the decoded picture
    std::vector<uint8_t> AudioBuffer;     // resampled audio
    std::vector<uint8_t> SilenceBuffer;   // audio with inserted silence
    std::vector<uint8_t> SubtitleBuffer;  // an encoded subtitle
    int64_t LastReportTime = 0;
    // The time the last report gave. A stream that starts writing late (audio behind the first
    // pictures) would otherwise pull the smallest position back, and the progress with it.
    double ReportedTime = 0;
  } Write;

  // A stop was requested, or the writing side has failed: the reading side ends.
  bool ReadingStopped() const { return Engine.StopRequested || StopReading; }
  // The inputs' interrupt callback while the run lasts: a read that waits for data gives up then.
  static int CheckStop(void* Opaque);

  // ---- RunEncode.cpp: encoding and writing packets.
  // Sends Frame (null: drain) to the stream's encoder and writes every packet it gives back;
  // returns the size of the last packet written, 0 when none.
  int EncodeAndWrite(TOutputStream& Ost, const AVFrame* Frame);
  void WriteFrame(TOutputStream& Ost, AVPacket* Packet);
  // How far an output stream has come, in seconds.
  double OutputPosition(const TOutputStream& Ost) const;

  // ---- RunReport.cpp: progress reports, the summary at the end, the video statistics file.
  void PrintReport(bool IsLast);
  void DoVideoStats(TOutputStream& Ost, int FrameSize);

  // ---- RunHooks.cpp: whether the modules run for the picture at Timestamp, and running the
  // custom hook or the modules on the working picture.
  void DecideHookAction(int64_t Timestamp);
  void RunFrameHooks(AVFrame* Picture, int64_t Timestamp);

  // ---- RunVideo.cpp, RunAudio.cpp, RunSubtitle.cpp: what each kind of output does with what
  // it is given.
  void PreProcessVideoFrame(TInputStream& Ist, AVFrame* Frame);
  int DoVideoOut(TOutputStream& Ost, TInputStream& Ist, AVFrame* Frame);
  bool PrepareVideoPicture(TOutputStream& Ost, AVFrame* Frame);
  void DoAudioOut(TOutputStream& Ost, TInputStream& Ist, const uint8_t* Data, int Size);
  // Data after SilenceBytes of silence, in the run's silence buffer.
  const uint8_t* WithSilenceBefore(const uint8_t* Data, int Size, int SilenceBytes);
  void EncodeAudioSamples(TOutputStream& Ost, const uint8_t* Samples, int Count);
  void DoSubtitleOut(TOutputStream& Ost, TInputStream& Ist, AVSubtitle* Subtitle, int64_t Pts);

  // ---- RunWrite.cpp: the writing side. Takes the work items in order, keeps in step, encodes and
  // writes, drains the encoders and writes the trailers.
  void HandleWorkItem(TWorkItem& Item);
  void CopyPacket(TOutputStream& Ost, TInputStream& Ist, const AVPacket* Packet);
  void DrainEncoders(int32_t IstIndex);
  void ReportIfDue();
  void FinishRun();

  // ---- RunRead.cpp: the reading side. Chooses the input, reads packets, mends their timestamps,
  // decodes, and makes a work item of each picture, block of samples, subtitle, copied packet and
  // end of a stream; hands each to the writing side (the queue, or at once on one thread).
  int32_t ChooseInputFile();  // -1: the loop ends
  void ReadInputs();
  // Rate emulation: waits until the clock has caught up with the packet's place in its stream.
  void PaceInput(TInputStream& Ist, const AVPacket* Packet);
  void DrainDecoders();
  // Decodes Packet of input stream IstIndex (or copies it) for every output stream it feeds; no
  // packet drains the decoder. -1 when decoding failed.
  int OutputPacket(TInputStream& Ist, int32_t IstIndex, const AVPacket* Packet);
  int ConvertToS16(TInputStream& Ist, AVFrame* Frame);
  bool FeedsStreams(int32_t IstIndex, bool Encoded) const;
  TWorkItem* NewWorkItem(TWorkKind Kind, int32_t IstIndex);
  void SubmitWorkItem(TWorkItem& Item);

  // ---- RunSetup.cpp: the run tables, which input stream feeds which output stream, the codec
  // parameters of every output stream, opening the codecs and writing the headers.
  void SetUp();
  void SetUpInputTables();
  void ChooseSources();
  void SetUpCodecParameters(TOutputStream& Ost);
  void OpenPassLogFile(TOutputStream& Ost, int32_t Position);
  void OpenCodecs();
  // A video encoder is told the lowest level its stream fits (VideoLevels.h), and the log says which.
  void DeclareVideoLevel(TOutputStream& Ost, const AVCodec* Codec, const TOutputCodec& Output,
                         const AVDictionary* EncoderOptions);
  void WriteHeaders();

  // ---- RunLoop.cpp: the two sides, on two threads (see TCustomFFmpeg::DecodeBesideEncode) or one.
  void RunMainLoop();
  bool CanDecodeBesideEncode() const;
};
