/*
 * Exercises the engine's target option, which applies a whole preset in one step: codecs,
 * container, frame size, rate, GOP, bit rates and audio settings. The preset's TV norm comes from
 * a pal-, ntsc- or film- prefix. Without a prefix it is detected from a given -r rate or from the
 * opened inputs' rate, and a fallback norm decides when nothing matches. Tests that need an input
 * rate first open a generated test-pattern video. Log capture starts just before the option is
 * set, so only the option's own messages are checked.
 */
#include <gtest/gtest.h>

#include "EngineFixture.h"

namespace {

class FFmpegTarget : public EngineTest {
 protected:
  // Opens a one-second video of the given rate, written by the ffmpeg program.
  void OpenVideoAt(const std::string& Rate) {
    // The ffmpeg test source writes 176x144 frames, which is why a later test sees the input's
    // aspect as 176/144 and its height as 144.
    const std::string File =
        FFmpegFixture("input.avi", "-f lavfi -i testsrc=size=176x144:rate=" + Rate + ":duration=1 -c:v mpeg4");
    ASSERT_TRUE(Engine.OpenInputFile(File)) << Engine.LastErrorText;
  }
  // GOP size is kept in the video codec defaults rather than in an engine field, so the tests read
  // it there.
  int64_t Gop() const { return Engine.CodecDefaults[AVMEDIA_TYPE_VIDEO]->gop_size; }
  // Returns an empty name when no output format is forced, so tests can compare names without
  // checking for null.
  std::string FormatName() const { return Engine.ForcedOutputFormat ? Engine.ForcedOutputFormat->name : ""; }
};

// A pal- prefix fixes the norm outright, so no input is needed and nothing is logged about
// assuming a norm.
TEST_F(FFmpegTarget, NormPrefixSetsTheWholePreset) {
  CollectLog();
  Engine.SetOption("target", "pal-dvd");
  EXPECT_EQ(Engine.VideoCodecName, "mpeg2video");
  EXPECT_EQ(Engine.AudioCodecName, "ac3");
  EXPECT_EQ(FormatName(), "dvd");
  EXPECT_EQ(Engine.FrameWidth, 720);
  EXPECT_EQ(Engine.FrameHeight, 576);
  EXPECT_EQ(Engine.VideoFrameRate.num, 25);
  EXPECT_EQ(Engine.VideoFrameRate.den, 1);
  EXPECT_EQ(Gop(), 15);
  const AVCodecContext* Video = Engine.CodecDefaults[AVMEDIA_TYPE_VIDEO].get();
  EXPECT_EQ(Video->bit_rate, 6000000);
  EXPECT_EQ(Video->rc_max_rate, 9000000);
  EXPECT_EQ(Video->rc_buffer_size, 1835008);
  EXPECT_EQ(Engine.CodecDefaults[AVMEDIA_TYPE_AUDIO]->bit_rate, 448000);
  EXPECT_EQ(Engine.FormatDefaults->packet_size, 2048u);
  EXPECT_EQ(Engine.AudioRate, 48000);
  // With no input shape to keep, the aspect rule fills in 16:9.
  EXPECT_FLOAT_EQ(Engine.FrameAspect, 16.0f / 9.0f);
  EXPECT_TRUE(LogLines.empty());
}

TEST_F(FFmpegTarget, AutomaticNormFollowsTheInputsRate) {
  // 30000/1001 is the NTSC rate, so the unprefixed dvd target picks the 480-line preset with GOP
  // 18 instead of PAL's 576 lines and GOP 15.
  OpenVideoAt("30000/1001");
  CollectLog();
  Engine.SetOption("target", "dvd");
  EXPECT_EQ(Engine.FrameWidth, 720);
  EXPECT_EQ(Engine.FrameHeight, 480);
  EXPECT_EQ(Engine.VideoFrameRate.num, 30000);
  EXPECT_EQ(Engine.VideoFrameRate.den, 1001);
  EXPECT_EQ(Gop(), 18);
  EXPECT_TRUE(Logged(1, "Assuming NTSC for target."));
  // The input's own shape stays: the aspect rule only fills in a missing one.
  EXPECT_FLOAT_EQ(Engine.FrameAspect, 176.0f / 144.0f);
}

TEST_F(FFmpegTarget, RateNoNormKnowsFallsBack) {
  // 15 fps matches neither norm's rate, so detection fails and the fallback norm decides.
  OpenVideoAt("15");
  Engine.Verbose = 0;  // quiet engines assume without saying so
  CollectLog();
  Engine.SetOption("target", "vcd");  // the option falls back to NTSC
  EXPECT_EQ(Engine.FrameWidth, 352);
  EXPECT_EQ(Engine.FrameHeight, 240);
  EXPECT_EQ(Engine.VideoFrameRate.num, 30000);
  EXPECT_EQ(Engine.VideoCodecName, "mpeg1video");
  EXPECT_EQ(Engine.AudioCodecName, "mp2");
  EXPECT_EQ(FormatName(), "vcd");
  EXPECT_EQ(Engine.AudioRate, 44100);
  EXPECT_EQ(Engine.AudioChannelCount, 2);
  EXPECT_FLOAT_EQ(Engine.MuxPreload, 0.44f);
  EXPECT_EQ(Engine.CodecDefaults[AVMEDIA_TYPE_VIDEO]->rc_min_rate, 1150000);
  EXPECT_TRUE(LogLines.empty());
}

TEST_F(FFmpegTarget, GivenRateNoNormKnowsLeavesItToTheInputs) {
  OpenVideoAt("25");
  // The given rate of 30 is checked first but matches no norm, so the input's 25 fps selects PAL.
  // The preset then overwrites the given rate with 25.
  Engine.SetOption("r", "30");
  Engine.SetOption("target", "svcd");
  EXPECT_EQ(Engine.FrameHeight, 576);
  EXPECT_EQ(Engine.VideoFrameRate.num, 25);
  EXPECT_EQ(FormatName(), "svcd");
}

TEST_F(FFmpegTarget, ExplicitFallbackAndNorms) {
  OpenVideoAt("15");
  // Explicit form taking type, norm and fallback norm. With an automatic norm and an undetectable
  // 15 fps input, the pal fallback gives 288 lines at 25 fps.
  Engine.ApplyTarget("vcd", "auto", "pal");
  EXPECT_EQ(Engine.FrameHeight, 288);
  EXPECT_EQ(Engine.VideoFrameRate.num, 25);
  EXPECT_EQ(Gop(), 15);

  // The film- prefix selects the NTSC frame size together with the 24000/1001 film rate.
  Engine.SetOption("target", "film-dv");
  EXPECT_EQ(FormatName(), "dv");
  EXPECT_EQ(Engine.FrameWidth, 720);
  EXPECT_EQ(Engine.FrameHeight, 480);
  EXPECT_EQ(Engine.FramePixFmt, AV_PIX_FMT_YUV411P);
  EXPECT_EQ(Engine.VideoFrameRate.num, 24000);
  EXPECT_EQ(Engine.VideoFrameRate.den, 1001);
  EXPECT_EQ(Engine.AudioRate, 48000);

  // dv50 differs from dv in its 4:2:2 pixel format.
  Engine.SetOption("target", "pal-dv50");
  EXPECT_EQ(Engine.FramePixFmt, AV_PIX_FMT_YUV422P);
  EXPECT_EQ(Engine.FrameHeight, 576);
}

TEST_F(FFmpegTarget, ChannelRuleOnlyRaisesMono) {
  struct TCase {
    std::string Target;
    int32_t Before, After;
  };
  // VCD forces stereo even when starting from six channels, while the other presets only raise
  // mono to stereo.
  const TCase Cases[] = {{"pal-svcd", 6, 6}, {"pal-svcd", 1, 2}, {"ntsc-dvd", 6, 6},
                         {"ntsc-dvd", 1, 2}, {"pal-vcd", 6, 2},  {"pal-dv", 1, 2}};
  for (const TCase& Case : Cases) {
    Engine.AudioChannelCount = Case.Before;
    Engine.SetOption("target", Case.Target);
    EXPECT_EQ(Engine.AudioChannelCount, Case.After) << Case.Target << " from " << Case.Before;
  }
}

TEST_F(FFmpegTarget, RejectedTargets) {
  struct TCase {
    std::string Value, Message;
  };
  // Norm prefixes must be lower case. For PAL-dvd the norm step runs first and fails, so the
  // unknown type is never reported.
  const TCase Cases[] = {
      {"pal-cd", "Unknown target type"},
      {"PAL-dvd", "frame_rate is invalid."},  // automatic, and nothing to detect from
  };
  for (const TCase& Case : Cases) EXPECT_EQ(OptionError("target", Case.Value), Case.Message) << Case.Value;

  // With a rate to detect from, an unknown type word fails after the norm was chosen.
  Engine.SetOption("r", "25");
  CollectLog();
  EXPECT_EQ(OptionError("target", "cd"), "Unknown target type");
  EXPECT_EQ(OptionError("target", "PAL-dvd"), "Unknown target type");
  EXPECT_TRUE(Logged(1, "Assuming PAL for target."));
}

TEST_F(FFmpegTarget, RenamedGenericOptionsKeepTheirOldNames) {
  // gop is accepted as the old name of g. Both the generic path and SetOption record the new name,
  // hence two g entries.
  EXPECT_TRUE(Engine.SetGenericOption("gop", "30"));
  EXPECT_EQ(Gop(), 30);
  Engine.SetOption("gop", "12");
  EXPECT_EQ(Gop(), 12);
  EXPECT_EQ(Engine.OptionNames, (std::vector<std::string>{"g", "g"}));
}

}  // namespace
