#include "ConversionQueue.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>
#include <system_error>
#include <utility>

#include "AVProbe.h"
#include "AddFiles.h"
#include "AspectRatio.h"
#include "FFmpegVCL.h"
#include "FolderScan.h"
#include "OutputCheck.h"
#include "OutputFormatTable.h"
#include "OutputPath.h"
#include "OutputVerifier.h"
#include "RunRecord.h"
#include "TemporaryOutput.h"
#include "TextHelpers.h"

namespace {

int64_t MicrosecondsSince1970() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Whether another RealMedia file beside Input has its name with another extension ("clip.rm" and
// "clip.ra"): both convert to the same output name, so an output of that name may be the other's.
bool SharesOutputName(const std::string& Input) {
  namespace fs = std::filesystem;
  const fs::path Path(Input);
  std::error_code Error;
  for (const char* Extension : {".rm", ".rmvb", ".ra", ".ram", ".RM", ".RMVB", ".RA", ".RAM"}) {
    const fs::path Other = Path.parent_path() / (Path.stem().string() + Extension);
    if (fs::exists(Other, Error) && !fs::equivalent(Other, Path, Error)) return true;
  }
  return false;
}

// What the record of a row's earlier run said is not about the next one.
void ForgetLastRecord(TFileRow& Row) {
  Row.Command.clear();
  Row.EndedAt = 0;
  Row.Check = TOutputCheckFigures();
  Row.InputSha256.clear();
  Row.OutputSha256.clear();
}

}  // namespace

// One converting place of the queue: its own component, running one row at a time.
struct TConversionQueue::TSlot {
  bool Converting = false;  // a row is being prepared or converted here
  int32_t Row = -1;         // the row this slot converts, -1 for none; see RowOf
  uint64_t RowId = 0;       // that row's Id, which outlives a removal or move of rows above it
  int32_t WaitTicks = 0;
  bool AwaitingResult = false;  // a task was started and its termination has not been handled
  // Changes whenever the slot's tasks are cleared. An event carries the generation it was raised
  // in, so that a termination posted before a clear (a stopped row whose result no longer matters)
  // cannot be taken for one of the next row.
  std::atomic<uint64_t> Generation{0};
  int Percent = 0;      // of the row converting here, for the whole run's progress
  double Fraction = 0;  // the same, exactly
  double Weight = 0;    // the row's share of the run
  TTimeLeft Time;       // since the row started
  uint64_t Id = 0;      // names the slot in posted calls, which may outlive it
  // Last member: destroyed first, so the component stops its workers while the id and the generation
  // that their events read still exist.
  TFFmpegVCL Component;
};

std::string TConversionQueue::RunResultText(int Converted, int Failed, int Short) {
  std::string Text = std::to_string(Converted) + (Converted == 1 ? " file converted" : " files converted");
  if (Short > 0)
    Text += " (" + std::to_string(Short) + (Short == 1 ? " shorter than its input)" : " shorter than their inputs)");
  if (Failed > 0) Text += ", " + std::to_string(Failed) + " failed";
  return Text + ".";
}

void KeepExistingFiles(TOutputOptions& Options) {
  // The engine's "n": the output never replaces a file that takes its name while it is written.
  Options.ExtOptions += Options.ExtOptions.empty() || Options.ExtOptions.back() == '\n' ? "n" : "\nn";
}

TConversionQueue::TRowPlan TConversionQueue::PlanRow(int Row) const {
  const std::string Input = Trim(Files.Row(Row).FileName);
  const std::string Folder = RowOutputFolder(Row);
  const std::string& Extension = FChooser.OutputExtension;
  TRowPlan Plan;
  if (FView.SkipExisting()) {
    // The name before any "-1" numbering: what an earlier conversion of the row wrote.
    const std::string Earlier = OutputFilePath(Input, Folder, Extension, true);
    std::error_code Error;
    if (std::filesystem::exists(Earlier, Error)) {
      Plan.Output = Earlier;
      if (OutputHoldsInput(Input, Earlier)) {
        Plan.Skip = true;
        return Plan;
      }
      if (!SharesOutputName(Input)) {
        // Cut short (a stopped or killed run) or damaged: converted again, and replaced once whole.
        Plan.Replace = true;
        Plan.Note = "The earlier output " + Earlier + " does not hold the whole input; it is converted again";
        return Plan;
      }
      // It may be the output of the other file of that name, which must not be lost: this file's
      // own output took a numbered name, when it was converted before.
      for (long long Number = 1;; ++Number) {
        const std::string Numbered = NumberedOutputName(Earlier, Number);
        if (!std::filesystem::exists(Numbered, Error)) break;
        if (OutputHoldsInput(Input, Numbered)) {
          Plan.Output = Numbered;
          Plan.Skip = true;
          return Plan;
        }
      }
    }
  }
  Plan.Replace = FView.Overwrite();
  Plan.Output = OutputFilePath(Input, Folder, Extension, Plan.Replace);
  return Plan;
}

std::string TConversionQueue::MissingFolderText(const std::string& Folder) {
  return std::string("The output folder \"") + Folder + "\"\n\rdoes not exist or has been deleted!\n\r" +
         "Please choose a new output folder.";
}

TConversionQueue::TConversionQueue(TQueueView& View, TQueueScheduler& Scheduler, TProfileChooser& Chooser,
                                   int Simultaneous)
    : FView(View), FScheduler(Scheduler), FChooser(Chooser), FSelf(this, [](TConversionQueue*) {}) {
  for (int I = 0; I < std::max(1, Simultaneous); ++I) {
    FSlots.push_back(std::make_unique<TSlot>());
    FSlots.back()->Id = ++FNextSlotId;
    Connect(*FSlots.back());
  }
}

TConversionQueue::~TConversionQueue() {
  FDetached = true;
  StopRefresh();
  // A check under way ends here; the files of those not judged are handled as stopped ones.
  FVerifier.reset();
  // The components stop and wait for their workers here; what they still raise is not posted, and
  // calls posted before do nothing (LiveSlot now, the weak link once the queue is gone).
  FSlots.clear();
}

bool TConversionQueue::LoadLibraries(const std::string& Folder) {
  FLibraryFolder = Folder;
  for (const auto& Slot : FSlots)
    if (!Slot->Component.LoadLibraries(Folder)) {
      LastError = Slot->Component.LastError;
      return false;
    }
  FLibrariesLoaded = true;
  return true;
}

bool TConversionQueue::SetSimultaneous(int Count) {
  Count = std::max(1, Count);
  if (Running() || AddingFiles || !RowsSettled()) return false;
  // Each removed component stops and waits for its worker here; calls it posted find no slot.
  if (Count < Simultaneous()) FSlots.resize(static_cast<size_t>(Count));
  while (Simultaneous() < Count) {
    FSlots.push_back(std::make_unique<TSlot>());
    FSlots.back()->Id = ++FNextSlotId;
    Connect(*FSlots.back());
    if (FLibrariesLoaded && !FSlots.back()->Component.LoadLibraries(FLibraryFolder)) {
      LastError = FSlots.back()->Component.LastError;
      FSlots.pop_back();
      return false;
    }
  }
  return true;
}

TFFmpegVCL& TConversionQueue::Component() { return FSlots.front()->Component; }

TAVProbe& TConversionQueue::Probe() { return Component().Probe; }

bool TConversionQueue::Converting() const {
  return std::any_of(FSlots.begin(), FSlots.end(), [](const auto& Slot) { return Slot->Converting; });
}

bool TConversionQueue::AllRowsDone() const { return !Converting() && FChecksPending == 0; }

bool TConversionQueue::RowsSettled() const {
  return FChecksPending == 0 &&
         std::none_of(FSlots.begin(), FSlots.end(), [](const auto& Slot) { return Slot->AwaitingResult; });
}

int32_t TConversionQueue::WaitTicks() const { return FSlots.front()->WaitTicks; }

// ---------------------------------------------------------------------------------------------
// Events: raised on a worker thread that holds the component lock. They only copy their values and
// post them to the UI thread; nothing here waits for the UI thread or touches the queue's state.
// Every posted call finds its slot again through LiveSlot: by the slot's id, not its address, since
// the slot may have been removed by then, and by the generation it was raised in, since its tasks may
// have been cleared (a stopped row's result must not be taken for the next row's).

void TConversionQueue::Connect(TSlot& Slot) {
  Slot.Component.SetLogLevel(llInfo);
  // Its conversions' threads are named after the slot: "vantaro-write1", "vantaro-read1" ...
  Slot.Component.ThreadTag = static_cast<int32_t>(Slot.Id);
  Slot.Component.OnProgress = [this, &Slot](int32_t, int32_t AFrameNumber, int32_t, int32_t ACurrentDuration, float,
                                            float, int64_t ACurrentSize, int32_t ATotalOutputDuration) {
    PostToSlot(Slot, [=, this](TSlot& Target) {
      HandleProgress(Target, AFrameNumber, ACurrentDuration, ACurrentSize, ATotalOutputDuration);
    });
  };
  Slot.Component.OnTerminate = [this, &Slot](int32_t AIndex, bool, bool AException, const std::string& AMessage) {
    // The name the output took (a numbered one when a file took its own meanwhile, none when the
    // run left nothing), read while the event holds the component and the task is sure to exist.
    // A whole output held back for its check comes along, not yet in place.
    std::string Placed;
    std::shared_ptr<TFinishedOutput> Finished;
    if (AIndex >= 0 && AIndex < Slot.Component.Tasks.Count()) {
      TCustomFFmpeg* Task = Slot.Component.Tasks.Items(AIndex);
      Placed = Task->PlacedOutputNames[0];
      if (Task->FinishedOutputs[0].File.Active())
        Finished = std::make_shared<TFinishedOutput>(std::move(Task->FinishedOutputs[0]));
    }
    PostToSlot(Slot,
               [=, this](TSlot& Target) { HandleTerminate(Target, AIndex, AException, AMessage, Placed, Finished); });
  };
  Slot.Component.OnLog = [this, &Slot](int32_t AIndex, TLogLevel, const std::string& AMsg) {
    // Lines of no task (the probe's, or another program part's) belong to no row.
    if (AIndex < 0) return;
    PostToSlot(Slot, [=, this](TSlot& Target) { HandleLog(Target, AMsg); });
  };
}

void TConversionQueue::PostToSlot(const TSlot& Slot, std::function<void(TSlot&)> Call) {
  if (FDetached) return;
  const std::weak_ptr<TConversionQueue> Self = FSelf;
  const uint64_t Id = Slot.Id;
  const uint64_t Generation = Slot.Generation;
  FScheduler.Post([Self, Id, Generation, Call = std::move(Call)] {
    const std::shared_ptr<TConversionQueue> Queue = Self.lock();
    if (!Queue) return;
    if (TSlot* const Target = Queue->LiveSlot(Id, Generation)) Call(*Target);
  });
}

TConversionQueue::TSlot* TConversionQueue::LiveSlot(uint64_t Id, uint64_t Generation) {
  if (FDetached) return nullptr;
  for (const auto& Slot : FSlots)
    if (Slot->Id == Id) return Slot->Generation == Generation ? Slot.get() : nullptr;
  return nullptr;
}

int32_t TConversionQueue::RowOf(TSlot& Slot) {
  Slot.Row = Slot.RowId != 0 ? Files.IndexOf(Slot.RowId) : -1;
  return Slot.Row;
}

void TConversionQueue::HandleLog(TSlot& Slot, const std::string& Line) {
  std::string Text = Line;
  while (!Text.empty() && (Text.back() == '\n' || Text.back() == '\r')) Text.pop_back();
  if (!Text.empty()) Files.AppendLog(RowOf(Slot), Text);
}

void TConversionQueue::HandleProgress(TSlot& Slot, int32_t FrameNumber, int64_t CurrentDuration, int64_t CurrentSize,
                                      int64_t TotalOutputDuration) {
  const int32_t Row = RowOf(Slot);
  if (Row < 0) return;
  FView.ScrollToRow(Row);
  // An input of unknown length has no percentage: the cell stays empty and the bar idle.
  if (TotalOutputDuration > 0) {
    const int64_t Percent = std::clamp<int64_t>(CurrentDuration * 100 / TotalOutputDuration, 0, 100);
    Files.SetProgressPercent(Row, static_cast<int>(Percent));
    Slot.Percent = static_cast<int>(Percent);
    Slot.Fraction =
        std::clamp(static_cast<double>(CurrentDuration) / static_cast<double>(TotalOutputDuration), 0.0, 1.0);
  } else {
    Files.SetCell(Row, fcProgress, "");
    Slot.Percent = 0;
    Slot.Fraction = 0;
  }
  Files.SetCell(Row, fcFrames, FrameNumber == -1 ? " " : std::to_string(FrameNumber));
  Files.SetCell(Row, fcTimeLeft, TimeLeftText(Slot.Time.SecondsLeft(Clock(), Slot.Fraction)));
  ShowRunState();
  if (Simultaneous() > 1) {
    ShowRunProgress();
    return;
  }
  FView.SetProgressBar(Slot.Percent);
  FView.SetStatusText("File Size : " + std::to_string(CurrentSize));
}

void TConversionQueue::ShowRunProgress() {
  if (FRowsToDo <= 0) return;
  int64_t Sum = int64_t{FRowsEnded} * 100;
  for (const auto& Slot : FSlots)
    if (Slot->Converting && Slot->Row >= 0) Sum += Slot->Percent;
  FView.SetProgressBar(static_cast<int>(std::min<int64_t>(100, Sum / FRowsToDo)));
  FView.SetStatusText("Rows finished : " + std::to_string(FRowsEnded) + " of " + std::to_string(FRowsToDo));
}

void TConversionQueue::ShowRunState() {
  if (AbortRequested || !Running() || FRunWeight <= 0) {
    FView.SetRunState("");
    return;
  }
  double Done = FRunWeightDone;
  for (const auto& Slot : FSlots)
    if (Slot->Converting && Slot->Row >= 0) Done += Slot->Fraction * Slot->Weight;
  const double Fraction = std::clamp(Done / FRunWeight, 0.0, 1.0);
  std::string State = std::to_string(static_cast<int>(Fraction * 100)) + "%";
  const std::string Left = TimeLeftText(FRunTime.SecondsLeft(Clock(), Fraction));
  if (!Left.empty()) State += " - " + Left + " left";
  FView.SetRunState(State);
}

double TConversionQueue::RowWeight(const TFileRow& Row) const {
  return Row.DurationMicroseconds > 0 ? static_cast<double>(Row.DurationMicroseconds) / 1e6 : FUnknownRowWeight;
}

void TConversionQueue::RowEnded(TSlot& Slot, bool Failed) {
  ++FRowsEnded;
  FRowsFailed += Failed ? 1 : 0;
  FRunWeightDone += Slot.Weight;
  Slot.Weight = 0;
  Slot.Fraction = 0;
  Slot.Percent = 0;
  Files.SetCell(Slot.Row, fcTimeLeft, "");
  ShowRunState();
}

// A cut or damaged input converts what could be read and ends well: only the output's length,
// read back as a player reads it, shows what is missing.
void TConversionQueue::CheckOutputLength(int Row) {
  if (Row < 0) return;
  const TFileRow& Converted = Files.Row(Row);
  if (Converted.DurationMicroseconds <= 0) return;
  const std::string Warning =
      ShortOutputWarning(MediaLengths(Trim(Converted.FileName)), MediaLengths(Converted.OutputPath));
  if (Warning.empty()) return;
  Files.SetWarning(Row, Warning);
  Files.AppendLog(Row, Warning);
  ++FRowsShort;
}

void TConversionQueue::HandleTerminate(TSlot& Slot, int32_t Index, bool Exception, const std::string& Message,
                                       const std::string& Placed, const std::shared_ptr<TFinishedOutput>& Finished) {
  Slot.Converting = false;
  if (Index >= 0) {
    Slot.AwaitingResult = false;
    // By the row's Id: rows above it may have been removed since it started (after Stop, say).
    const int32_t Row = RowOf(Slot);
    if (Finished && !Exception && !AbortRequested && Row >= 0) {
      // The slot goes on with the next row while the output is checked; the row's result comes
      // with the check's.
      if (!FVerifier)
        FVerifier = std::make_unique<TOutputVerifier>(
            [this, Self = std::weak_ptr<TConversionQueue>(FSelf)](TVerifyResult Result) {
              if (FDetached) return;
              auto Shared = std::make_shared<TVerifyResult>(std::move(Result));
              FScheduler.Post([Self, Shared] {
                if (const std::shared_ptr<TConversionQueue> Queue = Self.lock(); Queue && !Queue->FDetached)
                  Queue->HandleVerified(*Shared);
              });
            });
      ++FChecksPending;
      Files.SetCell(Row, fcProgress, CheckingText);
      FVerifier->Add({Slot.RowId, Trim(Files.Row(Row).FileName), Finished});
      RowEnded(Slot, false);
      if (Simultaneous() > 1 && !AbortRequested) ShowRunProgress();
      return;
    }
    std::string Kept = Placed;
    if (Finished) {
      // Stopped before its check began (or its row is gone): as a stopped conversion's, the file
      // takes only a free name.
      std::error_code Error;
      Kept = Finished->File.Place(TPlacement::OnlyIfFree, Error);
      if (Kept.empty()) Finished->File.Discard();
    }
    // Where the output went; nothing for a run that left no file (a failed one, or one stopped
    // where an earlier file keeps the name).
    Files.SetOutputPath(Row, Kept);
    Files.SetCell(Row, fcProgress, Exception ? "Fail" : AbortRequested ? "Abort" : "Done");
    if (Exception) Files.SetFailReason(Row, Message);
    if (!Exception && !AbortRequested) CheckOutputLength(Row);
    RowResultWritten(Row);
    RowEnded(Slot, Exception);
    if (Simultaneous() > 1 && !AbortRequested) ShowRunProgress();
  }
  if (QueueFinished && Index < 0) {
    ClearTasks(Slot);
    FView.SetProgressBar(0);
    Slot.Converting = false;
  }
  if (!Running()) OpenPendingPaths();
}

void TConversionQueue::HandleVerified(const TVerifyResult& Result) {
  --FChecksPending;
  const int32_t Row = Files.IndexOf(Result.RowId);
  const bool Failed = !Result.Cancelled && (!Result.Verdict.Passed() || !Result.PlaceError.empty());
  FRowsFailed += Failed ? 1 : 0;
  if (Row >= 0) {
    TFileRow& Recorded = Files.EditRow(Row);
    Recorded.Check = Result.Verdict.Numbers;
    Recorded.InputSha256 = Result.InputSha256;
    Recorded.OutputSha256 = Result.OutputSha256;
    Files.SetOutputPath(Row, Failed ? std::string() : Result.Placed);
    if (!Result.Verdict.Figures.empty()) Files.AppendLog(Row, Result.Verdict.Figures);
    if (!Result.Note.empty()) Files.AppendLog(Row, Result.Note);
    if (Result.Cancelled) {
      Files.SetCell(Row, fcProgress, "Abort");
    } else if (Failed) {
      const std::string& Reason = Result.Verdict.Passed() ? Result.PlaceError : Result.Verdict.Reason;
      Files.AppendLog(Row, Reason);
      Files.SetFailReason(Row, Reason);
      Files.SetCell(Row, fcProgress, "Fail");
    } else {
      if (!Result.Warning.empty()) {
        Files.SetWarning(Row, Result.Warning);
        Files.AppendLog(Row, Result.Warning);
        ++FRowsShort;
      }
      Files.SetCell(Row, fcProgress, "Done");
    }
    RowResultWritten(Row);
  } else if (!Failed && !Result.Cancelled && !Result.Warning.empty()) {
    ++FRowsShort;
  }
  // The last result of a finished queue ends it now rather than at the next tick: a single file's
  // run then waits for its check alone.
  if (FTimerActive && QueueFinished && AllRowsDone()) {
    Complete(true);
    return;
  }
  if (!Running()) OpenPendingPaths();
}

bool TConversionQueue::AppendRowReport(int Row, std::string& Error) const {
  const TRunRecord Record = MakeRunRecord(Files.Row(Row), FChooser.Lists.ComboOutputFormat.Text());
  const std::filesystem::path Folder = Record.Output.empty() ? std::filesystem::path(RowOutputFolder(Row))
                                                             : std::filesystem::path(Record.Output).parent_path();
  if (!AppendToFile((Folder / ReportFileName).string(), RecordJsonLine(Record), Error)) return false;
  const std::string Line = OutputChecksumLine(Record, std::filesystem::path(Record.Output).filename().string());
  return Line.empty() || AppendToFile((Folder / ChecksumsFileName).string(), Line, Error);
}

bool TConversionQueue::SaveRunReport(const std::string& Path, std::string& Error) const {
  const bool Csv = LowerCase(std::filesystem::path(Path).extension().string()) == ".csv";
  std::string Text = Csv ? RecordCsvHeader() : std::string();
  for (const TFileRow& Row : Files.Rows()) {
    if (Row.EndedAt == 0) continue;  // no result of this session's runs
    const TRunRecord Record = MakeRunRecord(Row, FChooser.Lists.ComboOutputFormat.Text());
    Text += Csv ? RecordCsvLine(Record) : RecordJsonLine(Record);
  }
  // A new file each time, written whole before it takes the name, as an output is.
  TTemporaryOutput Temporary;
  std::error_code Failed;
  if (!Temporary.Create(Path, Failed)) {
    Error = Failed.message();
    return false;
  }
  if (!AppendToFile(Temporary.Name(), Text, Error)) return false;
  if (Temporary.Place(TPlacement::Replace, Failed).empty()) {
    Error = Failed.message();
    return false;
  }
  return true;
}

void TConversionQueue::RowResultWritten(int Row) {
  if (Row < 0) return;
  Files.EditRow(Row).EndedAt = MicrosecondsSince1970();
  FView.RowFinished(Row);
}

// ---------------------------------------------------------------------------------------------
// The file list's commands

void TConversionQueue::AddFile() {
  if (Converting() || AddingFiles) return;
  FView.StopPreview();
  ClearAllSlots();
  Files.EmptyColumn(fcProgress);
  FAddCancelled = false;
  AddingFiles = true;
  try {
    AddFilesRun(FView.ChooseFiles());
  } catch (...) {
    // An error while starting the run is not reported; the rows added so far stay.
  }
  AddingFiles = false;
}

void TConversionQueue::AddPaths(const std::vector<std::string>& Paths) {
  // Dropped files and folders come while the buttons are disabled too: refused for the whole run,
  // also between two rows, where emptying the "Progress" cells would wipe the results so far.
  if (Running() || AddingFiles) return;
  FView.StopPreview();
  ClearAllSlots();
  Files.EmptyColumn(fcProgress);
  FAddCancelled = false;
  std::vector<std::string> Expanded;
  std::error_code Error;
  for (const std::string& Path : Paths) {
    if (std::filesystem::is_directory(Path, Error)) {
      const std::vector<std::string> Found = FindRealMediaFiles(Path, [this] { return FAddCancelled; });
      Expanded.insert(Expanded.end(), Found.begin(), Found.end());
    } else {
      Expanded.push_back(Path);
    }
  }
  AddFilesRun(Expanded);
}

namespace {

// One file's name however it was written: absolute, without "." and "..", links resolved.
std::string SameFileKey(const std::string& Path) {
  std::error_code Error;
  const std::filesystem::path Absolute = std::filesystem::absolute(Path, Error);
  const std::filesystem::path Resolved = std::filesystem::weakly_canonical(Absolute, Error);
  return (Error ? Absolute.lexically_normal() : Resolved).string();
}

}  // namespace

void TConversionQueue::OpenPaths(const std::vector<std::string>& Paths) {
  if (Running() || AddingFiles || !RowsSettled()) {
    FPendingPaths.insert(FPendingPaths.end(), Paths.begin(), Paths.end());
    return;
  }
  std::set<std::string> Listed;
  for (const TFileRow& Row : Files.Rows()) Listed.insert(SameFileKey(Trim(Row.FileName)));
  std::vector<std::string> Expanded;
  std::error_code Error;
  for (const std::string& Path : Paths) {
    std::vector<std::string> Found{Path};
    if (std::filesystem::is_directory(Path, Error)) Found = FindRealMediaFiles(Path, [this] { return FAddCancelled; });
    for (std::string& File : Found)
      if (Listed.count(SameFileKey(File)) == 0) Expanded.push_back(std::move(File));
  }
  FAddCancelled = false;
  AddFilesRun(Expanded);
}

void TConversionQueue::OpenPendingPaths() {
  if (FPendingPaths.empty()) return;
  // Later, from the main loop: this may be called inside a handler the add-files run must not nest in.
  const std::weak_ptr<TConversionQueue> Self = FSelf;
  FScheduler.Post([Self] {
    const std::shared_ptr<TConversionQueue> Queue = Self.lock();
    if (!Queue || Queue->FDetached || Queue->Running() || Queue->AddingFiles || !Queue->RowsSettled()) return;
    Queue->OpenPaths(std::exchange(Queue->FPendingPaths, {}));
  });
}

void TConversionQueue::RefreshRows() {
  StopRefresh();
  std::vector<std::pair<uint64_t, std::string>> Rows;
  for (const TFileRow& Row : Files.Rows()) Rows.emplace_back(Row.Id, Row.FileName);
  if (Rows.empty()) return;
  FRefreshStop = false;
  const std::weak_ptr<TConversionQueue> Self = FSelf;
  FRefresher = std::thread([this, Self, Rows = std::move(Rows), Extension = FChooser.OutputExtension] {
    // A probe of its own: the queue's belongs to the UI thread.
    TAVProbe Reader;
    for (const auto& [Id, FileName] : Rows) {
      if (FRefreshStop) return;
      TFileRow Probed = ProbeFileRow(Reader, Trim(FileName), Extension);
      Reader.CloseFile();
      FScheduler.Post([Self, Id = Id, Probed = std::move(Probed)] {
        const std::shared_ptr<TConversionQueue> Queue = Self.lock();
        if (!Queue || Queue->FDetached) return;
        // A row converting now has its own reading; the others take the new one.
        for (const auto& Slot : Queue->FSlots)
          if (Slot->Converting && Slot->RowId == Id) return;
        Queue->Files.Refresh(Queue->Files.IndexOf(Id), Probed);
      });
    }
  });
}

void TConversionQueue::StopRefresh() {
  FRefreshStop = true;
  if (FRefresher.joinable()) FRefresher.join();
}

void TConversionQueue::AddFilesRun(const std::vector<std::string>& Paths) {
  const bool WasAdding = AddingFiles;
  AddingFiles = true;
  // A cancel belongs to the run it was meant for, not to the next one.
  if (!WasAdding) FAddCancelled = false;
  try {
    for (const std::string& Path : Paths) {
      if (FAddCancelled) break;
      const int Row = Files.Append(ProbeFileRow(Probe(), Path, FChooser.OutputExtension));
      FView.ScrollToRow(Row);
      FView.ProcessPendingEvents();
    }
  } catch (...) {
    // An unexpected error ends the run silently; the rows added so far stay.
  }
  AddingFiles = WasAdding;
  // Files handed over while these were being added.
  if (!AddingFiles) OpenPendingPaths();
}

void TConversionQueue::RemoveButton(int Row) {
  if (AddingFiles) return;
  Files.Remove(Row);
  ForgetRunStatus();
}

void TConversionQueue::RemoveSelectedItem(int Row) {
  Files.Remove(Row);
  ForgetRunStatus();
}

void TConversionQueue::RemoveAllItems() {
  Files.RemoveAll();
  ForgetRunStatus();
}

void TConversionQueue::ForgetRunStatus() {
  // "File Size : N" of a run whose rows are all gone says nothing any more.
  if (Files.IsEmpty()) FView.SetStatusText("");
}

bool TConversionQueue::MoveRow(int Row, int To) {
  if (Running() || AddingFiles || !RowsSettled()) return false;
  return Files.Move(Row, To);
}

void TConversionQueue::CheckAllItems(bool Checked) { Files.SetAllChecked(Checked); }

void TConversionQueue::Clear() {
  if (Converting() || AddingFiles) return;
  FView.StopPreview();
  ClearAllSlots();
  Files.RemoveAll();
  ForgetRunStatus();
}

void TConversionQueue::SelectFormat() {
  TSettingList& Formats = FChooser.Lists.ComboOutputFormat;
  if (IsFormatListSeparator(Formats.Text())) {
    FChooser.SelectFormat();  // puts the previous entry back, nothing else
    return;
  }
  FChooser.FillProfileLists();
  Files.FillColumn(fcOutput, FChooser.OutputExtension);
  Formats.SetDropDownCount(DropDownItems);
  if (Formats.ItemIndex() >= 0) FChooser.LastFormatIndex = Formats.ItemIndex();
}

// ---------------------------------------------------------------------------------------------
// The queue

void TConversionQueue::ClearTasks(TSlot& Slot) {
  Slot.Component.ClearAllTasks();
  // Everything the cleared tasks raised was posted before ClearAllTasks returned.
  ++Slot.Generation;
  Slot.AwaitingResult = false;
}

void TConversionQueue::ClearAllSlots() {
  for (const auto& Slot : FSlots) ClearTasks(*Slot);
}

void TConversionQueue::StartTimer() {
  FTimerActive = true;
  FScheduler.StartTimer(TimerInterval, [this] { TimerTick(); });
}

void TConversionQueue::StopTimer() {
  FTimerActive = false;
  FScheduler.StopTimer();
}

void TConversionQueue::Convert() {
  if (AddingFiles) return;
  FView.StopPreview();
  AbortRequested = false;
  Files.EmptyColumn(fcProgress);
  Files.EmptyColumn(fcFrames);
  Files.EmptyColumn(fcTimeLeft);
  if (Files.IsEmpty()) {
    FView.ShowInformation(NoFilesText);
    return;
  }
  const std::string Folder = FView.OutputFolder();
  if (Folder.empty()) {
    FView.ShowInformation(NoFolderText);
    FView.BrowseForFolder();
    return;
  }
  std::error_code Error;
  if (!std::filesystem::is_directory(Trim(Folder), Error)) {
    FView.ShowInformation(MissingFolderText(Folder));
    FView.BrowseForFolder();
    return;
  }
  for (const auto& Slot : FSlots) {
    Slot->Converting = true;
    Slot->WaitTicks = 0;
    Slot->Row = -1;
  }
  StartTimer();
  AbortRequested = false;
  QueueFinished = false;
  FView.DisableControls();
  FView.KeepAwake(true);
  ClearAllSlots();
  CurrentRow = -1;
  FRowsToDo = 0;
  FRowsEnded = 0;
  FRowsFailed = 0;
  FRowsSkipped = 0;
  FRowsShort = 0;
  double KnownLength = 0;
  int KnownRows = 0;
  for (const TFileRow& Row : Files.Rows()) {
    if (!Row.Checked) continue;
    ++FRowsToDo;
    if (Row.DurationMicroseconds > 0) {
      KnownLength += static_cast<double>(Row.DurationMicroseconds) / 1e6;
      ++KnownRows;
    }
  }
  FUnknownRowWeight = KnownRows > 0 ? KnownLength / KnownRows : 1;
  FRunWeight = FRunWeightDone = 0;
  for (const TFileRow& Row : Files.Rows())
    if (Row.Checked) FRunWeight += RowWeight(Row);
  FRunTime.Start(Clock());
  ShowRunState();
  for (const auto& Slot : FSlots) {
    if (QueueFinished) {
      Slot->Converting = false;
      continue;
    }
    ConvertNext(*Slot);
  }
}

TInputOptions TConversionQueue::RowInputOptions(int Row) const {
  TInputOptions Options;
  InitInputOptions(Options);
  Options.FileName = Trim(Files.Row(Row).FileName);
  Options.StartPosition = 0;
  return Options;
}

std::string TConversionQueue::RowOutputFolder(int Row) const {
  const std::string& Own = Files.Row(Row).OutputFolder;
  return Own.empty() ? FView.OutputFolder() : Own;
}

TOutputOptions TConversionQueue::RowOutputOptions(int Row) {
  TOutputOptions& Options = FChooser.OutputOptions;
  InitOutputOptions(Options);
  FChooser.BuildOutputOptions(Row);
  Options.AudioVolume = FView.VolumeValue();
  if (FView.KeepTags()) KeepFileTags(Files.Row(Row).Tags, Options);
  ApplyAspectRatio(Options, FChooser.Lists.ComboAspectRatio.ItemIndex(), Files.Row(Row).VideoSize);
  return Options;
}

void TConversionQueue::ConvertNext(TSlot& Slot) {
  ClearTasks(Slot);
  Slot.Percent = 0;
  if (Simultaneous() > 1)
    ShowRunProgress();
  else
    FView.SetProgressBar(0);
  const std::string Extension = "." + LowerCase(FChooser.OutputExtension);
  LastRowReached = false;
  QueueFinished = false;

  // The next checked row, or the last row when none is left.
  ++CurrentRow;
  while (CurrentRow < Files.Count() - 1 && !Files.Row(CurrentRow).Checked) ++CurrentRow;
  LastRowReached = CurrentRow >= Files.Count() - 1;
  Slot.Row = -1;
  Slot.RowId = 0;

  Slot.Weight = 0;
  Slot.Fraction = 0;
  if (CurrentRow < Files.Count() && Files.Row(CurrentRow).Checked) {
    Slot.Row = CurrentRow;
    Slot.RowId = Files.Row(Slot.Row).Id;
    Slot.Weight = RowWeight(Files.Row(Slot.Row));
    Slot.Time.Start(Clock());
    int32_t Task = -1;
    try {
      TInputOptions InputOptions = RowInputOptions(Slot.Row);
      const std::string& Input = InputOptions.FileName;
      const TRowPlan Plan = PlanRow(Slot.Row);
      if (Plan.Skip) {
        RowSkipped(Slot, Plan.Output);
        return;
      }
      Files.SetOutputPath(Slot.Row, Plan.Output);
      Files.SetStartedAt(Slot.Row, MicrosecondsSince1970());
      Files.SetFailReason(Slot.Row, "");
      Files.SetWarning(Slot.Row, "");
      Files.ClearLog(Slot.Row);
      ForgetLastRecord(Files.EditRow(Slot.Row));
      if (!Plan.Note.empty()) Files.AppendLog(Slot.Row, Plan.Note);

      Task = Slot.Component.AddInputTask(Input, &InputOptions);
      if (Task < 0) {
        RowNotStarted(Slot, Slot.Component.LastError);
        return;
      }

      TOutputOptions Options = RowOutputOptions(Slot.Row);
      if (!Plan.Replace) KeepExistingFiles(Options);
      if (!Slot.Component.SetTaskOutput(Task, Plan.Output, &Options)) {
        const std::string Reason = Slot.Component.LastError;
        Slot.Component.RemoveTaskAt(Task);
        RowNotStarted(Slot, Reason);
        return;
      }
      Slot.Component.Tasks.Items(Task)->HoldFinishedOutputs = FView.CheckOutputs();
      Files.EditRow(Slot.Row).Command = EngineCommandLine(InputOptions, Options, Plan.Output);
    } catch (const std::exception& Error) {
      FView.ShowInformation(AddFailedText);
      // With its input task added the row goes on: the engine ends a task that has no output with
      // its own error. Without one nothing would ever end the row, so it fails here.
      if (Task < 0) {
        RowNotStarted(Slot, Error.what());
        return;
      }
    }
  } else {
    // Only the last row can be reached unchecked: nothing is started.
    Slot.Converting = false;
  }

  try {
    Slot.AwaitingResult = Slot.Component.Tasks.Count() > 0;
    Slot.Component.StartConverting(1);
  } catch (const std::exception& Error) {
    Slot.Component.StopConverting();
    Slot.AwaitingResult = false;
    RowNotStarted(Slot, Error.what());
    return;
  }
  if (LastRowReached) QueueFinished = true;
}

void TConversionQueue::RowNotStarted(TSlot& Slot, const std::string& Reason) {
  Files.SetCell(Slot.Row, fcProgress, "Fail");
  Files.SetFailReason(Slot.Row, Reason);
  // Nothing ran, so nothing was logged: the reason is the row's whole log.
  Files.AppendLog(Slot.Row, Reason);
  RowResultWritten(Slot.Row);
  Slot.Converting = false;
  RowEnded(Slot, true);
  MoveOnUnstarted(Slot);
}

void TConversionQueue::RowSkipped(TSlot& Slot, const std::string& Existing) {
  Files.SetOutputPath(Slot.Row, Existing);
  // What an earlier run of the row said is not about this file.
  Files.SetFailReason(Slot.Row, "");
  Files.SetWarning(Slot.Row, "");
  Files.SetCell(Slot.Row, fcProgress, SkippedText);
  ForgetLastRecord(Files.EditRow(Slot.Row));
  RowResultWritten(Slot.Row);
  Slot.Converting = false;
  ++FRowsSkipped;
  RowEnded(Slot, false);
  MoveOnUnstarted(Slot);
}

void TConversionQueue::MoveOnUnstarted(TSlot& Slot) {
  if (Simultaneous() > 1) ShowRunProgress();
  if (!LastRowReached) {
    Slot.WaitTicks = 0;
    return;
  }
  QueueFinished = true;
  // Rows still converting in other slots, or outputs being checked, end the queue through the timer.
  if (AllRowsDone()) Complete(false);
}

void TConversionQueue::Complete(bool ClearTasks) {
  StopTimer();
  if (ClearTasks)
    ClearAllSlots();
  else
    for (const auto& Slot : FSlots) Slot->Component.StopConverting();
  FView.SetRunState("");
  // Before the message: it waits for the user, and the notice is for one who is elsewhere.
  FView.RunCompleted(FRowsEnded - FRowsFailed - FRowsSkipped, FRowsFailed, FRowsShort);
  FView.ShowInformation(CompletedText);
  FView.SetProgressBar(0);
  FView.KeepAwake(false);
  FView.EnableControls();
  for (const auto& Slot : FSlots) Slot->Converting = false;
  QueueFinished = true;
  OpenPendingPaths();
}

void TConversionQueue::TimerTick() {
  if (!FTimerActive) return;
  if (QueueFinished) {
    if (AllRowsDone()) Complete(true);
    return;
  }
  for (const auto& Slot : FSlots) {
    if (Slot->Converting || QueueFinished) continue;
    if (++Slot->WaitTicks < 2) continue;
    Slot->WaitTicks = 0;
    Slot->Converting = true;
    ConvertNext(*Slot);
    // A modal message inside ConvertNext may have let the queue end meanwhile.
    if (!FTimerActive) return;
  }
}

void TConversionQueue::Stop() {
  if (AddingFiles) {
    CancelAddFiles();
    return;
  }
  if (Converting() || FChecksPending > 0) {
    for (const auto& Slot : FSlots) Slot->Component.PauseConverting();
    if (!FView.AskYesNo(StopQuestion)) {
      for (const auto& Slot : FSlots) Slot->Component.ResumeConverting();
      return;
    }
    AbortRequested = true;
    if (FVerifier) FVerifier->CancelAll();
  }
  QueueFinished = true;
  StopTimer();
  for (const auto& Slot : FSlots) Slot->Component.StopConverting();
  FView.SetRunState("");
  FView.SetProgressBar(0);
  FView.KeepAwake(false);
  FView.EnableControls();
  for (const auto& Slot : FSlots) Slot->Converting = false;
  OpenPendingPaths();
}

bool TConversionQueue::CloseQuery() {
  if (Running()) return false;
  FDetached = true;
  for (const auto& Slot : FSlots) Slot->Component.StopConverting();
  return true;
}
