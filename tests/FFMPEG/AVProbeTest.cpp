/*
 * Tests the media probe on stored and generated files. It covers stream counts and first indexes,
 * the size, rate and duration texts, the video and file info, and the message for each kind of
 * input that cannot be opened. A probe that failed or was closed must show the closed state, which
 * ExpectClosed checks field by field. TLogCapture routes FFmpeg's log into a static list so that
 * tests can look for the lines the probe logs. SetUp loads the libraries and quiets the log, and
 * TearDown puts back the point as decimal separator so that a comma set by one test does not leak
 * into the next.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <mutex>
#include <random>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "AVLibraries.h"
#include "AVProbe.h"
#include "NumberFormat.h"
#include "TestSupport.h"

extern "C" {
#include <libavutil/log.h>
#include <libavutil/pixfmt.h>
}

namespace {

// Collects what reaches FFmpeg's log function while it lives.
class TLogCapture {
 public:
  // The list is static and outlives each capture, so it is cleared first to drop old lines. The
  // level is raised from SetUp's quiet to info so that the probe's info and error lines get
  // through.
  TLogCapture() {
    Lines().clear();
    av_log_set_level(AV_LOG_INFO);
    av_log_set_callback(&Collect);
  }
  // Only the logger is restored, not the level; later tests rely on SetUp setting the level again.
  ~TLogCapture() { av_log_set_callback(av_log_default_callback); }
  // Compares whole lines, including the trailing newline, as FFmpeg passes them to the callback.
  static bool Has(int Level, const std::string& Text) {
    std::lock_guard<std::mutex> Guard(Lock());
    for (const auto& Line : Lines())
      if (Line.first == Level && Line.second == Text) return true;
    return false;
  }

 private:
  // These are function-local statics so that Collect, a plain function pointer with no object, can
  // reach them.
  static std::vector<std::pair<int, std::string>>& Lines() {
    static std::vector<std::pair<int, std::string>> Storage;
    return Storage;
  }
  static std::mutex& Lock() {
    static std::mutex Mutex;
    return Mutex;
  }
  // The append is made under the lock because the callback may be called from any thread.
  // vsnprintf cuts text longer than 1023 characters.
  static void Collect(void*, int Level, const char* Format, va_list Args) {
    char Text[1024];
    vsnprintf(Text, sizeof Text, Format, Args);
    std::lock_guard<std::mutex> Guard(Lock());
    Lines().emplace_back(Level, Text);
  }
};

class AVProbeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LoadLibrariesForTest();
    av_log_set_level(AV_LOG_QUIET);
  }
  void TearDown() override { SetDecimalSeparator('.'); }

  // In the closed state every count and first index is -1 and the format name is empty.
  void ExpectClosed(const TAVProbe& Probe) {
    EXPECT_EQ(Probe.FormatContext, nullptr);
    EXPECT_EQ(Probe.InputFormatName, "");
    for (int32_t Count :
         {Probe.StreamCount, Probe.ProgramCount, Probe.AudioStreamCount, Probe.VideoStreamCount,
          Probe.SubtitleStreamCount, Probe.FirstAudioStream, Probe.FirstVideoStream, Probe.FirstSubtitleStream})
      EXPECT_EQ(Count, -1);
  }
};

TEST_F(AVProbeTest, RealVideoFileReportsItsStreamsAndTexts) {
  TAVProbe Probe;
  ExpectClosed(Probe);
  ASSERT_TRUE(Probe.LoadFile(RealMedia("rv30-cook-176x144.rm"))) << Probe.LastError;
  EXPECT_EQ(Probe.StreamCount, 2);
  EXPECT_EQ(Probe.ProgramCount, 0);
  EXPECT_EQ(Probe.VideoStreamCount, 1);
  EXPECT_EQ(Probe.AudioStreamCount, 1);
  EXPECT_EQ(Probe.SubtitleStreamCount, 0);
  EXPECT_EQ(Probe.FirstVideoStream, 0);
  EXPECT_EQ(Probe.FirstAudioStream, 1);
  EXPECT_EQ(Probe.FirstSubtitleStream, -1);
  EXPECT_EQ(Probe.VideoSizeText(), "176x144");
  EXPECT_EQ(Probe.FrameRateText(), "15");
  // The clip lasts about 6.27 s, and the text keeps only the whole seconds.
  EXPECT_EQ(Probe.DurationText(), "00:00:06");

  TAVVideoInfo Video;
  Probe.GetVideoInfo(Video);
  EXPECT_STREQ(Video.CodecName, "rv30");
  EXPECT_EQ(Video.Width, 176);
  EXPECT_EQ(Video.Height, 144);
  EXPECT_EQ(Video.FrameRateNum, 15);
  EXPECT_EQ(Video.FrameRateDen, 1);
  EXPECT_EQ(Video.PixelFormat, AV_PIX_FMT_YUV420P);
  EXPECT_EQ(Video.StartTime, 0);
  EXPECT_EQ(Video.StartTimeScaled, 0);

  TAVFileInfo File;
  Probe.GetFileInfo(File);
  EXPECT_EQ(File.StartTime, 0);
  // Duration is divided by 1e6 to compare in seconds.
  EXPECT_NEAR(File.Duration / 1e6, 6.27, 0.05);
  EXPECT_GT(File.BitRate, 0);

  Probe.CloseFile();
  ExpectClosed(Probe);
}

TEST_F(AVProbeTest, AudioOnlyFileHasBlankVideoTextsAndItsMetadata) {
  TLogCapture Log;
  TAVProbe Probe;
  ASSERT_TRUE(Probe.LoadFile(RealMedia("cook-44k-a.rm"))) << Probe.LastError;
  EXPECT_EQ(Probe.VideoStreamCount, 0);
  EXPECT_EQ(Probe.FirstVideoStream, -1);
  // With no video stream, the size and rate texts are a single space, not empty.
  EXPECT_EQ(Probe.VideoSizeText(), " ");
  EXPECT_EQ(Probe.FrameRateText(), " ");
  EXPECT_EQ(Probe.DurationText(), "00:03:08");  // 188.87 s: seconds are cut, not rounded

  TAVVideoInfo Video;
  Probe.GetVideoInfo(Video);
  EXPECT_EQ(Video.Width, -1);
  EXPECT_EQ(Video.AspectRatio, -1.0f);
  // Called without an index on a file with no video, GetVideoInfo logs an error and leaves the
  // fields at -1.
  EXPECT_TRUE(TLogCapture::Has(AV_LOG_ERROR, "no video stream.\n"));

  TAVFileInfo File;
  Probe.GetFileInfo(File);
  EXPECT_STREQ(File.Author, "Ben Bernie & His Hotel Roosevelt Orchestra");
  EXPECT_STREQ(File.Rights, "1926 (Brunswick 3171-A)");
}

TEST_F(AVProbeTest, VideoInfoRequestsThatCannotBeMetAreLogged) {
  TLogCapture Log;
  TAVProbe Probe;
  TAVVideoInfo Video;
  Probe.GetVideoInfo(Video);
  // A probe with no file only logs at info level, and its file info comes back with a duration of
  // -1 and an empty title.
  EXPECT_TRUE(TLogCapture::Has(AV_LOG_INFO, "file not loaded.\n"));
  TAVFileInfo File;
  Probe.GetFileInfo(File);
  EXPECT_EQ(File.Duration, -1);
  EXPECT_STREQ(File.Title, "");

  ASSERT_TRUE(Probe.LoadFile(RealMedia("rv30-cook-176x144.rm")));
  // StreamCount is one past the last index, so 2 is out of range for this two-stream file.
  Probe.GetVideoInfo(Probe.StreamCount, Video);
  EXPECT_TRUE(TLogCapture::Has(AV_LOG_ERROR, "stream index #2 is invalid.\n"));
  Probe.GetVideoInfo(Probe.FirstAudioStream, Video);
  EXPECT_TRUE(TLogCapture::Has(AV_LOG_ERROR, "stream #1 is not video stream.\n"));
  // After both refusals, the fields hold -1 rather than values from a stream.
  EXPECT_EQ(Video.Height, -1);
  EXPECT_EQ(Video.StartTime, -1);
}

TEST_F(AVProbeTest, HeaderOnlyAudioOpensWithUnknownDuration) {
  TAVProbe Probe;
  ASSERT_TRUE(Probe.LoadFile(RealMedia("header-only.ra"))) << Probe.LastError;
  EXPECT_EQ(Probe.AudioStreamCount, 1);
  // A file with a header but no media data still opens, and its length shows as Unknown.
  EXPECT_EQ(Probe.DurationText(), "Unknown");
}

TEST_F(AVProbeTest, BadInputFailsQuicklyWithItsMessage) {
  TTempDir Dir;
  WriteFile(Dir.File("empty.rm"), "");
  WriteFile(Dir.File("text.rm"), "This is a letter, not a film.\n");
  // The fixed seed makes the noise the same bytes on every run.
  std::string Noise(64 * 1024, '\0');
  std::mt19937 Random(7);
  for (char& C : Noise) C = static_cast<char>(Random());
  WriteFile(Dir.File("random.rmvb"), Noise);
  std::ifstream Real(RealMedia("rv30-cook-176x144.rm"), std::ios::binary);
  // 300 bytes end inside the header, which gives the header parsing error rather than Unknown
  // format.
  std::string Head(300, '\0');
  Real.read(Head.data(), static_cast<std::streamsize>(Head.size()));
  WriteFile(Dir.File("cut in header.rm"), Head);

  // A pointer to a port of this machine where nobody listens: refused at once, no network needed.
  const std::string Rtsp = "rtsp://127.0.0.1:" + std::to_string(ClosedLocalPort()) + "/clip.rm";
  // A .ram pointer file lists an address. The message names the address it points to, not the
  // pointer file.
  WriteFile(Dir.File("pointer.ram"), Rtsp + "\n");
  // Things that are no files are never opened: a pipe with no writer would block its reader for
  // ever, directly or named in a pointer file, and so would a socket or a device.
  ASSERT_EQ(mkfifo(Dir.File("pipe.rm").c_str(), 0600), 0);
  // A pointer naming a pipe by a path relative to its own folder. The message names the pipe's
  // full path.
  WriteFile(Dir.File("to pipe.ram"), "pipe.rm\n");
  // A pipe with the pointer extension must be refused before it is read as a pointer.
  ASSERT_EQ(mkfifo(Dir.File("pipe.ram").c_str(), 0600), 0);
  const int Socket = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un Address{};
  Address.sun_family = AF_UNIX;
  std::snprintf(Address.sun_path, sizeof Address.sun_path, "%s", Dir.File("socket.rm").c_str());
  // Binding creates the socket file on disk, which is the file the probe must refuse.
  ASSERT_EQ(bind(Socket, reinterpret_cast<const sockaddr*>(&Address), sizeof Address), 0);
  const auto NotAFile = [](const std::string& Path, const std::string& Kind) {
    return Path + ": this is " + Kind + ", not a file; only files can be converted";
  };
  const struct {
    std::string File, Error;
  } Cases[] = {
      {Dir.File("missing.rm"), Dir.File("missing.rm") + ": no such file or directory"},
      {Dir.File("empty.rm"), Dir.File("empty.rm") + ": Unknown format"},
      {Dir.Path().string(), NotAFile(Dir.Path().string(), "a folder")},
      {Dir.File("text.rm"), Dir.File("text.rm") + ": Unknown format"},
      {Dir.File("random.rmvb"), Dir.File("random.rmvb") + ": Unknown format"},
      {Dir.File("cut in header.rm"), Dir.File("cut in header.rm") + ": Error while parsing header"},
      {RealMedia("headers-only.rm"), RealMedia("headers-only.rm") + ": Error while parsing header"},
      {Dir.File("pointer.ram"), Rtsp + ": a streaming address that could not be opened (Connection refused); "
                                       "Vantaro converts files on disk: save the stream to a file first"},
      {Dir.File("pipe.rm"), NotAFile(Dir.File("pipe.rm"), "a named pipe (FIFO)")},
      {Dir.File("to pipe.ram"), NotAFile(Dir.File("pipe.rm"), "a named pipe (FIFO)")},
      {Dir.File("pipe.ram"), NotAFile(Dir.File("pipe.ram"), "a named pipe (FIFO)")},
      {Dir.File("socket.rm"), NotAFile(Dir.File("socket.rm"), "a socket")},
      {"/dev/zero", NotAFile("/dev/zero", "a device")},
      // Opens, then fails to read (nothing is mapped at its start).
      {"/proc/self/mem",
       "/proc/self/mem: I/O error occurred\r\nUsually that means that input file is truncated and/or corrupted."},
  };
  TAVProbe Probe;
  for (const auto& Case : Cases) {
    // Each case starts from an open file, so a failed load must also close what was open;
    // ExpectClosed checks this.
    ASSERT_TRUE(Probe.LoadFile(RealMedia("rv30-cook-176x144.rm")));
    const auto Start = std::chrono::steady_clock::now();
    EXPECT_FALSE(Probe.LoadFile(Case.File)) << Case.File;
    // The five-second bound checks that no pipe, device or network address keeps the probe
    // waiting.
    EXPECT_LT(std::chrono::steady_clock::now() - Start, std::chrono::seconds(5)) << Case.File;
    EXPECT_EQ(Probe.LastError, Case.Error);
    ExpectClosed(Probe);
  }
  close(Socket);
}

TEST_F(AVProbeTest, TruncatedFileStillReportsWhatItsHeaderSays) {
  TTempDir Dir;
  std::ifstream Real(RealMedia("rv30-cook-176x144.rm"), std::ios::binary);
  // 20000 bytes keep the header but cut the data, yet the video size is still reported.
  std::string Half(20000, '\0');
  Real.read(Half.data(), static_cast<std::streamsize>(Half.size()));
  WriteFile(Dir.File("half.rm"), Half);
  TAVProbe Probe;
  ASSERT_TRUE(Probe.LoadFile(Dir.File("half.rm"))) << Probe.LastError;
  EXPECT_EQ(Probe.VideoSizeText(), "176x144");
}

TEST_F(AVProbeTest, RamPointerToALocalFileOpensThatFile) {
  TTempDir Dir;
  WriteFile(Dir.File("clip.ram"), "# my clip\nfile://" + RealMedia("rv30-cook-176x144.rm") + "\n");
  TAVProbe Probe;
  ASSERT_TRUE(Probe.LoadFile(Dir.File("clip.ram"))) << Probe.LastError;
  EXPECT_EQ(Probe.VideoSizeText(), "176x144");
}

TEST_F(AVProbeTest, UnknownForcedFormatClosesTheOpenFile) {
  TAVProbe Probe;
  ASSERT_TRUE(Probe.LoadFile(RealMedia("rv30-cook-176x144.rm")));
  // An unknown forced format fails and also closes the file that was open before.
  EXPECT_FALSE(Probe.LoadFile(RealMedia("rv30-cook-176x144.rm"), "xyz"));
  EXPECT_EQ(Probe.LastError, "Unknown input format: xyz");
  ExpectClosed(Probe);

  ASSERT_TRUE(Probe.LoadFile(RealMedia("rv30-cook-176x144.rm"), "rm")) << Probe.LastError;
  EXPECT_EQ(Probe.InputFormatName, "rm");
  EXPECT_EQ(Probe.LastError, "Unknown input format: xyz");  // a success does not clear it
}

TEST_F(AVProbeTest, ProbeRefusesToWorkWithoutTheLibraries) {
  // Unloading affects every later test, so the libraries are loaded again at the end of this test.
  UnloadAVLibraries();
  TAVProbe Probe;
  try {
    // Without the libraries, LoadFile throws instead of returning false.
    Probe.LoadFile(RealMedia("rv30-cook-176x144.rm"));
    FAIL() << "no exception";
  } catch (const std::runtime_error& Error) {
    EXPECT_STREQ(Error.what(), "LibAVCodec not loaded.");
  }
  LoadLibrariesForTest();
}

TEST_F(AVProbeTest, FrameRateAndAspectOfGeneratedFiles) {
  const struct {
    const char* Name;
    const char* Rate;
    const char* Filter;
    const char* Text;
    const char* TextWithComma;
    float Aspect;
  } Cases[] = {
      {"ntsc.avi", "30000/1001", "null", "29.97", "29,97", 64.0f / 48},
      {"film.avi", "24000/1001", "setsar=2/1", "23.98", "23,98", 128.0f / 48},
      {"pal.avi", "25", "null", "25", "25", 64.0f / 48},
      {"half.avi", "25/2", "null", "12.5", "12,5", 64.0f / 48},
  };
  for (const auto& Case : Cases) {
    // ffmpeg's test source writes half a second of mpeg4 at each case's rate. setsar=2/1 makes
    // pixels twice as wide, so 64x48 shows at 128/48, while null keeps 64/48.
    const std::string File = FFmpegFixture(Case.Name, std::string("-f lavfi -i testsrc=size=64x48:rate=") + Case.Rate +
                                                          " -t 0.5 -vf " + Case.Filter + " -c:v mpeg4");
    TAVProbe Probe;
    ASSERT_TRUE(Probe.LoadFile(File)) << Probe.LastError;
    EXPECT_EQ(Probe.VideoSizeText(), "64x48");
    // Rates show at most two decimals: 30000/1001 is 29.97002…, shown as 29.97, and 25/1 shows no
    // decimals.
    EXPECT_EQ(Probe.FrameRateText(), Case.Text) << Case.Name;
    SetDecimalSeparator(',');
    // The rate text follows the program's decimal separator, which is set back to a point straight
    // after.
    EXPECT_EQ(Probe.FrameRateText(), Case.TextWithComma) << Case.Name;
    SetDecimalSeparator('.');
    TAVVideoInfo Video;
    Probe.GetVideoInfo(Video);
    EXPECT_NEAR(Video.AspectRatio, Case.Aspect, 1e-4) << Case.Name;
  }
}

TEST_F(AVProbeTest, UnknownFrameRateShowsABlank) {
  TAVProbe Probe;
  ASSERT_TRUE(Probe.LoadFile(RealMedia("rv30-cook-176x144.rm")));
  // The stream's rate is zeroed in place to reach the unknown-rate case, which shows a single
  // space as for audio-only files.
  Probe.FormatContext->streams[Probe.FirstVideoStream]->r_frame_rate = AVRational{0, 0};
  EXPECT_EQ(Probe.FrameRateText(), " ");
}

TEST(FormatDuration, WritesHoursMinutesAndSeconds) {
  const struct {
    double Seconds;
    const char* Text;
  } Cases[] = {{0, "00:00:00"},        {59, "00:00:59"},   {3725, "01:02:05"}, {360000, "100:00:00"}, {-1, "00:00:-01"},
               {-3725, "-01:-02:-05"}, {89.5, "00:01:30"}, {90.5, "00:01:30"}};  // halves go to the even neighbour
  // Each field keeps the sign of the total, so -1 gives 00:00:-01. Halves round to even, so 89.5
  // and 90.5 both give 90 s.
  for (const auto& Case : Cases) EXPECT_EQ(FormatDuration(':', Case.Seconds), Case.Text) << Case.Seconds;
  EXPECT_EQ(FormatDuration('.', 3725), "01.02.05");
}

TEST(OpenErrorText, NamesTheFailureByCode) {
  // The doubled % checks that the name is copied as it stands and never used as a format.
  const std::string Name = "/clips/100%% real.rm";
  const struct {
    int Code;
    std::string Text;
  } Cases[] = {
      {AVERROR(EILSEQ), Name + ": Unknown format"},
      {AVERROR(EDOM), Name + ": Incorrect image filename syntax.\r\nUse '%d' to specify the image number:\r\n"
                             "  for img1.jpg, img2.jpg, ..., use 'img%d.jpg';\r\n"
                             "  for img001.jpg, img002.jpg, ..., use 'img%03d.jpg'."},
      {AVERROR(EINVAL), Name + ": Error while parsing header"},
      {AVERROR_INVALIDDATA, Name + ": Error while parsing header"},
      {AVERROR(ENOMEM), Name + ": memory allocation error occurred"},
      {AVERROR(EIO),
       Name + ": I/O error occurred\r\nUsually that means that input file is truncated and/or corrupted."},
      {AVERROR(ENOENT), Name + ": no such file or directory"},
      {AVERROR(EACCES), Name + ": Error while opening file"},
      {AVERROR_EXIT, Name + ": Error while opening file"},
      {NotAFileFifo, Name + ": this is a named pipe (FIFO), not a file; only files can be converted"},
  };
  // EACCES and AVERROR_EXIT share the general opening message, while every other code here gets
  // its own text.
  for (const auto& Case : Cases) EXPECT_EQ(OpenErrorText(Name, Case.Code), Case.Text) << Case.Code;

  // A network address that cannot be read is a stream that is gone, not a damaged file; what it
  // holds, when it answers, is judged as a file's would be.
  const std::string Stream = "rtsp://media.example/talk.rm";
  const std::string Tail = "); Vantaro converts files on disk: save the stream to a file first";
  const struct {
    int Code;
    std::string Text;
  } Streams[] = {
      {AVERROR(EIO), Stream +
                         ": a streaming address that could not be opened (its host could not be found or "
                         "reached" +
                         Tail},
      {AVERROR_EXIT, Stream + ": a streaming address that could not be opened (no answer within 10 s" + Tail},
      {AVERROR(ECONNREFUSED), Stream + ": a streaming address that could not be opened (Connection refused" + Tail},
      {AVERROR_INVALIDDATA, Stream + ": Error while parsing header"},
  };
  // For a network address, an I/O error reads as a host not reached, exit reads as the 10 s
  // timeout, and a system error gives the system's text. Bad data keeps the wording used for a
  // file.
  for (const auto& Case : Streams) EXPECT_EQ(OpenErrorText(Stream, Case.Code), Case.Text) << Case.Code;
}

}  // namespace
