/*
 * Tests how task records of output and input settings become engine state. For output, the
 * free-form extra option lines run first, then the individual fields, then any target preset, and
 * processing stops at the first field that throws FFMpegException. Several helpers are tested on
 * their own: hook-range text parsing, conversion of a local day count to Unix seconds using the
 * standard time-zone bias, and padding colour resolution. TTimeZone pins the process TZ for time
 * tests and restores it afterwards. Multi-case tests reset the engine between cases so settings
 * cannot leak from one case into the next.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "EngineFixture.h"
#include "FFmpegTask.h"

namespace {

using FFmpegTask = EngineTest;

// Sets TZ for the life of the object and puts the old one back.
class TTimeZone {
 public:
  // Copies the old value before setenv, since the pointer returned by getenv may not survive a
  // later setenv. FHadOld distinguishes an unset TZ from an empty one.
  explicit TTimeZone(const char* Zone) {
    if (const char* Old = std::getenv("TZ")) FOld = Old, FHadOld = true;
    setenv("TZ", Zone, 1);
    // tzset makes the C time functions reread TZ; without it they could keep using the previous
    // zone.
    tzset();
  }
  ~TTimeZone() {
    if (FHadOld)
      setenv("TZ", FOld.c_str(), 1);
    else
      unsetenv("TZ");
    // Rereads TZ once more so later tests see the restored zone.
    tzset();
  }

 private:
  std::string FOld;
  bool FHadOld = false;
};

TEST_F(FFmpegTask, FreshOutputRecordChangesOnlyWhatIsAlwaysApplied) {
  // Everything the fresh record sets is first moved away from what it sets ...
  Engine.AudioSyncMethod = 2;
  Engine.VideoSyncMethod = 1;
  Engine.CopyTs = true;
  Engine.AudioLanguage = "eng";
  Engine.SubtitleLanguage = "fre";
  Engine.HookRanges = {{1, 2}};
  Engine.HookRangeCount = 1;
  // ... and a sample of what it must leave alone is moved away from the defaults.
  Engine.SetOption("vcodec", "mpeg4");
  Engine.SetOption("s", "320x240");
  Engine.SetOption("ar", "22050");
  Engine.SetOption("ac", "1");
  Engine.SetOption("title", "kept");
  Engine.VolumeScale = 100;
  Engine.MuxPreload = 0.3f;
  Engine.RecTimestamp = 5;
  // Comparing the count of recorded option names before and after shows that the fresh record runs
  // no named options at all.
  const int32_t OptionCount = Engine.OptionNameCount();

  TOutputOptions Options;
  InitOutputOptions(Options);
  ApplyOutputOptions(Engine, Options);

  EXPECT_EQ(Engine.AudioSyncMethod, 0);
  EXPECT_EQ(Engine.VideoSyncMethod, -1);
  EXPECT_FALSE(Engine.CopyTs);
  EXPECT_EQ(Engine.AudioLanguage, "");
  EXPECT_EQ(Engine.SubtitleLanguage, "");
  // 0, 128, 128 is black in YUV: no luma, and both chroma values at their midpoint.
  EXPECT_EQ(Engine.PadColor[0], 0);
  EXPECT_EQ(Engine.PadColor[1], 128);
  EXPECT_EQ(Engine.PadColor[2], 128);
  EXPECT_TRUE(Engine.HookRanges.empty());
  EXPECT_EQ(Engine.HookRangeCount, 0);

  EXPECT_EQ(Engine.VideoCodecName, "mpeg4");
  EXPECT_EQ(Engine.FrameWidth, 320);
  EXPECT_EQ(Engine.AudioRate, 22050);
  EXPECT_EQ(Engine.AudioChannelCount, 1);
  EXPECT_EQ(Engine.Title, "kept");
  EXPECT_EQ(Engine.VolumeScale, 100);
  EXPECT_FLOAT_EQ(Engine.MuxPreload, 0.3f);
  EXPECT_EQ(Engine.RecTimestamp, 5);
  EXPECT_EQ(Engine.OptionNameCount(), OptionCount);
  EXPECT_EQ(Engine.ForcedOutputFormat, nullptr);
  EXPECT_EQ(Engine.RecordingTime, INT64_MAX);
  EXPECT_EQ(Engine.AudioDisable, 0);
}

TEST_F(FFmpegTask, OutputFieldRules) {
  TOutputOptions Options;
  Options.AudioVolume = 0;    // 0 is a volume
  Options.AudioChannels = 0;  // 0 channels and 0 Hz are not
  Options.AudioSampleRate = 0;
  // Durations are in milliseconds. 3600000 ms becomes 3600000000 µs in RecordingTime, while
  // TotalOutputDuration keeps the millisecond value.
  Options.RecordDuration = 3600000;
  Options.GOPSize = 25;
  Options.VideoBitrate = 800000;
  Options.AudioBitrate = 96000;
  Options.PacketSize = 2048;
  Options.MuxDelay = 0.2f;
  Options.DisableSubtitle = true;
  Options.MetaYear = 2008;
  SetFixedText(Options.MetaGenre, "Documentary about a very long genre name");
  Options.PaddingColor = 0x0000FF;  // red
  // In this colour layout red sits in the low byte; its luma is 0.299 × 255, about 76.
  ApplyOutputOptions(Engine, Options);

  EXPECT_EQ(Engine.VolumeScale, 0);
  // The zero channel and rate fields are skipped, so the engine's own defaults of 2 and 44100
  // remain.
  EXPECT_EQ(Engine.AudioChannelCount, 2);
  EXPECT_EQ(Engine.AudioRate, 44100);
  EXPECT_EQ(Engine.RecordingTime, 3600000000);
  EXPECT_EQ(Engine.TotalOutputDuration, 3600000);
  EXPECT_EQ(Engine.CodecDefaults[AVMEDIA_TYPE_VIDEO]->gop_size, 25);
  EXPECT_EQ(Engine.CodecDefaults[AVMEDIA_TYPE_VIDEO]->bit_rate, 800000);
  EXPECT_EQ(Engine.CodecDefaults[AVMEDIA_TYPE_AUDIO]->bit_rate, 96000);
  EXPECT_EQ(Engine.FormatDefaults->packet_size, 2048u);
  EXPECT_FLOAT_EQ(Engine.MuxMaxDelay, 0.2f);
  EXPECT_EQ(Engine.SubtitleDisable, 1);
  EXPECT_EQ(Engine.Year, 2008);
  EXPECT_EQ(Engine.Genre, "Documentary about a very long ge");  // the array holds 32 characters
  EXPECT_EQ(Engine.PadColor[0], 76);                            // red's luma
}

// Every case also sets FrameAspectRatio, which is applied after the failing field. FrameAspect
// staying 0 shows that the exception stopped all later fields.
TEST_F(FFmpegTask, FailingFieldStopsTheRest) {
  struct TCase {
    TOutputOptions Options;
    std::string Message;
  };
  TCase Cases[3];
  // 641 is odd.
  Cases[0].Options.FrameSize = "641x480";
  Cases[0].Message = "Frame size must be a multiple of 2";
  Cases[1].Options.AudioTag = "mp3";
  Cases[1].Message = "audio tag parameter must be 4 chars";
  // The s line succeeds and the r line fails, so a failure inside the extra lines also stops the
  // fields.
  Cases[2].Options.ExtOptions = "s=320x240\nr=fast";
  Cases[2].Message = "Incorrect frame rate";
  for (TCase& Case : Cases) {
    Engine.ResetEngine();
    Case.Options.FrameAspectRatio = "4:3";  // a field after every failing one
    try {
      ApplyOutputOptions(Engine, Case.Options);
      ADD_FAILURE() << Case.Message;
    } catch (const FFMpegException& Error) {
      EXPECT_EQ(std::string(Error.what()), Case.Message);
    }
    EXPECT_EQ(Engine.FrameAspect, 0) << Case.Message;
  }
}

TEST_F(FFmpegTask, ExtraLinesRunInOrderBeforeTheFields) {
  // Lines end at CRLF, CR or LF, and leading blanks are dropped. A line without '=', a blank line
  // and an unknown key are all passed over without throwing.
  ApplyExtOptions(Engine, "  r=25\r\nvcodec=mpeg4\racodec=mp2\nb = 900000\nnosuch\n\n");
  EXPECT_EQ(Engine.VideoFrameRate.num, 25);
  EXPECT_EQ(Engine.VideoCodecName, "mpeg4");
  EXPECT_EQ(Engine.AudioCodecName, "mp2");
  EXPECT_EQ(Engine.OptionNameCount(), 0);  // "b " is no option

  // A preset among the lines comes before the fields, so the fields win.
  Engine.ResetEngine();
  TOutputOptions Options;
  Options.ExtOptions = "target=pal-dvd";
  Options.VideoCodec = "mpeg4";
  Options.FrameSize = "320x240";
  ApplyOutputOptions(Engine, Options);
  EXPECT_EQ(Engine.VideoCodecName, "mpeg4");
  EXPECT_EQ(Engine.FrameWidth, 320);
  EXPECT_EQ(Engine.AudioCodecName, "ac3");
  EXPECT_STREQ(Engine.ForcedOutputFormat->name, "dvd");

  // The preset of the target fields comes after them and wins.
  Engine.ResetEngine();
  Options.ExtOptions.clear();
  // Type 3 with norm 2 is the NTSC DVD preset, as the 720x480 mpeg2video result shows, and it
  // overrides the FrameSize field.
  Options.TargetType = 3;
  Options.TargetNorm = 2;
  ApplyOutputOptions(Engine, Options);
  EXPECT_EQ(Engine.VideoCodecName, "mpeg2video");
  EXPECT_EQ(Engine.FrameWidth, 720);
  EXPECT_EQ(Engine.FrameHeight, 480);
}

TEST_F(FFmpegTask, TargetFieldsChooseTheNorm) {
  // 15 fps matches neither norm, so automatic detection always fails here and the fallback field
  // decides.
  const std::string File = FFmpegFixture("15fps.avi", "-f lavfi -i testsrc=size=176x144:rate=15:duration=1 -c:v mpeg4");
  struct TCase {
    int32_t Type, Norm, Fallback;
    int32_t Height, RateNum;  // 0: no preset ran
  };
  // Norm 0 and any unknown value are automatic, 1 is PAL and 2 is NTSC. Fallback 1 is PAL and 0 is
  // NTSC.
  const TCase Cases[] = {
      {1, 0, 1, 288, 25},     // automatic, nothing detected, fallback PAL
      {1, 0, 0, 240, 30000},  // fallback NTSC
      {2, 2, 1, 480, 30000},  // NTSC given
      {3, 1, 0, 576, 25},     // PAL given
      {3, 7, 1, 576, 25},     // an unknown norm is automatic
      {4, 1, 1, 0, 0},        // no such type: nothing
  };
  for (const TCase& Case : Cases) {
    Engine.ResetEngine();
    ASSERT_TRUE(Engine.OpenInputFile(File));
    TOutputOptions Options;
    Options.TargetType = Case.Type;
    Options.TargetNorm = Case.Norm;
    Options.TargetFallbackNorm = Case.Fallback;
    ApplyOutputOptions(Engine, Options);
    const std::string Label = std::to_string(Case.Type) + "/" + std::to_string(Case.Norm);
    // An unknown type applies no preset, so the input's own 144 lines remain and no format is
    // forced.
    if (Case.Height == 0) {
      EXPECT_EQ(Engine.ForcedOutputFormat, nullptr) << Label;
      EXPECT_EQ(Engine.FrameHeight, 144) << Label;
      continue;
    }
    EXPECT_EQ(Engine.FrameHeight, Case.Height) << Label;
    EXPECT_EQ(Engine.VideoFrameRate.num, Case.RateNum) << Label;
  }
}

TEST_F(FFmpegTask, InputRecord) {
  TInputOptions Options;
  // Start position is in milliseconds (1500 becomes 1500000 µs), while itsoffset in the extra
  // lines is in seconds (2 becomes 2000000 µs).
  Options.StartPosition = 1500;
  Options.ProgramNumber = 3;
  Options.ExtOptions = "itsoffset=2";
  ApplyInputOptions(Engine, Options);
  EXPECT_EQ(Engine.StartTime, 1500000);
  EXPECT_EQ(Engine.ProgramId, 3);
  EXPECT_EQ(Engine.InputTsOffset, 2000000);

  Engine.ResetEngine();
  InitInputOptions(Options);
  ApplyInputOptions(Engine, Options);
  EXPECT_EQ(Engine.StartTime, 0);
  EXPECT_EQ(Engine.ProgramId, 0);
  EXPECT_EQ(Engine.ForcedInputFormat, nullptr);

  // An unknown format name throws, while a known demuxer name is looked up and forced.
  Options.FileFormat = "nosuch";
  EXPECT_THROW(ApplyInputOptions(Engine, Options), FFMpegException);
  Options.FileFormat = "rm";
  ApplyInputOptions(Engine, Options);
  ASSERT_NE(Engine.ForcedInputFormat, nullptr);
  EXPECT_STREQ(Engine.ForcedInputFormat->name, "rm");
}

TEST(HookRanges, ParsedSortedByEnd) {
  struct TCase {
    std::string Text;
    THookRanges Ranges;
  };
  // Pair values are in milliseconds and scaled by 1000. A pair whose end precedes its start
  // (5000-3000) is dropped, as is text without a dash (700). An unreadable, empty or overflowing
  // start becomes -1000, and a trailing comma adds nothing. Results are ordered by end, giving
  // 5-5, 1-7, 3-9.
  const TCase Cases[] = {
      {"1000-2000, 5000-3000 ,0-100", {{0, 100000}, {1000000, 2000000}}},
      {"x-500", {{-1000, 500000}}},
      {"-500", {{-1000, 500000}}},
      {"700", {}},
      {"  ", {}},
      {"", {}},
      {"5-5,3-9,1-7,", {{5000, 5000}, {1000, 7000}, {3000, 9000}}},
      {"99999999999999999-1", {{-1000, 1000}}},  // too large to count in microseconds
  };
  for (const TCase& Case : Cases) EXPECT_EQ(ParseHookRanges(Case.Text), Case.Ranges) << Case.Text;
}

// Ranges apply only when neither hook event flag is set. The loop turns on each flag alone, and
// both times the count stays 0.
TEST_F(FFmpegTask, HookRangesOnlyWithoutHookEvents) {
  TOutputOptions Options;
  Options.HookRangesText = "0-100";
  ApplyOutputOptions(Engine, Options);
  EXPECT_EQ(Engine.HookRangeCount, 1);

  for (bool Custom : {false, true}) {
    Engine.ResetEngine();
    Options.UseCustomHook = Custom;
    Options.UseBeforeHook = !Custom;
    ApplyOutputOptions(Engine, Options);
    EXPECT_EQ(Engine.HookRangeCount, 0);
  }
}

TEST(CreationTime, LocalDayCountsAsUnixSeconds) {
  // Day 25569.0 maps to 0, so 25569.5 gives 43200 s. The bias in minutes is added as seconds: -60
  // gives 43200 − 3600 = 39600, and 300 gives 0 + 18000. An out-of-range day count yields 0.
  EXPECT_EQ(DayCountToUnixTime(25569.5, 0), 43200);
  EXPECT_EQ(DayCountToUnixTime(25569.5, -60), 39600);  // an hour east of UTC
  EXPECT_EQ(DayCountToUnixTime(25569.0, 300), 18000);
  EXPECT_EQ(DayCountToUnixTime(1e300, 0), 0);
}

TEST_F(FFmpegTask, TimestampUsesTheStandardBias) {
  TOutputOptions Options;
  Options.Timestamp = 25569.5;
  {
    TTimeZone Zone("UTC0");
    ApplyOutputOptions(Engine, Options);
    EXPECT_EQ(Engine.RecTimestamp, 43200);
  }
  {
    // Central Europe, daylight saving or not: the standard bias alone.
    TTimeZone Zone("CET-1CEST,M3.5.0,M10.5.0/3");
    // CET's standard bias is -60 whether or not daylight saving is in force, so the result is
    // 39600 whatever the date.
    EXPECT_EQ(TimeZoneBias(), -60);
    ApplyOutputOptions(Engine, Options);
    EXPECT_EQ(Engine.RecTimestamp, 39600);
  }
  {
    // 0 is now.
    TTimeZone Zone("UTC0");
    Options.Timestamp = 0;
    const int64_t Before = std::time(nullptr);
    ApplyOutputOptions(Engine, Options);
    EXPECT_GE(Engine.RecTimestamp, Before);
    // The +1 allows the clock to tick past a second boundary during the call.
    EXPECT_LE(Engine.RecTimestamp, std::time(nullptr) + 1);
  }
  // A negative timestamp leaves RecTimestamp untouched.
  Options.Timestamp = -1;
  Engine.RecTimestamp = 7;
  ApplyOutputOptions(Engine, Options);
  EXPECT_EQ(Engine.RecTimestamp, 7);
}

TEST(PaddingColour, ToolkitColoursResolveToRgb) {
  // A plain RGB value passes through unchanged.
  EXPECT_EQ(ResolveColor(0x00336699), 0x00336699);
  EXPECT_EQ(ResolveColor(static_cast<int32_t>(0xFF00000F)), 0);  // a system colour
  EXPECT_EQ(ResolveColor(0x1FFFFFFF), 0);                        // "none"
}

}  // namespace
