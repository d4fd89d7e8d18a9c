// Conversions run by the engine itself: on a worker thread, stopped, paused, destroyed while running,
// and what they report on the way.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>

#include <time.h>

#include "AVLibraries.h"
#include "CommandLine.h"
#include "FaultSupport.h"
#include "FFmpeg.h"
#include "MediaCheck.h"
#include "TestSupport.h"

extern "C" {
#include <libavutil/log.h>
}

namespace {

using namespace std::chrono_literals;

// One engine with every report it sends recorded, and a way to wait for its end.
class TRecordedRun {
 public:
  explicit TRecordedRun(const std::vector<std::string>& CommandLine) : Engine(std::make_unique<TCustomFFmpeg>()) {
    Engine->ResetEngine();
    Engine->SetVerbosity(3);
    av_log_set_level(AV_LOG_QUIET);
    Engine->ReportInterval = 50000;
    Engine->LogHandler = [this](TCustomFFmpeg*, int32_t Level, const std::string& Text) {
      std::lock_guard<std::mutex> Guard(Lock);
      Log.emplace_back(Level, Text);
    };
    Engine->ProgressHandler = [this](TCustomFFmpeg* Sender, int32_t Frame, int32_t Fps, int32_t, float Quality, float,
                                     int64_t Size, int32_t) {
      std::lock_guard<std::mutex> Guard(Lock);
      Progress.push_back({Frame, Fps, Quality, Size});
      ProgressThread = CurrentThreadId();
      if (const uint32_t Reader = Sender->ReaderThreadId) ReaderThread = Reader;
      Changed.notify_all();
    };
    Engine->TerminateHandler = [this](TCustomFFmpeg*) {
      std::lock_guard<std::mutex> Guard(Lock);
      ++Terminations;
      TerminateThread = CurrentThreadId();
      Changed.notify_all();
    };
    ApplyCommandLine(*Engine, CommandLine);
  }
  // The engine goes first: its worker may still be reporting into the fields below.
  ~TRecordedRun() { Engine.reset(); }

  uint32_t Start() {
    TFFmpegThread* Worker = Engine->StartEngine(true, tpNormal);
    if (!Worker) return 0;
    const uint32_t Id = Worker->ThreadId();
    Worker->Resume();
    return Id;
  }
  bool WaitForProgress(int32_t MinFrame) {
    std::unique_lock<std::mutex> Guard(Lock);
    return Changed.wait_for(Guard, 60s, [&] { return !Progress.empty() && Progress.back().Frame >= MinFrame; });
  }
  bool WaitForEnd() {
    std::unique_lock<std::mutex> Guard(Lock);
    return Changed.wait_for(Guard, 120s, [&] { return Terminations > 0; });
  }
  bool Logged(const std::string& Part) {
    std::lock_guard<std::mutex> Guard(Lock);
    for (const auto& Line : Log)
      if (Line.second.find(Part) != std::string::npos) return true;
    return false;
  }

  struct TProgress {
    int32_t Frame, Fps;
    float Quality;
    int64_t Size;
  };
  std::unique_ptr<TCustomFFmpeg> Engine;
  std::mutex Lock;
  std::condition_variable Changed;
  std::vector<std::pair<int32_t, std::string>> Log;
  std::vector<TProgress> Progress;
  int Terminations = 0;
  uint32_t ProgressThread = 0, TerminateThread = 0;
  uint32_t ReaderThread = 0;  // seen during a report: the run decoded on a thread of its own
};

// The processor time this process has used so far.
std::chrono::nanoseconds ProcessorTime() {
  timespec Now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &Now);
  return std::chrono::seconds(Now.tv_sec) + std::chrono::nanoseconds(Now.tv_nsec);
}

class TranscodeRun : public ::testing::Test {
 protected:
  void SetUp() override { LoadLibrariesForTest(); }
  // Twenty seconds of RealVideo 2 with AC-3, long enough to catch a run in the middle: a copy of
  // the test's own, which it may cut.
  std::string LongInput() {
    const std::string Path = Dir.File("long.rm");
    std::filesystem::copy_file(FFmpegFixture("long.rm",
                                             "-f lavfi -i testsrc2=size=320x240:rate=25 -f lavfi -i "
                                             "sine=sample_rate=44100 -t 20 -c:v rv20 -b:v 800k "
                                             "-c:a ac3 -ac 2"),
                               Path);
    return Path;
  }
  // Two seconds at exactly 25 frames a second.
  static std::string SteadyInput() {
    return FFmpegFixture("steady.rm", "-f lavfi -i testsrc=size=160x128:rate=25 -t 2 -c:v rv20");
  }
  TTempDir Dir;
};

TEST_F(TranscodeRun, RunsOnItsWorkerAndTerminatesOnce) {
  const std::string Output = Dir.File("out.avi");
  TRecordedRun Run({"-i", RealMedia("rv30-cook-176x144.rm"), "-vcodec", "mpeg4", "-acodec", "libmp3lame", Output});
  const uint32_t Worker = Run.Start();
  ASSERT_NE(Worker, 0u);
  EXPECT_NE(Worker, CurrentThreadId());
  ASSERT_TRUE(Run.WaitForEnd());
  EXPECT_EQ(Run.TerminateThread, Worker);
  EXPECT_EQ(Run.ProgressThread, Worker);
  EXPECT_TRUE(Run.Engine->Finished);
  EXPECT_FALSE(Run.Engine->ErrorOccurred) << Run.Engine->ErrorMessage;
  EXPECT_FALSE(Run.Engine->Running);
  ASSERT_FALSE(Run.Progress.empty());
  EXPECT_GE(Run.Progress.back().Frame, 70);
  EXPECT_TRUE(Run.Logged("video:")) << "the summary line";
  EXPECT_TRUE(Run.Logged("Stream mapping:"));
  EXPECT_EQ(Run.Engine->StartEngine(true, tpNormal), nullptr);  // a run happens once
  // Destroying the engine waits for its worker: a second termination would have come by now.
  Run.Engine.reset();
  EXPECT_EQ(Run.Terminations, 1);
  EXPECT_EQ(DecodeErrors(Output), "");
}

TEST_F(TranscodeRun, StopMidRunStillFinishesTheFile) {
  const std::string Input = LongInput(), Output = Dir.File("stopped.mp4");
  TRecordedRun Run({"-i", Input, "-vcodec", "mpeg4", "-acodec", "libfaac", Output});
  Run.Start();
  ASSERT_TRUE(Run.WaitForProgress(20));
  Run.Engine->RequestStop();
  ASSERT_TRUE(Run.WaitForEnd());
  EXPECT_FALSE(Run.Engine->Finished);
  EXPECT_FALSE(Run.Engine->ErrorOccurred) << Run.Engine->ErrorMessage;
  EXPECT_EQ(DecodeErrors(Output), "");  // the trailer was written
  const double Seconds = DecodedDuration(Output, "video");
  EXPECT_GT(Seconds, 0.5);
  EXPECT_LT(Seconds, 19.0);
}

TEST_F(TranscodeRun, PauseHoldsTheConversionUntilResumed) {
  const std::string Input = LongInput(), Output = Dir.File("paused.avi");
  TRecordedRun Run({"-i", Input, "-vcodec", "mpeg4", "-an", Output});
  Run.Start();
  ASSERT_TRUE(Run.WaitForProgress(10));
  Run.Engine->PauseEngine();
  // The worker comes to its pause gate and waits there, wherever the turn under way was.
  ASSERT_TRUE(Run.Engine->WaitUntilPaused(60s));
  int32_t HeldFrame;
  {
    std::lock_guard<std::mutex> Guard(Run.Lock);
    HeldFrame = Run.Progress.back().Frame;
    EXPECT_EQ(Run.Terminations, 0);
  }
  EXPECT_TRUE(Run.Engine->Running);
  EXPECT_LT(HeldFrame, 500);  // well before the end
  Run.Engine->ResumeEngine();
  ASSERT_TRUE(Run.WaitForEnd());
  EXPECT_TRUE(Run.Engine->Finished);
  EXPECT_NEAR(DecodedDuration(Output, "video"), 20.0, 0.5);
}

TEST_F(TranscodeRun, DestroyingARunningEngineWaitsForItsWorker) {
  const std::string Input = LongInput(), Output = Dir.File("destroyed.avi");
  TRecordedRun Run({"-i", Input, "-vcodec", "mpeg4", "-acodec", "libmp3lame", Output});
  Run.Start();
  ASSERT_TRUE(Run.WaitForProgress(10));
  Run.Engine.reset();  // stops the run and waits for it; the worker must not touch the freed engine
  EXPECT_EQ(Run.Terminations, 1);
  EXPECT_EQ(DecodeErrors(Output), "");
}

TEST_F(TranscodeRun, FrameRateSyncDuplicatesAndDrops) {
  const std::string Input = SteadyInput();
  const struct {
    const char* Rate;
    bool Duplicates, Drops;
    int Frames;
  } Cases[] = {{"50", true, false, 100}, {"10", false, true, 20}, {"25", false, false, 50}};
  for (const auto& Case : Cases) {
    const std::string Output = Dir.File(std::string("sync-") + Case.Rate + ".avi");
    TRecordedRun Run({"-i", Input, "-r", Case.Rate, "-vcodec", "mpeg4", Output});
    Run.Start();
    ASSERT_TRUE(Run.WaitForEnd());
    EXPECT_EQ(Run.Engine->FramesDuplicated > 0, Case.Duplicates) << Case.Rate;
    EXPECT_EQ(Run.Engine->FramesDropped > 0, Case.Drops) << Case.Rate;
    EXPECT_EQ(Run.Logged("dup!"), Case.Duplicates) << Case.Rate;
    EXPECT_NEAR(Run.Progress.back().Frame, Case.Frames, 2) << Case.Rate;
    EXPECT_NEAR(DecodedDuration(Output, "video"), 2.0, 0.15) << Case.Rate;
  }
  // Without synchronisation every decoded picture is written once.
  TRecordedRun Run(
      {"-i", RealMedia("rv30-cook-176x144.rm"), "-an", "-vsync", "0", "-vcodec", "mpeg4", Dir.File("nosync.avi")});
  Run.Start();
  ASSERT_TRUE(Run.WaitForEnd());
  EXPECT_EQ(Run.Engine->FramesDuplicated + Run.Engine->FramesDropped, 0);
  EXPECT_EQ(Run.Progress.back().Frame, 63);  // the file holds 63 pictures, 80 ms apart
}

// Codecs run with the libraries' automatic thread count. H.264 decodes on several threads, so a
// decoder that handed pictures back late would show here as duplicated pictures or a longer file.
TEST_F(TranscodeRun, ThreadedCodecsKeepEveryPictureInStep) {
  const std::string Input =
      FFmpegFixture("h264.mkv", "-f lavfi -i testsrc2=size=320x240:rate=25 -t 2 -c:v libx264 -bf 0");
  const std::string Output = Dir.File("threaded.avi");
  TRecordedRun Run({"-i", Input, "-vcodec", "mpeg4", Output});
  Run.Start();
  ASSERT_TRUE(Run.WaitForEnd());
  EXPECT_EQ(Run.Engine->FramesDuplicated + Run.Engine->FramesDropped, 0);
  EXPECT_EQ(Run.Progress.back().Frame, 50);
  EXPECT_EQ(DecodeErrors(Output), "");
  EXPECT_NEAR(DecodedDuration(Output, "video"), 2.0, 0.05);
}

TEST_F(TranscodeRun, AudioOnlyProgressHasNoPictureValues) {
  TRecordedRun Run({"-i", RealMedia("cook-44k-event.rm"), "-vn", "-acodec", "libmp3lame", Dir.File("a.mp3")});
  Run.Start();
  ASSERT_TRUE(Run.WaitForEnd());
  ASSERT_FALSE(Run.Progress.empty());
  for (const auto& Report : Run.Progress) {
    EXPECT_EQ(Report.Frame, -1);
    EXPECT_EQ(Report.Fps, -1);
    EXPECT_EQ(Report.Quality, -1.0f);
  }
  EXPECT_GT(Run.Progress.back().Size, 100000);
  EXPECT_TRUE(Run.Logged("video:0kB audio:"));
}

TEST_F(TranscodeRun, LateAudioIsPaddedWithSilence) {
  // (Matroska keeps the late start; FFmpeg's RealMedia writer would move the audio to 0.)
  const std::string Input = FFmpegFixture("late.mkv",
                                          "-f lavfi -i testsrc=size=160x128:rate=25 -itsoffset 0.5 "
                                          "-f lavfi -i sine=sample_rate=44100 -t 2 "
                                          "-c:v mpeg4 -c:a mp2 -ac 2");
  const std::string Output = Dir.File("late.wav");
  TRecordedRun Run({"-i", Input, "-vn", "-async", "1", "-acodec", "pcm_s16le", Output});
  Run.Start();
  ASSERT_TRUE(Run.WaitForEnd());
  EXPECT_FALSE(Run.Engine->ErrorOccurred) << Run.Engine->ErrorMessage;
  EXPECT_TRUE(Run.Logged("audio samples of silence"));
  const TProbedFile File = ProbeWithFFprobe(Output);
  ASSERT_NE(File.First("audio"), nullptr);
  // The output starts at 0: half a second of silence, then the input's audio up to where it ended.
  EXPECT_NEAR(DecodedDuration(Output, "audio"), DecodedDuration(Input, "audio"), 0.1);
}

TEST_F(TranscodeRun, VideoStatisticsGetALinePerFrame) {
  const std::string Stats = Dir.File("stats.log");
  TRecordedRun Run({"-i", SteadyInput(), "-vstats_file", Stats, "-vcodec", "mpeg4", Dir.File("v.avi")});
  Run.Start();
  ASSERT_TRUE(Run.WaitForEnd());
  std::ifstream File(Stats);
  std::string Line;
  int Lines = 0;
  while (std::getline(File, Line)) {
    EXPECT_EQ(Line.rfind("frame= ", 0), 0u) << Line;
    EXPECT_NE(Line.find(" type= "), std::string::npos) << Line;
    ++Lines;
  }
  EXPECT_EQ(Lines, Run.Progress.back().Frame);
}

TEST_F(TranscodeRun, WriteFailureEndsTheRunWithItsMessage) {
  // /dev/full takes the header into its buffer and then refuses every byte, like a full disk.
  TRecordedRun Run({"-i", RealMedia("rv30-cook-176x144.rm"), "-f", "avi", "-vcodec", "mpeg4", "-an", "/dev/full"});
  Run.Start();
  ASSERT_TRUE(Run.WaitForEnd());
  EXPECT_TRUE(Run.Engine->ErrorOccurred);
  EXPECT_NE(Run.Engine->ErrorMessage.find("No space left on device"), std::string::npos) << Run.Engine->ErrorMessage;
  EXPECT_TRUE(std::filesystem::exists("/dev/full"));
}

TEST_F(TranscodeRun, DamagedInputsConvertWhatCanBeDecoded) {
  std::ifstream Real(RealMedia("ffmpeg-made-rv10-dnet.rm"), std::ios::binary);
  const std::string Bytes((std::istreambuf_iterator<char>(Real)), std::istreambuf_iterator<char>());
  std::string Scribbled = Bytes;
  for (std::size_t I = 150000; I < 160000; ++I) Scribbled[I] = static_cast<char>(I * 131);
  WriteFile(Dir.File("cut.rm"), Bytes.substr(0, 200000));
  WriteFile(Dir.File("scribbled.rm"), Scribbled);
  const struct {
    const char* Name;
    double Seconds;
  } Cases[] = {{"cut.rm", 2.4}, {"scribbled.rm", 5.5}};
  for (const auto& Case : Cases) {
    const std::string Output = Dir.File(std::string(Case.Name) + ".avi");
    TRecordedRun Run({"-i", Dir.File(Case.Name), "-vcodec", "mpeg4", "-acodec", "libmp3lame", Output});
    Run.Start();
    ASSERT_TRUE(Run.WaitForEnd()) << Case.Name;
    EXPECT_TRUE(Run.Engine->Finished) << Case.Name << ": " << Run.Engine->ErrorMessage;
    EXPECT_NEAR(DecodedDuration(Output, "video"), Case.Seconds, 0.3) << Case.Name;
  }
}

TEST_F(TranscodeRun, StreamCopyKeepsEveryPacket) {
  // (FFmpeg 5.1 writes RealVideo into no container that reads it back, so the video is MPEG-4 here.)
  const std::string Made = FFmpegFixture("made.avi",
                                         "-f lavfi -i testsrc=size=160x128:rate=25 -f lavfi -i "
                                         "sine=sample_rate=44100 -t 3 -c:v mpeg4 -g 12 -c:a libmp3lame");
  const struct {
    std::string Input, Args, Output, Type;
  } Cases[] = {
      {Made, "-vcodec copy -acodec copy", Dir.File("copy.mkv"), "v"},
      {Made, "-vcodec copy -acodec copy", Dir.File("copy.mkv"), "a"},
      {RealMedia("dnet-mono-11k.ra"), "-vn -acodec copy", Dir.File("copy.ac3"), "a"},
  };
  const auto Packets = [](const std::string& File, const std::string& Type) {
    return RunCommand("ffprobe -v error -select_streams " + Type +
                      " -count_packets -show_entries stream=nb_read_packets -of csv=p=0 '" + File + "'")
        .Output;
  };
  for (const auto& Case : Cases) {
    std::vector<std::string> CommandLine{"-i", Case.Input};
    for (const std::string& Word : Split(Case.Args, ' ')) CommandLine.push_back(Word);
    CommandLine.push_back(Case.Output);
    TRecordedRun Run(CommandLine);
    Run.Start();
    ASSERT_TRUE(Run.WaitForEnd());
    EXPECT_TRUE(Run.Engine->Finished) << Run.Engine->ErrorMessage;
    EXPECT_EQ(DecodeErrors(Case.Output), "") << Case.Output;
    EXPECT_EQ(Packets(Case.Output, Case.Type), Packets(Case.Input, Case.Type)) << Case.Output << " " << Case.Type;
  }
}

TEST_F(TranscodeRun, CopiedAudioCannotChangeItsVolume) {
  TRecordedRun Run({"-i", RealMedia("dnet-mono-11k.ra"), "-vn", "-acodec", "copy", "-vol", "512", Dir.File("a.ra")});
  Run.Start();
  ASSERT_TRUE(Run.WaitForEnd());
  EXPECT_TRUE(Run.Engine->ErrorOccurred);
  EXPECT_EQ(Run.Engine->ErrorMessage, "-acodec copy and -vol are incompatible (frames are not decoded)");
  EXPECT_FALSE(std::filesystem::exists(Dir.File("a.ra")));
}

TEST_F(TranscodeRun, SubtitlesAreEncodedWithTheirTimes) {
  const std::string Text =
      BytesFixture("lines.srt", "1\n00:00:00,500 --> 00:00:01,500\nHello\n\n2\n00:00:02,000 --> 00:00:03,000\nWorld\n");
  const std::string Input = FFmpegFixture("subtitled.mkv", "-f lavfi -i testsrc=size=160x128:rate=25 -i " +
                                                               ShellQuoted(Text) + " -t 4 -c:v mpeg4 -c:s ass");
  const std::string Output = Dir.File("out.mkv");
  TRecordedRun Run({"-i", Input, "-vcodec", "mpeg4", "-scodec", "ass", Output});
  Run.Start();
  ASSERT_TRUE(Run.WaitForEnd());
  EXPECT_TRUE(Run.Engine->Finished) << Run.Engine->ErrorMessage;
  const std::string Events = RunCommand("ffmpeg -v error -i '" + Output + "' -map 0:s -f ass - 2>&1").Output;
  EXPECT_NE(Events.find("Dialogue: 0,0:00:00.50,0:00:01.50,Default,,0,0,0,,Hello"), std::string::npos) << Events;
  EXPECT_NE(Events.find("Dialogue: 0,0:00:02.00,0:00:03.00,Default,,0,0,0,,World"), std::string::npos) << Events;
}

}  // namespace

// A run reads and decodes on a thread of its own while the worker keeps in step, encodes and writes.
// Whether it does or not, the file comes out the same, byte for byte: duplicating and dropping
// pictures, audio sync, volume and deinterlacing decide on the clocks the frame was decoded with.
TEST_F(TranscodeRun, DecodingBesideEncodingWritesTheSameFile) {
  const std::string Long = LongInput();
  const std::string Copied = FFmpegFixture("copied.avi",
                                           "-f lavfi -i testsrc=size=160x128:rate=25 -f lavfi -i "
                                           "sine=sample_rate=44100 -t 4 -c:v mpeg4 -g 12 -c:a pcm_s16le");
  const struct {
    std::vector<std::string> Options;
    bool Long;  // long enough for a report while both threads run
  } Cases[] = {
      {{"-i", RealMedia("rv30-cook-176x144.rm"), "-vcodec", "mpeg4", "-acodec", "mp2"}, false},
      {{"-i", Long, "-r", "30", "-deinterlace", "-vol", "400", "-async", "1", "-vcodec", "mpeg4", "-acodec", "mp2",
        "-ar", "22050"},
       true},
      {{"-i", Copied, "-vcodec", "copy", "-acodec", "mp2", "-ac", "1"}, false},
  };
  int CaseNumber = 0;
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Options[1]);
    std::string Outputs[2];
    for (int Beside = 0; Beside < 2; ++Beside) {
      Outputs[Beside] = Dir.File("same-" + std::to_string(CaseNumber) + (Beside ? "-beside.avi" : "-one.avi"));
      std::vector<std::string> Options = Case.Options;
      Options.insert(Options.end(), {"-flags", "+bitexact", "-fflags", "+bitexact", Outputs[Beside]});
      TRecordedRun Run(Options);
      Run.Engine->DecodeBesideEncode = Beside != 0;
      Run.Start();
      ASSERT_TRUE(Run.WaitForEnd());
      EXPECT_TRUE(Run.Engine->Finished) << Run.Engine->ErrorMessage;
      if (!Beside) {
        EXPECT_EQ(Run.ReaderThread, 0u);
      } else if (Case.Long && std::thread::hardware_concurrency() > 1) {
        EXPECT_NE(Run.ReaderThread, 0u);
      }
    }
    const std::string One = FileBytes(Outputs[0]), Two = FileBytes(Outputs[1]);
    EXPECT_GT(One.size(), 10000u);
    EXPECT_TRUE(One == Two) << One.size() << " and " << Two.size() << " bytes";
    EXPECT_EQ(DecodeErrors(Outputs[1]), "");
    ++CaseNumber;
  }
}

// A paused run holds both its threads without using the processor, and a stop ends it from there
// with a finished file and no thread left behind.
TEST_F(TranscodeRun, PausedRunUsesNoProcessorAndStopsFromThere) {
  const std::string Input = LongInput(), Output = Dir.File("paused-stopped.avi");
  TRecordedRun Run({"-i", Input, "-vcodec", "mpeg4", "-acodec", "mp2", Output});
  Run.Start();
  ASSERT_TRUE(Run.WaitForProgress(10));
  Run.Engine->PauseEngine();
  ASSERT_TRUE(Run.Engine->WaitUntilPaused(60s));
  std::this_thread::sleep_for(300ms);  // the reading side fills what room the queue has, then waits
  const auto Before = ProcessorTime();
  std::this_thread::sleep_for(500ms);
  EXPECT_LT(ProcessorTime() - Before, 50ms);
  Run.Engine->RequestStop();
  ASSERT_TRUE(Run.WaitForEnd());
  EXPECT_FALSE(Run.Engine->Finished);
  EXPECT_FALSE(Run.Engine->ErrorOccurred) << Run.Engine->ErrorMessage;
  EXPECT_EQ(DecodeErrors(Output), "");
  EXPECT_LT(DecodedDuration(Output, "video"), 19.0);
}

// The reading side fails (its input is cut while it is read): the run ends with that failure, after
// the writing side has stopped, and no thread outlives it.
TEST_F(TranscodeRun, ReadingFailureEndsTheRun) {
  const std::string Input = LongInput(), Output = Dir.File("cut-while-read.avi");
  TRecordedRun Run({"-i", Input, "-vcodec", "mpeg4", "-acodec", "mp2", Output});
  Run.Start();
  ASSERT_TRUE(Run.WaitForProgress(10));
  std::filesystem::resize_file(Input, std::filesystem::file_size(Input) / 2);
  ASSERT_TRUE(Run.WaitForEnd());
  EXPECT_TRUE(Run.Engine->ErrorOccurred);
  EXPECT_NE(Run.Engine->ErrorMessage.find("cut short while it was read"), std::string::npos)
      << Run.Engine->ErrorMessage;
  EXPECT_FALSE(std::filesystem::exists(Output));  // a failed run leaves no output behind
  Run.Engine.reset();
  EXPECT_EQ(Run.Terminations, 1);
}
