#pragma once
// The engine's run state: what one conversion of TCustomFFmpeg works with from the start of its
// transcode until RunConversion has closed the codecs. The records of every input file, input stream
// and output stream, the packets and frames being worked on, the hand-over between the run's two
// sides and the working buffers. Private to the engine: only its stage files (FFmpeg*.cpp) include
// it; FFmpeg.h keeps the options, the file tables and the interface, and holds this record as FRun.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "CodecHolders.h"
#include "Encoder.h"
#include "FramePool.h"
#include "FrameQueue.h"

// One per input file during a run.
struct TInputFile {
  int32_t EofReached = 0;
  int32_t FirstStream = 0;
  int32_t StreamCount = 0;
};

// One per stream of every input file during a run.
struct TInputStream {
  int32_t FileIndex = 0;
  int32_t Index = 0;
  AVStream* Stream = nullptr;
  AVCodecContext* Codec = nullptr;  // the engine's decoder context for Stream (InputCodecs owns it)
  int32_t Discard = 1;
  int32_t DecodingNeeded = 0;
  int64_t Start = 0;  // clock when reading began, for rate emulation
  uint32_t FrameCount = 0;
  bool RateEmu = false;                    // read no faster than real time
  int64_t FirstPosition = AV_NOPTS_VALUE;  // microseconds: the first packet read, for rate emulation
  // Pts, NextPts, Quality, S16Channels and S16Rate are what the writing side sees: the values of the
  // moment the frame it works on was decoded (see TWorkItem). The reading side keeps its own clock.
  int64_t NextPts = AV_NOPTS_VALUE;
  int64_t Pts = 0;
  int64_t ReadNextPts = AV_NOPTS_VALUE;  // the reading side's NextPts and Pts
  int64_t ReadPts = 0;
  int32_t IsStart = 1;

  float Quality = 0;                     // of the last decoded picture, for "sameq"
  int32_t S16Channels = 0, S16Rate = 0;  // the layout of the samples handed to DoAudioOut
  TResamplerPtr ToS16;                   // decoded samples to interleaved 16-bit ones (reading side)
  int32_t S16Format = -1, ToS16Channels = 0, ToS16Rate = 0;  // what ToS16 was made for
  TFramePool DeinterlacePool;                                // pictures of the working copies (deinterlaced, hooked)
  bool ToldMultipleFrames = false;                           // "Multiple frames in a packet" is said once a stream
};

// One per stream of every output file during a run.
struct TOutputStream {
  int32_t FileIndex = 0;
  int32_t Index = 0;
  int32_t SourceIndex = 0;
  AVStream* Stream = nullptr;
  AVCodecContext* Codec = nullptr;  // the engine's encoder context for Stream (OutputCodecs owns it)
  int32_t EncodingNeeded = 0;
  int32_t FrameNumber = 0;
  TInputStream* SyncStream = nullptr;
  int64_t SyncOpts = 0;
  int32_t VideoResample = 0;
  TScalerPtr ScaleContext;
  int32_t ResampleHeight = 0;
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
};

struct TRunState {
  // The run tables. The stream records point into the engine's file tables (the streams and their
  // codec contexts), so they go before the tables do.
  std::vector<TInputFile> InputFileTable;
  std::vector<std::unique_ptr<TInputStream>> InputStreams;
  std::vector<std::unique_ptr<TOutputStream>> OutputStreams;
  int64_t LastReportTime = 0;
  // The time the last report gave. A stream that starts writing late (audio behind the first
  // pictures) would otherwise pull the smallest position back, and the progress with it.
  double ReportedTime = 0;
  TPacketPtr Packet;        // the packet read
  TPacketPtr OutputPacket;  // a packet to write
  TFramePtr DecodedFrame;
  TFramePtr WorkFrame;                    // a processed copy of the decoded picture
  TFrameQueue* Queue = nullptr;           // while decoding runs beside encoding
  std::unique_ptr<TWorkItem> InlineItem;  // the one item of a run on one thread
  // The writing side has failed: the reading side ends at once, blocking reads give up too.
  std::atomic<bool> StopReading{false};

  // Working storage, kept for the engine's next run.
  std::vector<uint8_t> DecodeSamples;   // decoded audio as interleaved 16-bit samples
  std::vector<uint8_t> AudioBuffer;     // resampled audio
  std::vector<uint8_t> SilenceBuffer;   // audio with inserted silence
  std::vector<uint8_t> SubtitleBuffer;  // an encoded subtitle

  // Lets go of the run's records, packets and frames (the stream records first).
  void Release() {
    OutputStreams.clear();
    InputStreams.clear();
    InputFileTable.clear();
    Packet.reset();
    OutputPacket.reset();
    DecodedFrame.reset();
    WorkFrame.reset();
    InlineItem.reset();
  }
};
