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

namespace {

using FFmpegEngine = EngineTest;

TEST_F(FFmpegEngine, NewEngineHoldsTheDefaults) {
  TCustomFFmpeg Fresh;
  EXPECT_EQ(Fresh.ReportInterval, 500000);
  EXPECT_EQ(Fresh.TotalOutputDuration, -1);
  EXPECT_FALSE(Fresh.Running || Fresh.StopRequested || Fresh.Finished || Fresh.Terminated || Fresh.ErrorOccurred);
  EXPECT_EQ(Fresh.FramePixFmt, -1);
  EXPECT_EQ(Fresh.PadColor[0], 16);
  EXPECT_EQ(Fresh.PadColor[1], 128);
  EXPECT_EQ(Fresh.PadColor[2], 128);
  for (int32_t Limit : Fresh.MaxFrames) EXPECT_EQ(Limit, INT32_MAX);
  EXPECT_EQ(Fresh.VideoFrameRate.num, 0);
  EXPECT_EQ(Fresh.VideoFrameRate.den, 0);
  EXPECT_EQ(Fresh.TopFieldFirst, -1);
  EXPECT_EQ(Fresh.IntraDcPrecision, 8);
  EXPECT_EQ(Fresh.LoopOutput, -1);
  EXPECT_EQ(Fresh.AudioRate, 44100);
  EXPECT_FLOAT_EQ(Fresh.AudioQScale, -99999.0f);
  EXPECT_EQ(Fresh.AudioChannelCount, 2);
  EXPECT_FLOAT_EQ(Fresh.MuxPreload, 0.5f);
  EXPECT_FLOAT_EQ(Fresh.MuxMaxDelay, 0.7f);
  EXPECT_EQ(Fresh.RecordingTime, INT64_MAX);
  EXPECT_EQ(Fresh.VideoSyncMethod, -1);
  EXPECT_FLOAT_EQ(Fresh.AudioDriftThreshold, 0.1f);
  EXPECT_EQ(Fresh.VolumeScale, 256);
  EXPECT_EQ(Fresh.Verbose, 1);
  EXPECT_EQ(Fresh.ThreadCount, 0);
  EXPECT_FLOAT_EQ(Fresh.DtsDeltaThreshold, 10.0f);
  EXPECT_EQ(Fresh.SwsFlags, SWS_BICUBIC);
  EXPECT_EQ(Fresh.BitBufferSize, 262144);
  EXPECT_EQ(Fresh.HookRgbPixFmt, AV_PIX_FMT_BGR24);
  EXPECT_EQ(Fresh.HookBitmapFormat, 24);
  EXPECT_EQ(Fresh.HookAction, haContinue);
  EXPECT_EQ(Fresh.CodecDefaults[AVMEDIA_TYPE_VIDEO], nullptr);  // allocated by ResetEngine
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

TEST_F(FFmpegEngine, RequestStopSetsTheFlag) {
  Engine.RequestStop();
  EXPECT_TRUE(Engine.StopRequested);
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
