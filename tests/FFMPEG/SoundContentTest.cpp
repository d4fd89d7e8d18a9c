// What a listener hears after a conversion: two tones, one per channel, must come out at their own
// frequencies and levels through resampling, channel changes and the usual audio codecs. A wrong
// rate ratio moves a tone away from its frequency, swapped or mixed channels put it on the wrong
// side, a bad sample format or gain changes its level.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "MediaContent.h"
#include "TestSupport.h"

namespace {

// The stereo source: 440 Hz on the left, 1000 Hz on the right, each at 0.3 of full scale.
constexpr double LeftTone = 440, RightTone = 1000;
const double ToneDb = 20 * std::log10(0.3);  // -10.5 dB
// A tone that is not in a channel stays this far below the one that is.
constexpr double AbsentBelowDb = 30;

class SoundContent : public ::testing::Test {
 protected:
  // Three seconds as AC-3 in RealMedia, as RealMedia files carry it, and a mono one of 600 Hz.
  static std::string Stereo() {
    return FFmpegFixture("stereo.rm",
                         "-f lavfi -i 'aevalsrc=0.3*sin(2*PI*440*t)|0.3*sin(2*PI*1000*t):s=44100:d=3' "
                         "-c:a ac3 -b:a 384k");
  }
  static std::string Mono() {
    return FFmpegFixture("mono.rm", "-f lavfi -i 'aevalsrc=0.3*sin(2*PI*600*t):s=22050:d=3' -c:a ac3 -b:a 192k");
  }

  // Converts Input with Options into Name with the engine; the decoded result.
  TSound Convert(const std::string& Input, const std::string& Options, const std::string& Name) {
    EXPECT_EQ(ConvertInProcess("-i " + Input + " " + Options + " " + Dir.File(Name)), "") << Options << " -> " << Name;
    return DecodeSound(Dir.File(Name));
  }

  TTempDir Dir;
};

TEST_F(SoundContent, EachChannelKeepsItsToneThroughRatesAndCodecs) {
  const struct {
    const char* Options;
    const char* Name;
    int Rate;
    double Tolerance;  // dB: exact for PCM, looser for lossy codecs
  } Cases[] = {
      {"-ar 22050 -acodec pcm_s16le", "22k.wav", 22050, 0.5},
      {"-ar 48000 -acodec pcm_s16le", "48k.wav", 48000, 0.5},
      {"-ar 11025 -acodec pcm_s16le", "11k.wav", 11025, 0.5},
      {"-ar 44100 -acodec libmp3lame -ab 192000", "mp3.mp3", 44100, 1.0},
      {"-ar 32000 -acodec libfaac -ab 128000", "aac.m4a", 32000, 1.0},
      {"-ar 22050 -acodec wmav2 -ab 128000", "wma.wma", 22050, 1.0},
      {"-ar 48000 -acodec mp2 -ab 192000", "mp2.mp2", 48000, 1.0},
      {"-ar 44100 -acodec ac3 -ab 192000", "ac3.rm", 44100, 1.0},
  };
  for (const auto& Case : Cases) {
    const TSound Sound = Convert(Stereo(), Case.Options, Case.Name);
    ASSERT_EQ(Sound.Channels, 2) << Case.Name;
    EXPECT_EQ(Sound.Rate, Case.Rate) << Case.Name;
    EXPECT_NEAR(ToneLevelDb(Sound, 0, LeftTone), ToneDb, Case.Tolerance) << Case.Name << " left";
    EXPECT_NEAR(ToneLevelDb(Sound, 1, RightTone), ToneDb, Case.Tolerance) << Case.Name << " right";
    EXPECT_LT(ToneLevelDb(Sound, 0, RightTone), ToneDb - AbsentBelowDb) << Case.Name << " right tone on the left";
    EXPECT_LT(ToneLevelDb(Sound, 1, LeftTone), ToneDb - AbsentBelowDb) << Case.Name << " left tone on the right";
  }
}

// Down to one channel both tones are heard, as loud as the ffmpeg program mixes them; up to two
// channels each carries the mono tone.
TEST_F(SoundContent, ChannelChangesMixAndCopyTheTones) {
  const TSound Mixed = Convert(Stereo(), "-ac 1 -ar 8000 -acodec pcm_s16le", "mixed.wav");
  const TSound Reference =
      DecodeSound(FFmpegFixture("reference.wav", "-i " + ShellQuoted(Stereo()) + " -ac 1 -ar 8000 -c:a pcm_s16le"));
  ASSERT_EQ(Mixed.Channels, 1);
  EXPECT_EQ(Mixed.Rate, 8000);
  for (double Tone : {LeftTone, RightTone}) {
    EXPECT_NEAR(ToneLevelDb(Mixed, 0, Tone), ToneLevelDb(Reference, 0, Tone), 0.5) << Tone;
    EXPECT_GT(ToneLevelDb(Mixed, 0, Tone), ToneDb - 7) << Tone;
  }

  // Each side carries the mono sound at its own level (libswresample's default would be 3 dB down).
  const TSound Spread = Convert(Mono(), "-ac 2 -ar 44100 -acodec pcm_s16le", "spread.wav");
  ASSERT_EQ(Spread.Channels, 2);
  EXPECT_EQ(Spread.Rate, 44100);
  for (int Channel : {0, 1}) EXPECT_NEAR(ToneLevelDb(Spread, Channel, 600), ToneDb, 0.5) << Channel;

  // AMR-NB takes one channel at 8000 Hz; speech coding keeps a tone within a few dB.
  const TSound Phone = Convert(Mono(), "-ac 1 -ar 8000 -acodec libamr_nb -ab 12200", "phone.amr");
  ASSERT_EQ(Phone.Channels, 1);
  EXPECT_EQ(Phone.Rate, 8000);
  EXPECT_NEAR(ToneLevelDb(Phone, 0, 600), ToneDb, 3.0);
}

}  // namespace
