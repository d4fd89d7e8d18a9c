// The numbers in the component's progress events, which the window turns into the row's percentage,
// the frames column and "File Size : ": durations in milliseconds against the expected total, bytes
// written so far, frames encoded; never going backwards, and the last report at the end.

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <vector>

#include "ComponentFixture.h"
#include "MediaCheck.h"

namespace {

struct TReport {
  int32_t Frame, Fps, Duration;
  float Quality, BitRate;
  int64_t Size;
  int32_t Total;
};

class ProgressValues : public ComponentTest {
 protected:
  // Four seconds of 25 frames a second with sound, as RealMedia.
  static std::string Source() {
    return FFmpegFixture("in.rm",
                         "-f lavfi -i testsrc=size=320x240:rate=25:duration=4 -f lavfi -i "
                         "sine=duration=4:sample_rate=44100 -c:v rv20 -c:a ac3");
  }

  void SetUp() override {
    ComponentTest::SetUp();
    Component.SetProgressInterval(100);
    Component.OnProgress = [this](int32_t AIndex, int32_t AFrameNumber, int32_t AFPS, int32_t ACurrentDuration,
                                  float AQuality, float ABitRate, int64_t ACurrentSize, int32_t ATotalOutputDuration) {
      std::lock_guard<std::mutex> Guard(ReportLock);
      if (AIndex >= 0 && static_cast<std::size_t>(AIndex) < std::size(Reports))
        Reports[AIndex].push_back(
            {AFrameNumber, AFPS, ACurrentDuration, AQuality, ABitRate, ACurrentSize, ATotalOutputDuration});
    };
  }

  // Converts the source into Name with Options; the reports of that task.
  std::vector<TReport> Convert(TOutputOptions Options, const std::string& Name) {
    const int32_t Index = Component.AddInputTask(Source());
    EXPECT_GE(Index, 0) << Component.LastError;
    EXPECT_TRUE(Component.SetTaskOutput(Index, Dir.File(Name), &Options)) << Component.LastError;
    Component.StartConverting(1);
    if (!Events.WaitForAllDone()) return {};
    Component.ClearAllTasks();
    {
      std::lock_guard<std::mutex> Guard(Events.FLock);
      Events.Terminations.clear();
    }
    std::lock_guard<std::mutex> Guard(ReportLock);
    std::vector<TReport> Taken;
    Taken.swap(Reports[0]);  // the next task is task 0 again
    return Taken;
  }

  std::mutex ReportLock;
  std::vector<TReport> Reports[1];
};

// Every report: the same total, durations and sizes that only grow, a bitrate that matches them.
void ExpectSteady(const std::vector<TReport>& Reports, int32_t Total, const std::string& Case) {
  ASSERT_FALSE(Reports.empty()) << Case;
  EXPECT_GT(Reports.back().Size, 0) << Case;
  for (std::size_t I = 0; I < Reports.size(); ++I) {
    const TReport& Report = Reports[I];
    EXPECT_EQ(Report.Total, Total) << Case << " report " << I;
    EXPECT_GE(Report.Size, 0) << Case << " report " << I;  // 0 while the first bytes are still buffered
    EXPECT_GT(Report.Duration, 0) << Case << " report " << I;
    // kbit/s from the bytes and milliseconds of the same report.
    EXPECT_NEAR(Report.BitRate, Report.Size * 8.0 / Report.Duration, Report.BitRate * 0.02 + 0.5)
        << Case << " report " << I;
    if (I == 0) continue;
    const TReport& Before = Reports[I - 1];
    EXPECT_GE(Report.Duration, Before.Duration) << Case << " report " << I;
    EXPECT_GE(Report.Size, Before.Size) << Case << " report " << I;
    EXPECT_GE(Report.Frame, Before.Frame) << Case << " report " << I;
  }
}

TEST_F(ProgressValues, VideoReportsCountTowardsTheInputsDuration) {
  TOutputOptions Options;
  Options.VideoCodec = "mpeg4";
  Options.AudioCodec = "libmp3lame";
  const std::vector<TReport> Reports = Convert(Options, "out.avi");
  const int32_t Total = static_cast<int32_t>(ProbeWithFFprobe(Source()).Duration * 1000);
  ExpectSteady(Reports, Total, "video");
  ASSERT_FALSE(Reports.empty());
  const TReport& Last = Reports.back();
  EXPECT_NEAR(Last.Duration, Total, 100);  // the percentage ends at 100
  EXPECT_EQ(Last.Frame, 100);              // four seconds at 25 frames a second
  const double Written = static_cast<double>(std::filesystem::file_size(Dir.File("out.avi")));
  EXPECT_LE(Last.Size, Written);
  EXPECT_GT(Last.Size, Written * 0.95);  // all but the index written at the very end
  for (const TReport& Report : Reports) {
    EXPECT_GE(Report.Frame, 1);
    EXPECT_GT(Report.Quality, 0);
  }
}

// A recording time is the total the reports count towards; sound alone reports no frames.
TEST_F(ProgressValues, RecordingTimeAndSoundOnlyReports) {
  TOutputOptions Limited;
  Limited.VideoCodec = "mpeg4";
  Limited.DisableAudio = true;  // (with sound the run ends when the later stream has passed the time)
  Limited.RecordDuration = 2000;
  const std::vector<TReport> Short = Convert(Limited, "short.avi");
  ExpectSteady(Short, 2000, "recording time");
  ASSERT_FALSE(Short.empty());
  EXPECT_NEAR(Short.back().Duration, 2000, 100);
  EXPECT_EQ(Short.back().Frame, 50);

  TOutputOptions Sound;
  Sound.AudioCodec = "libmp3lame";
  const std::vector<TReport> Audio = Convert(Sound, "sound.mp3");
  const int32_t Total = static_cast<int32_t>(ProbeWithFFprobe(Source()).Duration * 1000);
  ExpectSteady(Audio, Total, "sound only");
  ASSERT_FALSE(Audio.empty());
  EXPECT_NEAR(Audio.back().Duration, Total, 100);
  for (const TReport& Report : Audio) {
    EXPECT_EQ(Report.Frame, -1);
    EXPECT_EQ(Report.Fps, -1);
  }
}

}  // namespace
