// The preview's buttons and the file list's selection against a player that records what it was
// told: which file it loads, when it resumes without loading, when it stops.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "PreviewControl.h"

namespace {

class TRecordingPlayer : public TPreviewPlayer {
 public:
  std::vector<std::string> Calls;
  void SetFileName(const std::string& FileName) override { Calls.push_back("FileName=" + FileName); }
  void Play() override { Calls.push_back("play"); }
  void Pause() override { Calls.push_back("pause"); }
  void Stop() override { Calls.push_back("stop"); }
};

// One step of a person using the window: "select N FILE", "play" (the selected row is the one
// selected last, or none before any selection), "pause", "stop", "queue-stop" (Add File, Clear,
// Convert), "convert-on" / "convert-off".
struct TScenario {
  const char* Name;
  std::vector<std::string> Steps;
  std::vector<std::string> ExpectedCalls;
  bool PausedAtEnd;
};

// Names the scenario in failure messages instead of dumping its bytes.
void PrintTo(const TScenario& Scenario, std::ostream* Stream) { *Stream << Scenario.Name; }

class PreviewControlTest : public testing::TestWithParam<TScenario> {};

TEST_P(PreviewControlTest, TellsThePlayerWhatThePersonAsked) {
  TRecordingPlayer Player;
  bool Converting = false;
  TPreviewControl Preview(Player, [&Converting] { return Converting; });
  int SelectedRow = -1;
  for (const std::string& Step : GetParam().Steps) {
    if (Step.rfind("select ", 0) == 0) {
      const auto Space = Step.find(' ', 7);
      SelectedRow = std::stoi(Step.substr(7, Space - 7));
      Preview.RowSelected(SelectedRow, Step.substr(Space + 1));
    } else if (Step == "play") {
      Preview.PlayClick(SelectedRow);
    } else if (Step == "pause") {
      Preview.PauseClick();
    } else if (Step == "stop") {
      Preview.StopClick();
    } else if (Step == "queue-stop") {
      Preview.Stop();
    } else if (Step == "convert-on" || Step == "convert-off") {
      Converting = Step == "convert-on";
    } else {
      FAIL() << "unknown step " << Step;
    }
  }
  EXPECT_EQ(Player.Calls, GetParam().ExpectedCalls);
  EXPECT_EQ(Preview.PreviewPaused(), GetParam().PausedAtEnd);
}

const TScenario Scenarios[] = {
    {"FirstSelectionOfRowZeroDoesNotStop", {"select 0 a.rm", "play"}, {"FileName=a.rm", "play"}, false},
    {"FirstSelectionOfAnotherRowStops", {"select 2 c.rm", "play"}, {"stop", "FileName=c.rm", "play"}, false},
    {"PlayWithNoRowSelectedDoesNothing", {"play", "play"}, {}, false},
    {"PlayAfterPauseResumesWithoutLoading",
     {"select 0 a.rm", "play", "pause", "play"},
     {"FileName=a.rm", "play", "pause", "play"},
     false},
    {"PauseHoldsTheState", {"select 0 a.rm", "play", "pause"}, {"FileName=a.rm", "play", "pause"}, true},
    {"SelectingTheSameRowAgainKeepsThePause",
     {"select 0 a.rm", "play", "pause", "select 0 a.rm", "play"},
     {"FileName=a.rm", "play", "pause", "play"},
     false},
    {"AnotherRowStopsAndPlaysFromItsStart",
     {"select 0 a.rm", "play", "pause", "select 1 b.rm", "play"},
     {"FileName=a.rm", "play", "pause", "stop", "FileName=b.rm", "play"},
     false},
    {"StopThenPlayLoadsAgain",
     {"select 0 a.rm", "play", "stop", "play"},
     {"FileName=a.rm", "play", "stop", "FileName=a.rm", "play"},
     false},
    {"QueueStopForgetsThePause",
     {"select 0 a.rm", "play", "pause", "queue-stop", "play"},
     {"FileName=a.rm", "play", "pause", "stop", "FileName=a.rm", "play"},
     false},
    {"ButtonsDoNothingWhileConverting",
     {"select 0 a.rm", "play", "convert-on", "pause", "stop", "play"},
     {"FileName=a.rm", "play"},
     false},
    {"ConvertStopsAPlayingFile",
     {"select 0 a.rm", "play", "queue-stop", "convert-on", "play", "convert-off", "play"},
     {"FileName=a.rm", "play", "stop", "FileName=a.rm", "play"},
     false},
    {"SelectionStopsEvenWhileConverting",
     {"select 0 a.rm", "play", "convert-on", "select 1 b.rm"},
     {"FileName=a.rm", "play", "stop"},
     false},
    // A pause with nothing loaded, or after a stop, is not a pause of a file: the next Play loads
    // the selected file instead of resuming nothing (or the file stopped before).
    {"PauseBeforeAnythingPlayedDoesNotBlockLoading",
     {"select 0 a.rm", "pause", "play"},
     {"pause", "FileName=a.rm", "play"},
     false},
    {"PauseAfterStopDoesNotResumeTheOldFile",
     {"select 0 a.rm", "play", "select 1 b.rm", "pause", "play"},
     {"FileName=a.rm", "play", "stop", "pause", "FileName=b.rm", "play"},
     false},
    // The paused file's row was removed and another file moved into its place: selecting that row
    // must not let Play resume the removed file.
    {"SameRowWithAnotherFileStops",
     {"select 1 b.rm", "play", "pause", "select 1 c.rm", "play"},
     {"stop", "FileName=b.rm", "play", "pause", "stop", "FileName=c.rm", "play"},
     false},
};

INSTANTIATE_TEST_SUITE_P(Scenarios, PreviewControlTest, testing::ValuesIn(Scenarios),
                         [](const testing::TestParamInfo<TScenario>& Info) { return std::string(Info.param.Name); });

TEST(PreviewControlState, RemembersTheSelectedFileAndThePlayingRow) {
  TRecordingPlayer Player;
  TPreviewControl Preview(Player, [] { return false; });
  EXPECT_EQ(Preview.PlayingRow(), 0);
  EXPECT_EQ(Preview.SelectedFile(), "");
  Preview.RowSelected(3, "/x/d.rm");
  Preview.PlayClick(3);
  EXPECT_EQ(Preview.PlayingRow(), 3);
  EXPECT_EQ(Preview.SelectedFile(), "/x/d.rm");
}

}  // namespace
