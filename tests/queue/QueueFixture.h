#pragma once
// A conversion queue on plain setting lists and a plain main loop, with a view that records what a
// person would see and answers the questions the test prepared.

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "ConversionQueue.h"
#include "PlainSettingList.h"
#include "TestSupport.h"

class TRecordingView : public TQueueView, public TFileListObserver {
 public:
  void ShowInformation(const std::string& Text) override { Messages.push_back(Text); }
  bool AskYesNo(const std::string& Text) override {
    Questions.push_back(Text);
    if (WhileAsking) WhileAsking();
    const bool Yes = !Answers.empty() && Answers.front();
    if (!Answers.empty()) Answers.pop_front();
    return Yes;
  }
  void BrowseForFolder() override { ++Browses; }
  std::vector<std::string> ChooseFiles() override { return FilesToChoose; }
  void ProcessPendingEvents() override {}
  void ScrollToRow(int) override {}
  void SetStatusText(const std::string& Text) override { StatusText = Text; }
  void SetProgressBar(int Percent) override {
    ProgressBar = Percent;
    ProgressBarSeen.push_back(Percent);
  }
  void DisableControls() override { ControlsEnabled = false; }
  void EnableControls() override { ControlsEnabled = true; }
  void StopPreview() override { ++PreviewStops; }
  void SetRunState(const std::string& State) override { RunStates.push_back(State); }
  void RunCompleted(int Converted, int Failed, int Short) override {
    Completed.emplace_back(Converted, Failed);
    ShortRows.push_back(Short);
  }
  std::string OutputFolder() const override { return Folder; }
  bool Overwrite() const override { return OverwriteOn; }
  bool KeepTags() const override { return KeepTagsOn; }
  bool SkipExisting() const override { return SkipExistingOn; }
  bool CheckOutputs() const override { return CheckOutputsOn; }
  int32_t VolumeValue() const override { return 255; }
  void RowFinished(int Row) override {
    FinishedRows.push_back(Row);
    if (OnRowFinished) OnRowFinished(Row);
  }

  // Every value a "Progress" cell took, in order, and every estimate a "Time Left" cell showed.
  void RowChanged(int Row) override {
    const std::string& Progress = Files->Row(Row).Progress;
    if (ProgressSeen.empty() || ProgressSeen.back() != Progress) ProgressSeen.push_back(Progress);
    const std::string& TimeLeft = Files->Row(Row).TimeLeft;
    if (!TimeLeft.empty()) TimeLeftSeen.push_back(TimeLeft);
  }

  const TFileList* Files = nullptr;
  std::vector<std::string> Messages, Questions, ProgressSeen, TimeLeftSeen, FilesToChoose;
  std::vector<std::string> RunStates;          // every state the title was given, in order
  std::vector<std::pair<int, int>> Completed;  // converted and failed rows, once per finished run
  std::vector<int> ShortRows;                  // converted rows shorter than their input, likewise
  std::deque<bool> Answers;                    // Yes or No, one per question
  std::function<void()> WhileAsking;           // runs while a question is open
  std::vector<int> FinishedRows;               // rows that had their result, in order
  std::function<void(int)> OnRowFinished;
  std::string Folder, StatusText;
  bool OverwriteOn = false, ControlsEnabled = true, KeepTagsOn = true, SkipExistingOn = false, CheckOutputsOn = true;
  int Browses = 0, ProgressBar = 0, PreviewStops = 0;
  std::vector<int> ProgressBarSeen;  // every value the progress bar took, in order
};

// Simultaneous: how many rows the queue converts at once.
template <int Simultaneous>
class QueueTestWith : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Queue.LoadLibraries()) << Queue.LastError;
    View.Files = &Queue.Files;
    Queue.Files.Observer = &View;
    View.Folder = Dir.Path().string();
    Chooser.FillComboOutputFormat();  // "AVI - Audio Video Interleave (*.avi)"
    Queue.SelectFormat();
  }

  // Presses Convert and runs the main loop until the queue has ended and every started row has
  // its result.
  void ConvertAll() {
    Queue.Convert();
    RunUntilSettled();
  }
  void RunUntilSettled() {
    ASSERT_TRUE(Scheduler.RunUntil([this] { return !Queue.Running() && Queue.RowsSettled(); }, WaitLimit))
        << "the queue did not end and settle every row";
  }
  std::vector<std::string> Column(TFileColumn Column) const {
    std::vector<std::string> Cells;
    for (const TFileRow& Row : Queue.Files.Rows()) Cells.push_back(Row.Cell(Column));
    return Cells;
  }
  int CompletionMessages() const {
    return static_cast<int>(std::count(View.Messages.begin(), View.Messages.end(), TConversionQueue::CompletedText));
  }

  TTempDir Dir;
  TPlainProfileLists Lists;
  TProfileChooser Chooser{Lists.Lists()};
  TPlainScheduler Scheduler;
  TRecordingView View;
  TConversionQueue Queue{View, Scheduler, Chooser, Simultaneous};
};

using QueueTest = QueueTestWith<1>;
