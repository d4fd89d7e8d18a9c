// The level an encoder is told: the lowest whose limits the stream's size, frame rate and bit rate
// fit. The limits in these tables are the standards' own (ISO/IEC 14496-2 Annex N, ITU-T H.264
// Table A-1); what a stream's header says is read back from real encodes with ffprobe.

#include <gtest/gtest.h>

#include <string>

#include "MediaCheck.h"
#include "TestSupport.h"
#include "VideoLevels.h"

namespace {

TMpeg4Stream Mpeg4(int32_t Width, int32_t Height, AVRational Rate, int64_t BitRate, bool Advanced = false) {
  TMpeg4Stream Stream;
  Stream.Width = Width;
  Stream.Height = Height;
  Stream.FrameRate = Rate;
  Stream.BitRate = BitRate;
  Stream.AdvancedTools = Advanced;
  return Stream;
}

std::string Mpeg4LevelName(const TMpeg4Stream& Stream, bool* FitsOut = nullptr) {
  bool Fits = false;
  const std::string Name = LowestMpeg4Level(Stream, Fits).Name;
  if (FitsOut) *FitsOut = Fits;
  return Name;
}

TEST(VideoLevels, Mpeg4TakesTheLowestSimpleLevelThatFits) {
  const AVRational Ntsc{30000, 1001};
  const struct {
    TMpeg4Stream Stream;
    const char* Level;
  } Cases[] = {
      // QCIF at 15 pictures and 64 kbit/s: level 0, which has level 1's limits for one object.
      {Mpeg4(176, 144, {15, 1}, 64000), "Simple Profile level 0"},
      {Mpeg4(176, 144, {15, 1}, 128000), "Simple Profile level 2"},
      {Mpeg4(176, 144, {30, 1}, 64000), "Simple Profile level 2"},  // 2970 macroblocks a second
      {Mpeg4(176, 144, {15, 1}, 120000), "Simple Profile level 2"},
      {Mpeg4(352, 288, {15, 1}, 128000), "Simple Profile level 2"},
      {Mpeg4(352, 288, {30, 1}, 384000), "Simple Profile level 3"},
      {Mpeg4(320, 240, {24, 1}, 300000), "Simple Profile level 3"},
      {Mpeg4(320, 240, Ntsc, 1500000), "Simple Profile level 4a"},  // the bit rate, not the size
      {Mpeg4(368, 208, Ntsc, 768000), "Simple Profile level 4a"},
      {Mpeg4(480, 320, {25, 1}, 1200000), "Simple Profile level 4a"},  // 600 macroblocks
      {Mpeg4(640, 480, Ntsc, 1500000), "Simple Profile level 4a"},
      {Mpeg4(640, 480, {30, 1}, 4000000), "Simple Profile level 4a"},  // 36000 a second, exactly
      {Mpeg4(640, 480, {30, 1}, 4000001), "Simple Profile level 5"},
      {Mpeg4(640, 480, {31, 1}, 1200000), "Simple Profile level 5"},
      {Mpeg4(720, 480, {30, 1}, 2000000), "Simple Profile level 5"},  // 40500 a second, exactly
      {Mpeg4(720, 576, {25, 1}, 2000000), "Simple Profile level 5"},
      {Mpeg4(720, 480, {60, 1}, 2000000), "Simple Profile level 6"},
      {Mpeg4(1280, 720, {30, 1}, 8000000), "Simple Profile level 6"},
      // Unknown rates limit nothing: the size alone decides.
      {Mpeg4(176, 144, {0, 1}, 0), "Simple Profile level 0"},
      {Mpeg4(640, 480, {0, 1}, 0), "Simple Profile level 4a"},
      // Advanced Simple Profile has levels of its own.
      {Mpeg4(176, 144, {15, 1}, 128000, true), "Advanced Simple Profile level 0"},
      {Mpeg4(352, 288, {25, 1}, 768000, true), "Advanced Simple Profile level 3"},
      {Mpeg4(352, 576, {25, 1}, 2000000, true), "Advanced Simple Profile level 4"},
      {Mpeg4(640, 480, {25, 1}, 1500000, true), "Advanced Simple Profile level 5"},
  };
  for (const auto& Case : Cases) {
    bool Fits = false;
    EXPECT_EQ(Mpeg4LevelName(Case.Stream, &Fits), Case.Level)
        << Case.Stream.Width << "x" << Case.Stream.Height << " " << Case.Stream.FrameRate.num << "/"
        << Case.Stream.FrameRate.den << " " << Case.Stream.BitRate;
    EXPECT_TRUE(Fits);
  }
}

TEST(VideoLevels, Mpeg4BufferAndStreamsBeyondEveryLevel) {
  // A VBV buffer larger than level 0's 10 x 16384 bits needs level 2.
  TMpeg4Stream Buffered = Mpeg4(176, 144, {15, 1}, 64000);
  Buffered.BufferSize = 10 * 16384;
  EXPECT_EQ(Mpeg4LevelName(Buffered), "Simple Profile level 0");
  Buffered.BufferSize = 10 * 16384 + 1;
  EXPECT_EQ(Mpeg4LevelName(Buffered), "Simple Profile level 2");

  // Beyond the highest level: that level, and the caller is told.
  bool Fits = true;
  EXPECT_EQ(Mpeg4LevelName(Mpeg4(1920, 1080, {30, 1}, 8000000), &Fits), "Simple Profile level 6");
  EXPECT_FALSE(Fits);
  EXPECT_EQ(Mpeg4LevelName(Mpeg4(1280, 720, {25, 1}, 4000000, true), &Fits), "Advanced Simple Profile level 5");
  EXPECT_FALSE(Fits);
}

TH264Stream H264(int32_t Width, int32_t Height, AVRational Rate, int64_t BitRate, int32_t DpbFrames) {
  TH264Stream Stream;
  Stream.Width = Width;
  Stream.Height = Height;
  Stream.FrameRate = Rate;
  Stream.BitRate = BitRate;
  Stream.DpbFrames = DpbFrames;
  return Stream;
}

std::string H264LevelName(const TH264Stream& Stream, bool* FitsOut = nullptr) {
  bool Fits = false;
  const std::string Name = LowestH264Level(Stream, Fits).Name;
  if (FitsOut) *FitsOut = Fits;
  return Name;
}

TEST(VideoLevels, H264TakesTheLowestLevelThatFits) {
  const AVRational Ntsc{30000, 1001};
  const struct {
    TH264Stream Stream;
    const char* Level;
  } Cases[] = {
      {H264(176, 144, {15, 1}, 64000, 3), "1"},
      {H264(176, 144, {15, 1}, 128000, 3), "1.1"},
      {H264(320, 240, {25, 1}, 512000, 3), "1.3"},  // what the 5th-generation iPod plays
      {H264(320, 240, {25, 1}, 768000, 3), "1.3"},
      {H264(320, 240, {25, 1}, 768001, 3), "2"},
      {H264(320, 240, Ntsc, 1500000, 4), "2"},
      {H264(480, 320, {25, 1}, 1200000, 3), "2.1"},
      {H264(640, 480, {15, 1}, 1500000, 3), "2.2"},
      {H264(640, 480, {25, 1}, 1500000, 3), "3"},
      {H264(720, 480, Ntsc, 1200000, 4), "3"},
      {H264(1280, 720, {24000, 1001}, 2500000, 4), "3.1"},
      {H264(1920, 1072, Ntsc, 2000000, 4), "4"},
      // The pictures the decoder keeps: 7 of 640x480 (8400 macroblocks) fit neither level 2.2's nor
      // level 3's 8100.
      {H264(640, 480, {15, 1}, 1500000, 7), "3.1"},
      // A side longer than the square root of 8 MaxFS macroblocks: 1024x64 has 256 of them, level 1.1's
      // 396 would hold it but its 64 macroblocks a row are more than 56.
      {H264(1024, 64, {0, 1}, 0, 1), "2.1"},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(H264LevelName(Case.Stream), Case.Level)
        << Case.Stream.Width << "x" << Case.Stream.Height << " " << Case.Stream.FrameRate.num << "/"
        << Case.Stream.FrameRate.den << " " << Case.Stream.BitRate << " dpb " << Case.Stream.DpbFrames;

  // High Profile may have 1.25 times the bit rate: 960 kbit/s fits level 1.3 there only.
  TH264Stream High = H264(320, 240, {25, 1}, 960000, 3);
  EXPECT_EQ(H264LevelName(High), "2");
  High.High = true;
  EXPECT_EQ(H264LevelName(High), "1.3");

  bool Fits = true;
  EXPECT_EQ(H264LevelName(H264(8192, 4320, {60, 1}, 0, 1), &Fits), "5.2");
  EXPECT_FALSE(Fits);
}

// A codec context as the engine hands it to an encoder.
struct TContext {
  explicit TContext(const char* EncoderName) : Encoder(avcodec_find_encoder_by_name(EncoderName)) {
    Context = avcodec_alloc_context3(Encoder);
    Context->width = 640;
    Context->height = 480;
    Context->time_base = AVRational{1, 25};
    Context->framerate = AVRational{25, 1};
    Context->bit_rate = 1500000;
  }
  ~TContext() { avcodec_free_context(&Context); }
  std::string Declare(const AVDictionary* Options = nullptr) {
    bool Fits = false;
    return DeclareVideoLevel(Context, Encoder, Options, Fits);
  }
  const AVCodec* Encoder;
  AVCodecContext* Context;
};

TEST(VideoLevels, ContextsGetALevelUnlessOneWasGiven) {
  TContext Simple("mpeg4");
  EXPECT_EQ(Simple.Declare(), "Simple Profile level 4a");
  EXPECT_EQ(Simple.Context->profile, FF_PROFILE_MPEG4_SIMPLE);
  EXPECT_EQ(Simple.Context->level, 4);

  // B-pictures and MPEG quantisation are tools of Advanced Simple Profile.
  TContext BPictures("mpeg4");
  BPictures.Context->max_b_frames = 2;
  EXPECT_EQ(BPictures.Declare(), "Advanced Simple Profile level 5");
  EXPECT_EQ(BPictures.Context->profile, FF_PROFILE_MPEG4_ADVANCED_SIMPLE);
  TContext MpegQuant("mpeg4");
  AVDictionary* Options = nullptr;
  av_dict_set(&Options, "mpeg_quant", "1", 0);
  EXPECT_EQ(MpegQuant.Declare(Options), "Advanced Simple Profile level 5");
  av_dict_free(&Options);

  // A level somebody gave is kept, and so is a profile other than the two.
  TContext Given("mpeg4");
  Given.Context->level = 3;
  EXPECT_EQ(Given.Declare(), "");
  EXPECT_EQ(Given.Context->level, 3);
  EXPECT_EQ(Given.Context->profile, FF_PROFILE_UNKNOWN);
  TContext Core("mpeg4");
  Core.Context->profile = FF_PROFILE_MPEG4_CORE;
  EXPECT_EQ(Core.Declare(), "");
  EXPECT_EQ(Core.Context->level, FF_LEVEL_UNKNOWN);

  // libx264 keeps its profile; x264's own 3 references fit 640x480 at level 3.
  TContext Baseline("libx264");
  Baseline.Context->profile = FF_PROFILE_H264_BASELINE;
  EXPECT_EQ(Baseline.Declare(), "H.264 level 3");
  EXPECT_EQ(Baseline.Context->level, 30);
  EXPECT_EQ(Baseline.Context->profile, FF_PROFILE_H264_BASELINE);
  TContext OwnLevel("libx264");
  av_dict_set(&Options, "level", "4.1", 0);
  EXPECT_EQ(OwnLevel.Declare(Options), "");
  av_dict_free(&Options);

  // libxvid has global motion compensation besides, and takes matrices as MPEG quantisation.
  TContext Xvid("libxvid");
  EXPECT_EQ(Xvid.Declare(), "Simple Profile level 4a");
  EXPECT_EQ(Mpeg4ProfileAndLevel(Xvid.Context), 0x04);
  TContext XvidGmc("libxvid");
  av_dict_set(&Options, "gmc", "1", 0);
  EXPECT_EQ(XvidGmc.Declare(Options), "Advanced Simple Profile level 5");
  av_dict_free(&Options);
  EXPECT_EQ(Mpeg4ProfileAndLevel(XvidGmc.Context), 0xF5);

  // Other encoders are not told.
  TContext Mpeg2("mpeg2video");
  EXPECT_EQ(Mpeg2.Declare(), "");
  EXPECT_EQ(Mpeg2.Context->level, FF_LEVEL_UNKNOWN);
}

TEST(VideoLevels, ProfileAndLevelIndications) {
  TContext Context("mpeg4");
  Context.Context->width = 176;
  Context.Context->height = 144;
  Context.Context->framerate = AVRational{15, 1};
  Context.Context->bit_rate = 64000;
  EXPECT_EQ(Mpeg4ProfileAndLevel(Context.Context), -1);  // nothing declared yet
  EXPECT_EQ(Context.Declare(), "Simple Profile level 0");
  EXPECT_EQ(Mpeg4ProfileAndLevel(Context.Context), 0x08);
  Context.Context->profile = FF_PROFILE_MPEG4_CORE;
  EXPECT_EQ(Mpeg4ProfileAndLevel(Context.Context), -1);

  // Only a header that leads the data is rewritten.
  uint8_t Header[] = {0x00, 0x00, 0x01, 0xB0, 0x03, 0x00, 0x00, 0x01, 0xB5};
  EXPECT_TRUE(RewriteMpeg4ProfileAndLevel(Header, sizeof Header, 0x04));
  EXPECT_EQ(Header[4], 0x04);
  uint8_t Picture[] = {0x00, 0x00, 0x01, 0xB6, 0x03, 0x00};
  EXPECT_FALSE(RewriteMpeg4ProfileAndLevel(Picture, sizeof Picture, 0x04));
  EXPECT_EQ(Picture[4], 0x03);
  EXPECT_FALSE(RewriteMpeg4ProfileAndLevel(Header, 4, 0x05));
  EXPECT_FALSE(RewriteMpeg4ProfileAndLevel(nullptr, 0, 0x05));
}

// ffprobe's "profile,level" of the first video stream.
std::string ProfileAndLevel(const std::string& Path) {
  return RunCommand("ffprobe -v error -select_streams v:0 -show_entries stream=profile,level -of csv=p=0 " +
                    ShellQuoted(Path))
      .Output;
}

// What the headers of real encodes say, through the engine's whole path (the generic options, the
// encoder's defaults, the opening).
TEST(VideoLevelsRun, HeadersSayTheLevelTheStreamFits) {
  LoadLibrariesForTest();
  TTempDir Dir;
  const std::string Input = RealMedia("rv30-cook-176x144.rm");  // 15 pictures a second
  const struct {
    const char* Options;
    const char* Name;
    const char* Says;
  } Cases[] = {
      {"-vcodec mpeg4 -s 640x480 -b 1500000", "vga.mp4", "Simple Profile,4\n"},
      {"-vcodec mpeg4 -b 64000", "qcif.avi", "Simple Profile,0\n"},  // 0x08: ffprobe says 0
      {"-vcodec mpeg4 -s 720x480 -b 2000000 -r 30000/1001", "d1.avi", "Simple Profile,5\n"},
      {"-vcodec mpeg4 -s 352x288 -b 384000 -bf 2", "asp.mp4", "Advanced Simple Profile,2\n"},
      {"-vcodec mpeg4 -s 640x480 -b 1500000 -level 3", "given.mp4", "Simple Profile,3\n"},
      {"-vcodec libx264 -s 320x240 -b 512000 -vprofile 66", "ipod.mp4", "Constrained Baseline,13\n"},
      {"-vcodec libx264 -s 640x480 -b 1500000", "high.mp4", "High,22\n"},
      // libxvid says level 3 of its own accord; its headers are rewritten, in MP4's global header and
      // in AVI's key frames.
      {"-vcodec libxvid -s 640x480 -b 1200000", "xvid.mp4", "Simple Profile,4\n"},
      {"-vcodec libxvid -s 640x480 -b 1200000 -g 5", "xvid.avi", "Simple Profile,4\n"},
      {"-vcodec libxvid -b 64000", "xvid-qcif.avi", "Simple Profile,0\n"},
  };
  for (const auto& Case : Cases) {
    const std::string Output = Dir.File(Case.Name);
    ASSERT_EQ(ConvertInProcess("-i " + Input + " -an " + Case.Options + " " + Output), "") << Case.Options;
    EXPECT_EQ(ProfileAndLevel(Output), Case.Says) << Case.Options;
    EXPECT_EQ(DecodeErrors(Output), "") << Case.Options;
  }
}

}  // namespace
