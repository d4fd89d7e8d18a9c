// What a user gets from a conversion: bitrates, frame rates and streams of the written file, the
// file that was there before, and what the run logs on the way. Each case converts real files.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "CommandLine.h"
#include "EngineFixture.h"
#include "MediaCheck.h"

extern "C" {
#include <libavutil/opt.h>
}

namespace {

using namespace std::chrono_literals;

// Runs vantaro-cli with Arguments; its messages come with the output.
TCommandResult Cli(const std::string& Arguments) {
  return RunCommand(ShellQuoted(VANTARO_CLI) + " " + Arguments + " 2>&1");
}

std::string ReadAll(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  std::ostringstream Text;
  Text << In.rdbuf();
  return Text.str();
}

class ConversionResult : public ::testing::Test {
 protected:
  static std::string Clip() { return GeneratedClip15Fps(); }
  void SetUp() override { LoadLibrariesForTest(); }

  // Converts the clip with Options into Name; the output's path.
  std::string Convert(const std::string& Options, const std::string& Name) {
    const std::string Output = Dir.File(Name);
    const TCommandResult Run = Cli("-i " + ShellQuoted(Clip()) + " " + Options + " " + ShellQuoted(Output));
    EXPECT_EQ(Run.ExitStatus, 0) << Options << " -> " << Name << "\n" << Run.Output;
    return Output;
  }

  TTempDir Dir;
};

// The bitrate the ffmpeg program writes for the clip with FFmpegOptions into a file like Name: the
// reference for video, whose rate control stays above low requests on busy pictures whoever drives it.
double ReferenceBitRate(const std::string& FFmpegOptions, const std::string& Name, const std::string& Type) {
  return MeasuredBitRate(FFmpegFixture(Name, "-i " + ShellQuoted(GeneratedClip15Fps()) + " " + FFmpegOptions), Type);
}

// A bitrate somebody set is kept, even when it equals the library's generic default (128000).
TEST_F(ConversionResult, GivenBitratesAreKept) {
  struct TCase {
    const char* Options;
    const char* Reference;  // the same request to the ffmpeg program
    const char* Name;
    const char* Type;
  } Cases[] = {
      {"-vn -acodec ac3 -ab 128000", "-vn -c:a ac3 -b:a 128k", "ac3.rm", "audio"},
      {"-vn -acodec mp2 -ab 128000", "-vn -c:a mp2 -b:a 128k", "mp2.mp2", "audio"},
      {"-an -vcodec libx264 -b 128000", "-an -c:v libx264 -b:v 128k", "x264.mp4", "video"},
      {"-an -vcodec h263 -s 176x144 -b 128000", "-an -c:v h263 -s 176x144 -b:v 128k", "h263.3gp", "video"},
  };
  for (const TCase& Case : Cases) {
    const std::string Output = Convert(Case.Options, Case.Name);
    const double Reference = ReferenceBitRate(Case.Reference, Case.Name, Case.Type);
    EXPECT_NEAR(MeasuredBitRate(Output, Case.Type), Reference, Reference * 0.15) << Case.Options;
    if (std::string(Case.Type) == "audio") {
      EXPECT_NEAR(Reference, 128000, 128000 * 0.15);
    }
  }
}

// "b" is the video bitrate and "ab" the audio bitrate; an encoder left without one keeps its own.
TEST_F(ConversionResult, VideoBitrateLeavesTheAudioAlone) {
  // The user's command as it is typed: .rm writes RealVideo 1 unless told otherwise.
  const std::string Plain = Convert("-acodec ac3", "plain.rm");
  const std::string WithB = Convert("-b 800000 -acodec ac3", "b.rm");
  const TProbedFile Written = ProbeWithFFprobe(WithB);
  ASSERT_NE(Written.First("video"), nullptr);
  EXPECT_EQ(Written.First("video")->Codec, "rv10");
  EXPECT_EQ(MeasuredBitRate(WithB, "audio"), MeasuredBitRate(Plain, "audio"));
  const double Rv10 = ReferenceBitRate("-an -c:v rv10 -b:v 800k", "ref.rm", "video");
  EXPECT_NEAR(MeasuredBitRate(WithB, "video"), Rv10, Rv10 * 0.15);

  const std::string Both = Convert("-vcodec mpeg4 -b 1200000 -acodec libmp3lame -ab 96000", "both.avi");
  EXPECT_NEAR(MeasuredBitRate(Both, "audio"), 96000, 96000 * 0.15);
  const double Mpeg4 = ReferenceBitRate("-an -c:v mpeg4 -b:v 1200k", "ref.avi", "video");
  EXPECT_NEAR(MeasuredBitRate(Both, "video"), Mpeg4, Mpeg4 * 0.15);
}

// MPEG-1 takes only the standard MPEG rates; FFmpeg's list also holds unofficial ones it refuses.
TEST_F(ConversionResult, MpegOneGetsAStandardRateForFifteenFps) {
  for (const char* Rate : {"", "-r 15", "-r 15000/1001"}) {
    const std::string Output = Convert(std::string("-vcodec mpeg1video -acodec mp2 ") + Rate, "movie.mpg");
    const TProbedFile File = ProbeWithFFprobe(Output);
    ASSERT_NE(File.First("video"), nullptr) << Rate;
    EXPECT_EQ(File.First("video")->FrameRate, "24000/1001") << Rate;
    EXPECT_EQ(DecodeErrors(Output), "") << Rate;
  }
}

// An output named like a sound file gets sound only, unless a video codec is asked for.
TEST_F(ConversionResult, SoundFileNamesGetOneAudioStream) {
  for (const char* Extension : {"mp3", "m4a", "wma", "ogg", "aac", "wav", "au", "ra"}) {
    const std::string Output = Convert("", std::string("sound.") + Extension);
    const TProbedFile File = ProbeWithFFprobe(Output);
    ASSERT_TRUE(File.Opened) << Extension;
    ASSERT_EQ(File.Streams.size(), 1u) << Extension;
    EXPECT_EQ(File.Streams[0].Type, "audio") << Extension;
  }
  const TProbedFile Asked = ProbeWithFFprobe(Convert("-vcodec libtheora", "asked.ogg"));
  EXPECT_NE(Asked.First("video"), nullptr);
}

// Reading at the input's own pace: a six-second clip takes about six seconds.
TEST_F(ConversionResult, RateEmulationReadsInRealTime) {
  const std::string Output = Dir.File("paced.avi");
  const auto Start = std::chrono::steady_clock::now();
  const TCommandResult Run = Cli("-re -i " + ShellQuoted(Clip()) + " -t 2 -vcodec mpeg4 " + ShellQuoted(Output));
  const double Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
  EXPECT_EQ(Run.ExitStatus, 0) << Run.Output;
  EXPECT_GT(Seconds, 1.7);
  EXPECT_LT(Seconds, 10.0);
  EXPECT_EQ(DecodeErrors(Output), "");
}

// Two passes with libx264: the statistics go to the log file named, not into the current folder.
TEST_F(ConversionResult, TwoPassLibx264UsesTheNamedLogFile) {
  const std::filesystem::path Previous = std::filesystem::current_path();
  std::filesystem::current_path(Dir.Path());
  const std::string Log = Dir.File("stats");
  const std::string Common = "-an -vcodec libx264 -b 300000 -passlogfile " + ShellQuoted(Log);
  Convert(Common + " -pass 1", "pass1.mp4");
  const bool StrayLog = std::filesystem::exists(Dir.File("x264_2pass.log"));
  const bool NamedLog = std::filesystem::exists(Log + "-0.log") && std::filesystem::file_size(Log + "-0.log") > 0;
  const std::string Second = Convert(Common + " -pass 2", "pass2.mp4");
  std::filesystem::current_path(Previous);
  EXPECT_FALSE(StrayLog);
  EXPECT_TRUE(NamedLog);
  EXPECT_EQ(DecodeErrors(Second), "");
}

// A conversion that fails leaves the file it was to replace as it was; one that works replaces it.
TEST_F(ConversionResult, FailedConversionKeepsTheEarlierFile) {
  const std::string Target = Dir.File("old.rm");
  WriteFile(Target, "an earlier file");
  const TCommandResult Failed = Cli("-i " + ShellQuoted(Clip()) + " -acodec ac3 -ar 8000 " + ShellQuoted(Target));
  EXPECT_NE(Failed.ExitStatus, 0);
  EXPECT_EQ(ReadAll(Target), "an earlier file");

  const TCommandResult Worked = Cli("-i " + ShellQuoted(Clip()) + " -vcodec rv10 -acodec ac3 " + ShellQuoted(Target));
  EXPECT_EQ(Worked.ExitStatus, 0) << Worked.Output;
  EXPECT_EQ(DecodeErrors(Target), "");
  // Nothing but the target is left in the folder.
  int Files = 0;
  for (const auto& Entry : std::filesystem::directory_iterator(Dir.Path())) Files += Entry.is_regular_file();
  EXPECT_EQ(Files, 1);
}

class PrivateOptions : public EngineTest {};

// Options that only the muxer or the encoder knows still reach them: the DVD mux rate and the Super
// Video CD scan offsets.
TEST_F(PrivateOptions, TargetPresetsReachTheMuxerAndTheEncoder) {
  TTempDir Dir;
  ASSERT_TRUE(Engine.OpenInputFile(RealMedia("rv30-cook-176x144.rm"))) << Engine.LastErrorText;
  Engine.SetOption("target", "pal-dvd");
  ASSERT_TRUE(Engine.OpenOutputFile(Dir.File("disc.vob"))) << Engine.LastErrorText;
  int64_t MuxRate = 0;
  ASSERT_GE(av_opt_get_int(Engine.OutputFiles[0].get(), "muxrate", AV_OPT_SEARCH_CHILDREN, &MuxRate), 0);
  EXPECT_EQ(MuxRate, 10080000);

  // The scan offset placeholder is user data after every picture header.
  const std::string Output = Dir.File("svcd.mpg");
  const TCommandResult Run =
      Cli("-i " + ShellQuoted(RealMedia("rv30-cook-176x144.rm")) + " -target pal-svcd " + ShellQuoted(Output));
  ASSERT_EQ(Run.ExitStatus, 0) << Run.Output;
  EXPECT_NE(ReadAll(Output).find(std::string("\x00\x00\x01\xB2\x10\x0E", 6)), std::string::npos);
}

// The descriptor of this process's socket whose own address is Address; -1 when there is none.
int OwnSocketAt(const sockaddr_in& Address) {
  for (const auto& Entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    const int Fd = std::atoi(Entry.path().filename().c_str());
    sockaddr_in Own{};
    socklen_t Length = sizeof Own;
    if (getsockname(Fd, reinterpret_cast<sockaddr*>(&Own), &Length) == 0 && Length == sizeof Own &&
        Own.sin_family == AF_INET && Own.sin_port == Address.sin_port && Own.sin_addr.s_addr == Address.sin_addr.s_addr)
      return Fd;
  }
  return -1;
}

// A slow input holds up nobody else: reading its stream information is not done under the codec lock.
// The slow input is a stream from a server on this machine that sends the start of the file at once
// and the rest only later.
TEST(SlowInput, DoesNotHoldUpAnotherOpening) {
  LoadLibrariesForTest();
  av_log_set_level(AV_LOG_QUIET);
  const std::string Source =
      FFmpegFixture("source.rm", "-f lavfi -i testsrc2=size=320x240:rate=15:duration=4 -c:v rv20 -b:v 2M");
  const std::string Bytes = ReadAll(Source);
  // The headers and the first packet or so come at once (enough for the format probe); the rest of
  // the packets, which the stream information needs, only after a pause.
  const std::size_t Data = Bytes.find("DATA");
  ASSERT_NE(Data, std::string::npos);
  const std::size_t Head = std::max<std::size_t>(Data + 18 + 64, 4096);
  const int Server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in Address{};
  Address.sin_family = AF_INET;
  Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t Length = sizeof Address;
  ASSERT_EQ(bind(Server, reinterpret_cast<sockaddr*>(&Address), sizeof Address), 0);
  ASSERT_EQ(listen(Server, 1), 0);
  getsockname(Server, reinterpret_cast<sockaddr*>(&Address), &Length);
  const std::string Url = "http://127.0.0.1:" + std::to_string(ntohs(Address.sin_port)) + "/slow.rm";

  std::mutex Lock;
  std::condition_variable Changed;
  bool SlowWaiting = false, QuickOpened = false, WriterGaveUp = false;
  std::atomic<uint32_t> SlowThread{0};
  std::atomic<bool> SlowOpened{false};
  std::thread Writer([&] {
    sockaddr_in Peer{};
    socklen_t PeerLength = sizeof Peer;
    const int Client = accept(Server, reinterpret_cast<sockaddr*>(&Peer), &PeerLength);
    const int Reader = OwnSocketAt(Peer);  // the slow opening's end of the connection
    std::string Request;
    char Buffer[1024];
    while (Client >= 0 && Request.find("\r\n\r\n") == std::string::npos) {
      const ssize_t Read = recv(Client, Buffer, sizeof Buffer, 0);
      if (Read <= 0) break;
      Request.append(Buffer, static_cast<std::size_t>(Read));
    }
    const std::string Answer = "HTTP/1.0 200 OK\r\nContent-Type: application/vnd.rn-realmedia\r\nContent-Length: " +
                               std::to_string(Bytes.size()) + "\r\n\r\n";
    (void)!send(Client, Answer.data(), Answer.size(), MSG_NOSIGNAL);
    (void)!send(Client, Bytes.data(), Head, MSG_NOSIGNAL);
    // The slow opening has read everything sent so far and waits for more: all of it arrived, none
    // of it is left unread, and the reading thread sleeps in the library's wait for its socket.
    for (int Turn = 0; Turn < 60000; ++Turn) {
      int Unsent = 1, Unread = 1;
      std::string WaitsIn;
      std::ifstream("/proc/self/task/" + std::to_string(SlowThread.load()) + "/wchan") >> WaitsIn;
      if (ioctl(Client, TIOCOUTQ, &Unsent) == 0 && Unsent == 0 && ioctl(Reader, FIONREAD, &Unread) == 0 &&
          Unread == 0 && WaitsIn.rfind("poll", 0) == 0)
        break;
      std::this_thread::sleep_for(1ms);
    }
    std::unique_lock<std::mutex> Guard(Lock);
    SlowWaiting = true;
    Changed.notify_all();
    // The rest comes once the other opening is done; a minute means it was held up.
    WriterGaveUp = !Changed.wait_for(Guard, 60s, [&] { return QuickOpened; });
    Guard.unlock();
    (void)!send(Client, Bytes.data() + Head, Bytes.size() - Head, MSG_NOSIGNAL);
    close(Client);
  });
  TCustomFFmpeg Slow, Quick;
  Slow.ResetEngine();
  Quick.ResetEngine();
  std::thread SlowOpen([&] {
    SlowThread = CurrentThreadId();
    Slow.OpenInputFile(Url);
    SlowOpened = true;
  });
  {
    std::unique_lock<std::mutex> Guard(Lock);
    EXPECT_TRUE(Changed.wait_for(Guard, WaitLimit, [&] { return SlowWaiting; }))
        << "the server never saw the slow opening wait for the rest";
  }
  EXPECT_TRUE(Quick.OpenInputFile(Source)) << Quick.LastErrorText;
  EXPECT_FALSE(SlowOpened);  // the slow one could not have finished: the rest of its file is not sent
  {
    std::lock_guard<std::mutex> Guard(Lock);
    QuickOpened = true;
    Changed.notify_all();
  }
  SlowOpen.join();
  EXPECT_TRUE(Slow.InputFileCount == 1) << Slow.LastErrorText;
  Slow.ResetEngine();
  Writer.join();
  close(Server);
  EXPECT_FALSE(WriterGaveUp) << "the quick opening waited for the slow one";
}

}  // namespace
