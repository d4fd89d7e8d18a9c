#pragma once
// The file list's commands and the conversion queue: the checked rows are converted one after
// another (or up to Simultaneous at once) into the output folder with the chosen format. Everything
// here runs on the UI thread; the component's events arrive on worker threads and are handed to the
// UI thread through the scheduler's Post, in the order they were raised, without waiting.
//
// What the queue shows or asks goes through TQueueView, which the window implements over its
// widgets and the command line over its terminal. No Qt here.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "FileList.h"
#include "ProfileChooser.h"
#include "QueueScheduler.h"
#include "TimeLeft.h"

// The engine's conversion component and probe: only the queue's own code needs their headers.
class TFFmpegVCL;
class TAVProbe;
class TOutputVerifier;
struct TFinishedOutput;
struct TVerifyResult;

class TQueueView {
 public:
  virtual ~TQueueView() = default;
  // A message box titled "Information" with the information icon and an OK button.
  virtual void ShowInformation(const std::string& Text) = 0;
  // A question titled "Information" with the question icon, Yes and No; true for Yes.
  virtual bool AskYesNo(const std::string& Text) = 0;
  // The folder button's action: lets the user pick the output folder.
  virtual void BrowseForFolder() = 0;
  // The open dialog: the chosen paths, none when cancelled.
  virtual std::vector<std::string> ChooseFiles() = 0;
  // Lets the window handle pending painting, clicks and keys between two added files.
  virtual void ProcessPendingEvents() = 0;
  virtual void ScrollToRow(int Row) = 0;
  // Status panel 1 (the size written so far).
  virtual void SetStatusText(const std::string& Text) = 0;
  virtual void SetProgressBar(int Percent) = 0;
  virtual void DisableControls() = 0;
  virtual void EnableControls() = 0;
  // A run starts (true) or ends, completed or stopped (false): the machine should stay awake for it.
  virtual void KeepAwake(bool /*Awake*/) {}
  // Stops the preview and forgets that it was paused.
  virtual void StopPreview() = 0;
  // The run's overall state for the window title ("42% - 3 min left", "42%" before the estimate
  // is stable); empty when no run is going.
  virtual void SetRunState(const std::string& /*State*/) {}
  // The run ended with its completion message: how many rows were converted, how many failed, and
  // how many of the converted ones are shorter than their inputs.
  virtual void RunCompleted(int /*Converted*/, int /*Failed*/, int /*Short*/) {}

  // The settings the queue reads when a row starts.
  virtual std::string OutputFolder() const = 0;
  virtual bool Overwrite() const = 0;
  virtual int32_t VolumeValue() const = 0;
  // "Keep titles and authors": the row's own tags go into its output.
  virtual bool KeepTags() const { return true; }
  // "Skip files already converted": a row whose output already exists ends "Skipped" unconverted.
  virtual bool SkipExisting() const { return false; }
  // "Check each output by decoding it": a finished output is decoded whole before it is put in place
  // and its row is "Done"; one that does not decode as it was written fails its row.
  virtual bool CheckOutputs() const { return true; }
  // A row of the run has its result ("Done", "Fail", "Skipped", "Abort") and all that its record
  // needs; called once per row that ran, on the UI thread.
  virtual void RowFinished(int /*Row*/) {}
};

// Has the engine keep a file that takes the output's name while it is written: the output then goes
// under the next numbered name.
void KeepExistingFiles(TOutputOptions& Options);

class TConversionQueue {
 public:
  // The queue's texts, shown through the view.
  static constexpr const char* NoFilesText = "Please Add Files To Convert!";
  static constexpr const char* NoFolderText = "Please select an output folder!";
  static constexpr const char* CompletedText = "All Conversions Completed";
  static constexpr const char* StopQuestion = "Stop all conversions?";
  static constexpr const char* AddFailedText = "Fail to add file to list!";
  static constexpr const char* SkippedText = "Skipped";
  // A row whose output is written and being decoded before it counts.
  static constexpr const char* CheckingText = "Checking";
  static constexpr int TimerInterval = 50;  // milliseconds between ticks

  // The three-line text shown when the output folder Folder is missing.
  static std::string MissingFolderText(const std::string& Folder);
  // "3 files converted (1 shorter than its input), 1 failed.": what a finished run did, for a
  // notice outside the window.
  static std::string RunResultText(int Converted, int Failed, int Short = 0);

  // Where Row's output goes with the chosen format and the view's settings, decided when the row
  // starts. With "Skip files already converted" an earlier output under the row's name that holds
  // the whole input means there is nothing to do; one that does not (a conversion cut short) is
  // converted again and replaced, unless another file of the input's folder converts to that name
  // too (clip.rm and clip.ra): then it stays, and a numbered output ("clip-1") that holds the input
  // counts as the earlier one.
  struct TRowPlan {
    bool Skip = false;   // an earlier output holds the whole input: Output names it
    std::string Output;  // the file to write
    // It may replace a file of that name; otherwise one that takes the name while the output is
    // written stays, and the output takes the next numbered name.
    bool Replace = false;
    std::string Note;  // for the row's log: why an earlier output is replaced
  };
  TRowPlan PlanRow(int Row) const;

  // What Row's conversion reads, and the folder its output goes to (its own, or the view's).
  TInputOptions RowInputOptions(int Row) const;
  std::string RowOutputFolder(int Row) const;
  // What Row's output would be asked for with the chosen format and settings: the profile's
  // options, the view's volume, the row's own tags (when kept) and the aspect ratio.
  TOutputOptions RowOutputOptions(int Row);

  // The run's record. ReportFileName and ChecksumsFileName are the files that "Write a report beside
  // the outputs" appends to in each row's output folder: AppendRowReport adds Row's record (as it
  // ended) and its output's sha256sum line (the name within that folder), false with the reason in
  // Error. SaveRunReport writes the records of every row with a result into Path: CSV when its name
  // ends ".csv", JSON Lines otherwise.
  static constexpr const char* ReportFileName = "vantaro-report.jsonl";
  static constexpr const char* ChecksumsFileName = "SHA256SUMS";
  bool AppendRowReport(int Row, std::string& Error) const;
  bool SaveRunReport(const std::string& Path, std::string& Error) const;

  // Simultaneous: how many rows convert at once (1: one after another, as the window does).
  TConversionQueue(TQueueView& View, TQueueScheduler& Scheduler, TProfileChooser& Chooser, int Simultaneous = 1);
  // Stops every conversion and waits for the workers; calls posted later do nothing.
  ~TConversionQueue();
  TConversionQueue(const TConversionQueue&) = delete;
  TConversionQueue& operator=(const TConversionQueue&) = delete;

  // Loads the codec libraries into the conversion component; false leaves the reason in LastError.
  bool LoadLibraries(const std::string& Folder = "");
  std::string LastError;

  // The conversion component of the first (or only) converting slot; its probe reads added files.
  TFFmpegVCL& Component();
  TAVProbe& Probe();

  // ---- The file list
  TFileList Files;
  // "Add File": stops the preview, drops the tasks, empties "Progress", asks for files, adds them.
  void AddFile();
  // The add-files run for Paths (also for files given on the command line): one row each, the
  // window handling its events between two files. An unexpected error ends the run silently.
  void AddFilesRun(const std::vector<std::string>& Paths);
  // "Add Folder", dropped files and folders, and the command line: the same preparation as
  // "Add File", then the add-files run with every folder among Paths replaced by the RealMedia files
  // found in it and its subfolders (in path order). Files are added as they are. Refused while the
  // queue runs, between two rows as well.
  void AddPaths(const std::vector<std::string>& Paths);
  // Files handed over at a start of the program (its command line, a second start, a file
  // manager's "Open With"): added as AddPaths adds them, except that a file already in the list is
  // not added again (one named twice among Paths is, as "Add File" adds it twice) and no row's result
  // is emptied. While a run goes on they wait for its end.
  void OpenPaths(const std::vector<std::string>& Paths);
  // Reads the file of every row again on a thread of its own and brings what it finds into the rows
  // (TFileList::Refresh): rows kept from an earlier session show a file that has gone or changed.
  void RefreshRows();
  // Ends the add-files run in progress after the file being added (Esc or Stop while adding).
  void CancelAddFiles() { FAddCancelled = true; }
  // "Remove" button: deletes Row unless files are being added.
  void RemoveButton(int Row);
  // "Remove Selected Items" and "Remove All Items" of the popup menu.
  void RemoveSelectedItem(int Row);
  void RemoveAllItems();
  // "Move Up", "Move Down" and a drag within the list: row Row goes to index To, so that it converts
  // in that place. Refused (false) while the queue runs, files are being added or a stopped row's
  // result is still to come: those hold rows by their index.
  bool MoveRow(int Row, int To);
  // "Check All Items" / "Uncheck All Items".
  void CheckAllItems(bool Checked);
  // "Clear": unless busy, stops the preview, drops the tasks and deletes every row.
  void Clear();

  // ---- The format selection's own steps of the window
  // Runs the format selection: a separator puts the previous entry back; otherwise the setting
  // lists are filled for the chosen row, every row's "Output" cell gets the extension and the format
  // list shows DropDownItems entries when opened.
  void SelectFormat();
  int DropDownItems = 27;

  // ---- The conversion queue
  // "Convert": checks the list and the folder, then starts the first checked rows.
  void Convert();
  // "Stop": asks first while converting; Yes (or nothing converting) ends the queue. While files are
  // being added it only ends the add-files run.
  void Stop();
  // The 50 ms timer's tick.
  void TimerTick();
  // Closing: refused while a row converts or the queue waits for the next one. When allowed, the
  // queue stops listening to the component and stops every conversion.
  bool CloseQuery();

  // A row is being prepared or converted.
  bool Converting() const;
  // The queue runs: a row converts, or the timer waits to start the next one.
  bool Running() const { return Converting() || FTimerActive; }
  // Every row that was started has had its result written (after Stop the stopped rows' results
  // still come in a moment later, and rows whose outputs are being checked have none yet).
  bool RowsSettled() const;

  bool AbortRequested = false;  // the user confirmed stopping all conversions
  bool QueueFinished = false;   // no further row will be started
  bool LastRowReached = false;  // the row reached last is the last row of the list
  bool AddingFiles = false;     // an add-files run is in progress
  int32_t CurrentRow = 0;       // the row reached last
  // Ticks counted before the first slot's next row starts.
  int32_t WaitTicks() const;
  int Simultaneous() const { return static_cast<int>(FSlots.size()); }
  // Where the time estimates read the time; a test may put a clock of its own here.
  std::function<TTimeLeft::TClock::time_point()> Clock = TTimeLeft::TClock::now;
  // Changes how many rows convert at once, for the next run. Refused (false) while the queue runs,
  // files are being added or a stopped row's result is still to come: those need their slots. The
  // first slot stays (its probe read the rows); slots are added or removed after it.
  bool SetSimultaneous(int Count);

 private:
  struct TSlot;

  void ConvertNext(TSlot& Slot);
  // A row that could not be started: "Fail", then the queue moves on.
  void RowNotStarted(TSlot& Slot, const std::string& Reason);
  // A row whose output exists while skipping those: "Skipped" with that output, then the queue moves on.
  void RowSkipped(TSlot& Slot, const std::string& Existing);
  // After a row that ended without starting: the slot waits for the timer, or the queue ends.
  void MoveOnUnstarted(TSlot& Slot);
  // The end of a run of the queue with its completion message.
  void Complete(bool ClearTasks);
  // Opens the paths handed over during a run once it has ended and every row has its result.
  void OpenPendingPaths();
  void StopRefresh();
  void ClearTasks(TSlot& Slot);
  void ClearAllSlots();
  void StopTimer();
  void StartTimer();
  // Sets the component's events of a new slot: progress, termination and log lines, each posted to
  // the UI thread through PostToSlot. Set once per slot: the library may log on any thread at any
  // time, so a handler is never replaced while it could be read.
  void Connect(TSlot& Slot);
  // Called on the worker thread that raised an event of Slot: hands Call to the UI thread, where it
  // runs on the slot only when LiveSlot still finds it as it was when the event was raised.
  void PostToSlot(const TSlot& Slot, std::function<void(TSlot&)> Call);
  // The one rule for late events: the slot of id Id when it is still in the queue and its tasks
  // have not been cleared since Generation; null otherwise, and always once the queue has closed.
  TSlot* LiveSlot(uint64_t Id, uint64_t Generation);
  void HandleProgress(TSlot& Slot, int32_t FrameNumber, int64_t CurrentDuration, int64_t CurrentSize,
                      int64_t TotalOutputDuration);
  void HandleTerminate(TSlot& Slot, int32_t Index, bool Exception, const std::string& Message,
                       const std::string& Placed, const std::shared_ptr<TFinishedOutput>& Finished);
  // A checked output's result, on the UI thread: the row ends "Done" with the output in place,
  // "Fail" with the check's reason, or "Abort" when Stop came first.
  void HandleVerified(const TVerifyResult& Result);
  // The row has its result: its end time is noted and the view told.
  void RowResultWritten(int Row);
  // Once the list is empty, the status bar's figure of the last run goes.
  void ForgetRunStatus();
  // No row converts and no output is being checked: a finished queue may end.
  bool AllRowsDone() const;
  // The index of the row Slot converts, found again by its Id (rows above it may have gone since);
  // -1 when the row itself was removed. Also kept in Slot.Row.
  int32_t RowOf(TSlot& Slot);
  void CheckOutputLength(int Row);
  // A log line goes to the row the slot converts.
  void HandleLog(TSlot& Slot, const std::string& Line);
  // With more than one slot the status bar and the progress bar show the whole run: the rows
  // finished out of the checked rows, and their percentages together.
  void ShowRunProgress();
  // A row of the run has its result: its share of the run is done and its estimate goes.
  void RowEnded(TSlot& Slot, bool Failed);
  // The window title's percentage and time left for the whole run.
  void ShowRunState();
  // A row's share of the run: its length in seconds, or the average length of the run's rows when
  // the file did not say.
  double RowWeight(const TFileRow& Row) const;

  TQueueView& FView;
  TQueueScheduler& FScheduler;
  TProfileChooser& FChooser;
  bool FTimerActive = false;
  bool FAddCancelled = false;
  int FRowsToDo = 0;   // checked rows when the run started
  int FRowsEnded = 0;  // rows of the run with a result ("Done", "Fail", "Abort")
  int FRowsFailed = 0;
  int FRowsSkipped = 0;
  int FRowsShort = 0;  // rows of the run that ended "Done" with an output shorter than their input
  // The run's work, each row weighed by its length so that a long file counts for more than a
  // short one; RunWeightDone holds the rows with a result.
  double FRunWeight = 0, FRunWeightDone = 0, FUnknownRowWeight = 1;
  TTimeLeft FRunTime;
  uint64_t FNextSlotId = 0;  // slots are never given an id twice
  std::string FLibraryFolder;
  bool FLibrariesLoaded = false;
  std::vector<std::string> FPendingPaths;  // handed over while a run went on
  // Decodes finished outputs before they are put in place, beside the next rows' conversions.
  std::unique_ptr<TOutputVerifier> FVerifier;
  int FChecksPending = 0;  // outputs given to the verifier whose results have not come back
  // The thread of RefreshRows, and what tells it to stop early.
  std::thread FRefresher;
  std::atomic<bool> FRefreshStop{false};
  // The queue listens no more (closed, or being destroyed): events are not posted, posted calls do
  // nothing.
  std::atomic<bool> FDetached{false};
  // A link to this queue that owns nothing and ends with it: posted calls hold it weakly, so one that
  // runs after the queue is gone does nothing. The scheduler cannot take back what was posted.
  std::shared_ptr<TConversionQueue> FSelf;
  // Last member: destroyed first, so the components stop their workers while the rest still exists.
  std::vector<std::unique_ptr<TSlot>> FSlots;
};
