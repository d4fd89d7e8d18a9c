#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <mutex>
#include <thread>

#include "EngineFixture.h"
#include "FaultSupport.h"
#include "MediaCheck.h"
#include "MediaContent.h"
#include "ReportTimes.h"

namespace {

using FFmpegEngine = EngineTest;

const std::string Sample = RealMedia("rv30-cook-176x144.rm");

// Raw sound says neither its rate nor its channels: without -ar and -ac it is read as 44.1 kHz
// stereo, and without -vol, -async or a time limit every sample comes through as it was.
TEST_F(FFmpegEngine, RawSoundWithoutOptionsIsReadAsCdStereoAndKeptWhole) {
  TTempDir Dir;
  // A second of noise: a volume change, a resampling or a lost frame shows in the samples.
  std::vector<int16_t> Samples(44100 * 2);
  std::string Bytes;
  uint32_t Seed = 12345;
  for (int16_t& Value : Samples) {
    Seed = Seed * 1664525u + 1013904223u;
    Value = static_cast<int16_t>(Seed >> 16);
    Bytes += static_cast<char>(Value & 0xFF);
    Bytes += static_cast<char>((Value >> 8) & 0xFF);
  }
  const std::string Raw = Dir.File("noise.pcm"), Output = Dir.File("noise.wav");
  WriteFile(Raw, Bytes);
  ASSERT_EQ(ConvertInProcess("-f s16le -i " + Raw + " -acodec pcm_s16le " + Output), "");
  const TSound Sound = DecodeSound(Output);
  EXPECT_EQ(Sound.Rate, 44100);
  EXPECT_EQ(Sound.Channels, 2);
  ASSERT_EQ(Sound.Samples.size(), Samples.size());
  std::size_t Changed = 0;
  for (std::size_t I = 0; I < Samples.size(); ++I) Changed += Sound.Samples[I] != Samples[I];
  EXPECT_EQ(Changed, 0u);
}

// Program streams start after the preload, transport streams after the longest a muxer may hold a
// packet back: unset, they are what -muxpreload 0.5 and -muxdelay 0.7 give, byte for byte.
TEST_F(FFmpegEngine, MuxTimingsWithoutOptionsAreTheDefaults) {
  TTempDir Dir;
  struct TCase {
    std::string Extension, Default, Shorter;
  };
  const TCase Cases[] = {
      {"mpg", "-muxpreload 0.5", "-muxpreload 0.1"},
      {"ts", "-muxdelay 0.7", "-muxdelay 0.1"},
  };
  for (const TCase& Case : Cases) {
    const auto Convert = [&](const std::string& Name, const std::string& Options) {
      const std::string Output = Dir.File(Name + "." + Case.Extension);
      EXPECT_EQ(ConvertInProcess("-i " + Sample + " -t 1 " + Options + " " + Output), "") << Output;
      return Output;
    };
    const std::string Unset = Convert("unset", ""), Default = Convert("default", Case.Default),
                      Shorter = Convert("shorter", Case.Shorter);
    EXPECT_TRUE(FileBytes(Unset) == FileBytes(Default)) << Case.Extension;
    // The option moves the start, so the sameness above says something.
    const TProbedFile UnsetProbe = ProbeWithFFprobe(Unset), ShorterProbe = ProbeWithFFprobe(Shorter);
    ASSERT_NE(UnsetProbe.First("video"), nullptr) << Case.Extension;
    ASSERT_NE(ShorterProbe.First("video"), nullptr) << Case.Extension;
    EXPECT_GT(UnsetProbe.First("video")->StartTime - ShorterProbe.First("video")->StartTime, 0.3) << Case.Extension;
  }
}

// A GIF plays once unless -loop_output asks for more (the muxer on its own would loop for ever).
TEST_F(FFmpegEngine, GifLoopsOnlyWhenAsked) {
  TTempDir Dir;
  const struct {
    const char* Options;
    bool Loops;
  } Cases[] = {{"", false}, {"-loop_output 0", true}, {"-loop_output 3", true}};
  int Number = 0;
  for (const auto& Case : Cases) {
    const std::string Output = Dir.File("clip" + std::to_string(Number++) + ".gif");
    ASSERT_EQ(ConvertInProcess("-i " + Sample + " -an -t 0.5 " + Case.Options + " " + Output), "") << Case.Options;
    const std::string Bytes = FileBytes(Output);
    ASSERT_EQ(Bytes.rfind("GIF89a", 0), 0u) << Case.Options;
    // The application extension that makes a viewer repeat the picture sequence.
    EXPECT_EQ(Bytes.find("NETSCAPE2.0") != std::string::npos, Case.Loops) << Case.Options;
  }
}

// A run that is given no interval reports its progress twice a second.
TEST_F(FFmpegEngine, ProgressComesTwiceASecondByDefault) {
  TTempDir Dir;
  TReportTimes Times;
  Engine.ProgressHandler = [&Times](TCustomFFmpeg*, int32_t, int32_t, int32_t, float, float, int64_t, int32_t) {
    Times.Stamp();
  };
  // Read at its own pace, the input lasts long enough for a few reports.
  ASSERT_EQ(ConvertWith(Engine, {"-re", "-i", Sample, "-t", "2.5", "-an", "-vcodec", "mpeg4", Dir.File("paced.avi")}),
            "");
  Times.ExpectEvery(std::chrono::milliseconds(500));
}

TEST_F(FFmpegEngine, ResetAllocatesTheOptionTablesAndRestoresDefaults) {
  for (int Type = 0; Type < AVMEDIA_TYPE_NB; ++Type) {
    ASSERT_NE(Engine.CodecDefaults[Type], nullptr);
    EXPECT_EQ(Engine.CodecDefaults[Type]->codec_type, Type);
  }
  EXPECT_NE(Engine.FormatDefaults, nullptr);
  EXPECT_NE(Engine.ScalerDefaults, nullptr);

  Engine.SetOption("s", "320x240");
  Engine.SetOption("vcodec", "mpeg4");
  Engine.SetOption("intra_matrix", "1" + std::string(63, ','));
  Engine.SetOption("g", "48");
  Engine.ResetEngine();
  EXPECT_EQ(Engine.FrameWidth, 0);
  EXPECT_EQ(Engine.VideoCodecName, "");
  EXPECT_EQ(Engine.IntraMatrix, nullptr);
  EXPECT_EQ(Engine.OptionNameCount(), 0);
  EXPECT_NE(Engine.CodecDefaults[AVMEDIA_TYPE_VIDEO]->gop_size, 48);

  Engine.ClearEngine();
  EXPECT_EQ(Engine.CodecDefaults[AVMEDIA_TYPE_VIDEO], nullptr);
  EXPECT_EQ(Engine.FormatDefaults, nullptr);
  EXPECT_EQ(Engine.ScalerDefaults, nullptr);
}

TEST_F(FFmpegEngine, StartWithoutFilesFailsOnceAndRunsNothing) {
  CollectLog();
  int Terminations = 0;
  std::thread::id TerminatedOn;
  Engine.TerminateHandler = [&](TCustomFFmpeg* Sender) {
    EXPECT_EQ(Sender, &Engine);
    ++Terminations;
    TerminatedOn = std::this_thread::get_id();
  };
  EXPECT_EQ(Engine.StartEngine(true, tpNormal), nullptr);
  EXPECT_TRUE(Engine.ErrorOccurred);
  EXPECT_EQ(Engine.ErrorMessage, "Must supply at least one output file");
  EXPECT_EQ(LogLines, (std::vector<std::pair<int32_t, std::string>>{{-1, "Must supply at least one output file"}}));
  EXPECT_EQ(Terminations, 1);
  EXPECT_EQ(TerminatedOn, std::this_thread::get_id());
  EXPECT_TRUE(Engine.Terminated);
  EXPECT_FALSE(Engine.Running);

  // A terminated engine neither starts nor terminates again.
  EXPECT_EQ(Engine.StartEngine(false, tpNormal), nullptr);
  Engine.StopEngine();
  EXPECT_EQ(Terminations, 1);
  EXPECT_EQ(LogLines.size(), 1u);
}

TEST_F(FFmpegEngine, StartWithAnOutputButNoInputFailsAndLeavesNoFile) {
  TTempDir Dir;
  const std::string Output = Dir.File("out.avi");
  ASSERT_TRUE(Engine.OpenOutputFile(Output)) << Engine.LastErrorText;
  // The run writes into a temporary file beside the output.
  ASSERT_FALSE(std::filesystem::is_empty(Dir.Path()));
  EXPECT_EQ(Engine.StartEngine(false, tpNormal), nullptr);
  EXPECT_EQ(Engine.ErrorMessage, "Must supply at least one input file");
  EXPECT_EQ(Engine.OutputFileCount, 0);
  EXPECT_TRUE(std::filesystem::is_empty(Dir.Path()));
}

TEST_F(FFmpegEngine, StopBeforeRunningDeliversTerminationOnAnIdleThread) {
  std::promise<std::pair<std::thread::id, int>> Delivered;
  int Terminations = 0;
  Engine.TerminateHandler = [&](TCustomFFmpeg*) {
    int Policy = -1;
    sched_param Param{};
    pthread_getschedparam(pthread_self(), &Policy, &Param);
    if (++Terminations == 1) Delivered.set_value({std::this_thread::get_id(), Policy});
  };
  Engine.StopEngine();
  Engine.StopEngine();  // still pending: no second delivery
  const auto [Thread, Policy] = Delivered.get_future().get();
  EXPECT_NE(Thread, std::this_thread::get_id());
  EXPECT_EQ(Policy, SCHED_IDLE);
  Engine.StopEngine();  // terminated: nothing happens
  EXPECT_EQ(Engine.StartEngine(false, tpNormal), nullptr);
  Engine.ResetEngine();  // waits for the delivering thread
  EXPECT_EQ(Terminations, 1);
  EXPECT_FALSE(Engine.Terminated);
}

TEST_F(FFmpegEngine, EngineDestroyedRightAfterStopIsSafe) {
  std::atomic<int> Terminations{0};
  {
    TCustomFFmpeg Short;
    Short.ResetEngine();
    Short.TerminateHandler = [&](TCustomFFmpeg*) { ++Terminations; };
    Short.StopEngine();
  }
  EXPECT_EQ(Terminations, 1);
}

// A run on the calling thread (as the window runs one on its main thread) asked to stop from one of
// its own reports ends at its next turn: stopped, not failed, and with its file completed.
TEST_F(FFmpegEngine, RequestStopEndsARunOnTheCallingThreadWithItsFile) {
  TTempDir Dir;
  const std::string Output = Dir.File("stopped.avi");
  Engine.ReportInterval = 0;  // a report every turn
  int32_t StopFrame = -1;
  Engine.ProgressHandler = [&StopFrame](TCustomFFmpeg* Sender, int32_t Frame, int32_t, int32_t, float, float, int64_t,
                                        int32_t) {
    if (StopFrame < 0 && Frame >= 10) {
      StopFrame = Frame;
      Sender->RequestStop();
    }
  };
  int Terminations = 0;
  Engine.TerminateHandler = [&Terminations](TCustomFFmpeg*) { ++Terminations; };
  EXPECT_EQ(ConvertWith(Engine, {"-i", Sample, "-an", "-vcodec", "mpeg4", Output}), "not finished");
  ASSERT_GE(StopFrame, 10);
  EXPECT_FALSE(Engine.Finished);
  EXPECT_FALSE(Engine.ErrorOccurred) << Engine.ErrorMessage;
  EXPECT_EQ(Terminations, 1);
  EXPECT_EQ(DecodeErrors(Output), "");  // the trailer was written
  const double Seconds = DecodedDuration(Output, "video");
  EXPECT_GE(Seconds, 10 / 15.0 - 0.01);  // the frames before the stop at 15 a second
  EXPECT_LT(Seconds, 4.0);               // of the 4.96 s the sample has
}

// Outputs take their names only when a run ends with a file: clearing an engine that did not run
// leaves nothing new behind and an earlier file of the same name as it was.
TEST_F(FFmpegEngine, ClearWithoutARunKeepsEarlierFilesAndLeavesNoNewOnes) {
  TTempDir Dir;
  const std::string Earlier = Dir.File("earlier.avi"), Written = Dir.File("written.avi");
  WriteFile(Earlier, "old");
  for (const std::string& File : {Earlier, Written}) ASSERT_TRUE(Engine.OpenOutputFile(File)) << Engine.LastErrorText;
  avio_write(Engine.OutputFiles[1]->pb, reinterpret_cast<const unsigned char*>("data"), 4);
  Engine.ClearEngine();
  EXPECT_EQ(TCustomFFmpeg::FileSizeOf(Earlier), 3);
  EXPECT_FALSE(std::filesystem::exists(Written));
  int Files = 0;
  for (const auto& Entry : std::filesystem::directory_iterator(Dir.Path())) Files += Entry.is_regular_file();
  EXPECT_EQ(Files, 1);
  EXPECT_EQ(Engine.OutputFileCount, 0);
}

TEST_F(FFmpegEngine, FileSizeOfTellsMissingFromEmpty) {
  TTempDir Dir;
  WriteFile(Dir.File("three"), "abc");
  WriteFile(Dir.File("none"), "");
  EXPECT_EQ(TCustomFFmpeg::FileSizeOf(Dir.File("three")), 3);
  EXPECT_EQ(TCustomFFmpeg::FileSizeOf(Dir.File("none")), 0);
  EXPECT_EQ(TCustomFFmpeg::FileSizeOf(Dir.File("missing")), -1);
  EXPECT_EQ(TCustomFFmpeg::FileSizeOf(Dir.Path().string()), -1);
}

TEST_F(FFmpegEngine, AnOpenedCodecIsClosedUnderTheCodecLockWhenItsOwnerGoes) {
  const AVCodec* Codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
  ASSERT_NE(Codec, nullptr);
  TCodecContextPtr Context(avcodec_alloc_context3(Codec));
  Context->width = 64;
  Context->height = 48;
  Context->pix_fmt = AV_PIX_FMT_YUV420P;
  Context->time_base = AVRational{1, 25};
  ASSERT_EQ(avcodec_open2(Context.get(), Codec, nullptr), 0);
  Context->stats_in = av_strdup("two-pass statistics");  // the engine's; freed with the context

  // Another engine opening a codec holds the lock: the close waits for it.
  std::unique_lock<std::mutex> Opening(CodecLock);
  std::atomic<bool> Freed{false};
  std::thread Owner([&] {
    Context.reset();
    Freed = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(Freed);
  Opening.unlock();
  Owner.join();
  EXPECT_TRUE(Freed);
}

}  // namespace
