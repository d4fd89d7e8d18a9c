// The volume slider as the listener hears it: each position's value from the slider's table goes
// into a task's AudioVolume, through the component and the engine's scaling into the written
// samples. Louder positions are louder by what their value says, "0%" is close to silence, and a
// loud input is clipped at full scale instead of wrapping round into noise.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <string>

#include "FFMPEG/ComponentFixture.h"
#include "MediaContent.h"
#include "VolumeTable.h"

namespace {

// The sound as the decoder gives it: 16-bit, packed float and planar float samples take the volume
// on different paths.
struct TSourceKind {
  const char* Name;
  const char* Codec;      // the ffmpeg program's encoder for the source file
  const char* Extension;  // its container
};

class VolumeSamples : public ComponentTest, public ::testing::WithParamInterface<TSourceKind> {
 protected:
  // One or two seconds of 1 kHz: a quiet stereo one at a quarter of full scale, a loud mono one at 0.9.
  static std::string Source(const std::string& Name, const std::string& Expression) {
    const TSourceKind& Kind = GetParam();
    return FFmpegFixture(Name + "-" + Kind.Name + "." + Kind.Extension,
                         "-f lavfi -i 'aevalsrc=" + Expression + ":s=44100' -c:a " + Kind.Codec);
  }
  static std::string Quiet() { return Source("quiet", "0.25*sin(2*PI*1000*t)|0.25*sin(2*PI*1000*t):d=1"); }
  static std::string Loud() { return Source("loud", "0.9*sin(2*PI*1000*t):d=2"); }

  // Adds a task converting Input into Name as 16-bit PCM at the slider position labelled Percent.
  void AddAtPercent(const std::string& Input, int Percent, const std::string& Name) {
    const int32_t Index = Component.AddInputTask(Input);
    ASSERT_GE(Index, 0) << Component.LastError;
    TOutputOptions Options;
    Options.AudioCodec = "pcm_s16le";
    Options.AudioVolume = VolumeValueForPercent(Percent);
    ASSERT_TRUE(Component.SetTaskOutput(Index, Dir.File(Name), &Options)) << Component.LastError;
  }
  void ConvertAll() {
    Component.StartConverting(1);
    ASSERT_TRUE(Events.WaitForAllDone());
    for (const TTerminateRecord& Record : Events.Terminations)
      EXPECT_TRUE(Record.Index < 0 || Record.Finished) << Record.Index << ": " << Record.Message;
  }
  static std::string NameAt(int Percent) { return "at" + std::to_string(Percent) + ".wav"; }
};

TEST_P(VolumeSamples, EachSliderPositionScalesTheSamplesByItsValue) {
  for (const TVolumeStep& Step : VolumeSteps) AddAtPercent(Quiet(), Step.Percent, NameAt(Step.Percent));
  ConvertAll();
  const double Source = RmsLevelDb(DecodeSound(Quiet()), 0);
  ASSERT_NEAR(Source, 20 * std::log10(0.25) - 3.01, 0.1);  // a sine's RMS is 3 dB below its peak

  std::map<int, double> Levels;  // by percent
  double Previous = 1000;
  for (const TVolumeStep& Step : VolumeSteps) {
    const TSound Sound = DecodeSound(Dir.File(NameAt(Step.Percent)));
    const double Level = Levels[Step.Percent] = RmsLevelDb(Sound, 0);
    EXPECT_NEAR(RmsLevelDb(Sound, 1), Level, 0.05) << Step.Percent << "%: the channels differ";
    EXPECT_NEAR(Level - Source, 20 * std::log10(Step.VolumeValue / 256.0), 0.2) << Step.Percent << "%";
    EXPECT_LT(Level, Previous) << Step.Percent << "% is not quieter than the position above it";
    Previous = Level;
  }
  const double Double = Levels[200], Normal = Levels[100], Zero = Levels[0];
  EXPECT_NEAR(Normal, Source, 0.1);
  EXPECT_GE(Double - Normal, 6.0);
  EXPECT_LE(Double - Normal, 8.0);
  EXPECT_LT(Zero, Source - 45);
}

// At "200%" a sine at 0.9 of full scale would need 2.1: its tops are cut flat at full scale, and
// never jump to the other sign as a wrapped 16-bit value would.
TEST_P(VolumeSamples, LoudInputClipsInsteadOfWrapping) {
  AddAtPercent(Loud(), 200, "loud200.wav");
  ConvertAll();
  const TSound Sound = DecodeSound(Dir.File("loud200.wav"));
  ASSERT_EQ(Sound.Channels, 1);
  ASSERT_GT(Sound.Frames(), 44100u);
  EXPECT_GE(PeakSample(Sound, 0), 32767);
  int LargestStep = 0, AtFullScale = 0;
  for (std::size_t I = 1; I < Sound.Frames(); ++I) {
    LargestStep = std::max(LargestStep, std::abs(Sound.Sample(I, 0) - Sound.Sample(I - 1, 0)));
    AtFullScale += Sound.Sample(I, 0) >= 32767 || Sound.Sample(I, 0) <= -32768;
  }
  // A 1 kHz sine of full-scale amplitude moves at most 0.15 of full scale between samples at 44.1 kHz.
  EXPECT_LT(LargestStep, 10000);
  // Clipped tops span a good part of each period: over half the samples sit at full scale.
  EXPECT_GT(AtFullScale, static_cast<int>(Sound.Frames() / 2));
}

INSTANTIATE_TEST_SUITE_P(Decoded, VolumeSamples,
                         ::testing::Values(TSourceKind{"Int16", "pcm_s16le", "wav"},
                                           TSourceKind{"PackedFloat", "pcm_f32le", "wav"},
                                           TSourceKind{"PlanarFloat", "libvorbis -q:a 8", "ogg"}),
                         [](const ::testing::TestParamInfo<TSourceKind>& Info) {
                           return std::string(Info.param.Name);
                         });

}  // namespace
