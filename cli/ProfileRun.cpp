#include "ProfileRun.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <stdexcept>

#include "ConversionQueue.h"
#include "Convert.h"
#include "FFmpegTask.h"
#include "FolderScan.h"
#include "Interrupt.h"
#include "OptionValues.h"
#include "OutputVerifier.h"
#include "RunRecord.h"
#include "PlainSettingList.h"
#include "ProfileChooser.h"
#include "TextHelpers.h"
#include "VolumeTable.h"

namespace {

namespace fs = std::filesystem;

// The request cannot be carried out as asked.
struct TBadRequest : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The request is sound but cannot be carried out now: its output folder is missing (a mount not
// there yet on this machine, say).
struct TNotNow : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// What a file is known by when the list is cut into parts: its absolute path as written, without
// "." and ".." steps, so that "a.rm", "./a.rm" and "/archive/a.rm" are one file. Links are not
// followed: machines may mount an archive through links of their own.
std::string ShardKey(const std::string& File) {
  std::error_code Error;
  const fs::path Absolute = fs::absolute(File, Error);
  return (Error ? fs::path(File) : Absolute).lexically_normal().string();
}

int ShardOf(const std::string& Key, int Count) {
  // FNV-1a over the bytes, then a mixing step, so that names alike up to their last letters (the
  // common case in an archive) still spread evenly over the parts.
  uint64_t Hash = 14695981039346656037ULL;
  for (const unsigned char C : Key) {
    Hash ^= C;
    Hash *= 1099511628211ULL;
  }
  Hash ^= Hash >> 33;
  Hash *= 0xff51afd7ed558ccdULL;
  Hash ^= Hash >> 33;
  Hash *= 0xc4ceb9fe1a85ec53ULL;
  Hash ^= Hash >> 33;
  return static_cast<int>(Hash % static_cast<uint64_t>(Count));
}

// Whether another try may convert a file that failed: its output folder is gone or cannot be
// written to, or the system refused a write for want of space or for a lost or read-only device.
// A file that failed for its own content fails the same way again.
bool FailureMayPass(const std::string& Reason, const std::string& Folder) {
  std::error_code Error;
  if (!fs::is_directory(Folder, Error) || access(Folder.c_str(), W_OK | X_OK) != 0) return true;
  for (const int Code : {ENOSPC, EDQUOT, EROFS, EIO, ESTALE})
    if (Reason.find(std::strerror(Code)) != std::string::npos) return true;
  return false;
}

std::string ItemsText(const std::vector<std::string>& Items) {
  std::string Text;
  for (const std::string& Item : Items)
    if (!TrimControls(Item).empty()) Text += "\n  " + Item;
  return Text;
}

// The index of the item equal to Wanted (blanks around either ignored), or of the only item that
// begins with it (letter case ignored); -1 otherwise.
int FindItem(const std::vector<std::string>& Items, const std::string& Wanted, bool AllowBeginning) {
  const std::string Trimmed = TrimControls(Wanted);
  for (std::size_t I = 0; I < Items.size(); ++I)
    if (TrimControls(Items[I]) == Trimmed) return static_cast<int>(I);
  if (!AllowBeginning || Trimmed.empty()) return -1;
  int Found = -1;
  for (std::size_t I = 0; I < Items.size(); ++I)
    if (LowerCase(TrimControls(Items[I])).rfind(LowerCase(Trimmed), 0) == 0) {
      if (Found >= 0) return -1;
      Found = static_cast<int>(I);
    }
  return Found;
}

void ChooseFormat(TPlainProfileLists& Lists, TProfileChooser& Chooser, const std::string& Profile) {
  Chooser.FillComboOutputFormat();
  const std::vector<std::string> Items = Lists.ComboOutputFormat.Items();
  const int Index = FindItem(Items, Profile, true);
  if (Index < 0 || TrimControls(Items[static_cast<std::size_t>(Index)]).find("----") != std::string::npos)
    throw TBadRequest("No profile \"" + Profile + "\"; the profiles are:" + ItemsText(Items));
  Lists.ComboOutputFormat.Choose(Index);
  Chooser.SelectFormat();
}

void MakeChoice(TPlainProfileLists& Lists, const std::string& ListName, const std::string& Item) {
  for (const auto& Named : Lists.SettingLists()) {
    const std::string Name = Named.Name;
    if (LowerCase(Name) != LowerCase(ListName) && LowerCase(Name) != "combo" + LowerCase(ListName)) continue;
    const int Index = FindItem(Named.List->Items(), Item, false);
    if (Index < 0)
      throw TBadRequest("The list " + Name + " has no item \"" + Item +
                        "\"; it holds:" + ItemsText(Named.List->Items()));
    Named.List->Choose(Index);
    return;
  }
  std::string Names;
  for (const auto& Named : Lists.SettingLists()) Names += std::string("\n  ") + Named.Name;
  throw TBadRequest("No setting list \"" + ListName + "\"; the lists are:" + Names);
}

// The queue's view on a terminal: nothing to ask or show but the progress, when asked for.
class TTerminalView : public TQueueView, public TFileListObserver {
 public:
  TTerminalView(const TProfileRequest& Request, bool Verbose)
      : FRequest(Request), FVerbose(Verbose), FVolumeValue(VolumeValueForPercent(Request.VolumePercent)) {}

  // Prints the rows' progress as it changes, when verbose; cancels the queue's add-files run when
  // a signal comes.
  void Watch(TConversionQueue& Queue) {
    FQueue = &Queue;
    FFiles = &Queue.Files;
    Queue.Files.Observer = this;
  }

  void ShowInformation(const std::string& Text) override {
    if (Text != TConversionQueue::CompletedText) std::fprintf(stderr, "%s\n", PlainLines(Text).c_str());
  }
  bool AskYesNo(const std::string&) override { return true; }
  void BrowseForFolder() override {}
  std::vector<std::string> ChooseFiles() override { return {}; }
  // Between two added files: a signal ends the add-files run there.
  void ProcessPendingEvents() override {
    if (TInterruptWatch::Interrupted() && FQueue) FQueue->CancelAddFiles();
  }
  void ScrollToRow(int) override {}
  void SetStatusText(const std::string&) override {}
  void SetProgressBar(int) override {}
  void DisableControls() override {}
  void EnableControls() override {}
  void StopPreview() override {}
  std::string OutputFolder() const override { return FRequest.OutputFolder; }
  bool Overwrite() const override { return FRequest.Overwrite; }
  bool KeepTags() const override { return FRequest.KeepTags; }
  bool SkipExisting() const override { return FRequest.SkipExisting; }
  bool CheckOutputs() const override { return FRequest.Check; }

  // Each file's record goes out as soon as it has its result, so that a run killed later keeps it.
  void RowFinished(int Row) override {
    if ((FRequest.Report.empty() && FRequest.Checksums.empty()) || !FFiles) return;
    const TRunRecord Record = MakeRunRecord(FFiles->Row(Row), ProfileName);
    if (!FRequest.Report.empty()) Append(FRequest.Report, RecordJsonLine(Record));
    if (!FRequest.Checksums.empty()) Append(FRequest.Checksums, OutputChecksumLine(Record, Record.Output));
  }

  std::string ProfileName;  // as the format list names it
  bool RecordLost = false;  // a line of the record could not be written
  int32_t VolumeValue() const override { return FVolumeValue; }

  void RowChanged(int Row) override {
    if (!FVerbose || !FFiles) return;
    const std::string& Progress = FFiles->Row(Row).Progress;
    // What the check of its output found, once the row has its result.
    if ((Progress == "Done" || Progress == "Fail") && !FChecked.count(Row))
      for (const std::string& Line : FFiles->Row(Row).Log)
        if (Line.rfind(CheckedLinePrefix, 0) == 0) {
          FChecked.insert(Row);
          std::fprintf(stderr, "[%d] %s\n", Row, Line.c_str());
        }
    if (Progress.empty() || Progress.back() != '%' || Progress == FShown[Row]) return;
    FShown[Row] = Progress;
    std::fprintf(stderr, "[%d] %s\n", Row, Progress.c_str());
  }

 private:
  const TProfileRequest& FRequest;
  bool FVerbose;
  const TFileList* FFiles = nullptr;
  TConversionQueue* FQueue = nullptr;
  int32_t FVolumeValue;
  std::map<int, std::string> FShown;
  std::set<int> FChecked;

  void Append(const std::string& Path, const std::string& Text) {
    std::string Error;
    if (Text.empty() || AppendToFile(Path, Text, Error)) return;
    std::fprintf(stderr, "Could not write to %s: %s\n", Path.c_str(), Error.c_str());
    RecordLost = true;
  }
};

// The files to convert: those named, then those listed in FilesFrom, each folder replaced by the
// RealMedia files in its tree.
std::vector<std::string> CollectFiles(const TProfileRequest& Request) {
  std::vector<std::string> Named = Request.Files;
  if (!Request.FilesFrom.empty()) {
    std::ifstream ListFile;
    if (Request.FilesFrom != "-") {
      ListFile.open(Request.FilesFrom);
      if (!ListFile) throw TBadRequest("Cannot read the file list " + Request.FilesFrom);
    }
    std::istream& List = Request.FilesFrom == "-" ? std::cin : ListFile;
    for (std::string Line; std::getline(List, Line);) {
      if (!Line.empty() && Line.back() == '\r') Line.pop_back();
      if (!Trim(Line).empty()) Named.push_back(Line);
    }
  }
  std::vector<std::string> Files;
  for (const std::string& Path : Named) {
    std::error_code Error;
    if (std::filesystem::is_directory(Path, Error)) {
      for (std::string& Found : FindRealMediaFiles(Path)) Files.push_back(std::move(Found));
    } else {
      Files.push_back(Path);
    }
  }
  if (Files.empty()) throw TBadRequest("No files to convert");
  if (Request.ShardCount == 0) return Files;
  // A part holds each of its files once, whatever the list repeats: a second conversion of the
  // same file would only add a "-1" copy.
  std::vector<std::string> Part;
  std::set<std::string> Seen;
  for (std::string& File : Files) {
    std::string Key = ShardKey(File);
    if (ShardOf(Key, Request.ShardCount) == Request.ShardIndex - 1 && Seen.insert(std::move(Key)).second)
      Part.push_back(std::move(File));
  }
  return Part;
}

// The output folder of File when the tree below Root is kept: its folder relative to Root, under
// OutputFolder. A file outside Root cannot be placed.
std::string KeptTreeFolder(const std::string& File, const std::string& Root, const std::string& OutputFolder) {
  std::error_code Error;
  const fs::path Folder = fs::weakly_canonical(fs::absolute(File, Error), Error).parent_path();
  const fs::path RootPath = fs::weakly_canonical(fs::absolute(Root, Error), Error);
  const fs::path Relative = Folder.lexically_relative(RootPath);
  if (Relative.empty() || *Relative.begin() == "..") throw TBadRequest(File + " is not inside " + Root);
  return (fs::path(OutputFolder) / Relative).lexically_normal().string();
}

// For each row to convert, the vantaro-cli command that converts it as the queue would: the same
// engine options, without the queue's temporary file, checks and progress. Nothing is written.
void PrintCommands(TConversionQueue& Queue) {
  for (int Index = 0; Index < Queue.Files.Count(); ++Index) {
    const TConversionQueue::TRowPlan Plan = Queue.PlanRow(Index);
    if (!Queue.Files.Row(Index).Checked || Plan.Skip) continue;
    const TInputOptions Input = Queue.RowInputOptions(Index);
    TOutputOptions Options = Queue.RowOutputOptions(Index);
    if (!Plan.Replace) KeepExistingFiles(Options);
    const std::string Line = EngineCommandLine(Input, Options, Plan.Output);
    std::printf("%s\n", Line.c_str());
  }
}

// For each file what a run would make of it, nothing converted: the file, "Skipped" and the output
// that already holds it, or "Pending" and the name its output would take.
void PrintPlan(TConversionQueue& Queue) {
  for (int Index = 0; Index < Queue.Files.Count(); ++Index) {
    const TConversionQueue::TRowPlan Plan = Queue.PlanRow(Index);
    std::printf("%s\t%s\t%s\n", Queue.Files.Row(Index).FileName.c_str(),
                Plan.Skip ? TConversionQueue::SkippedText : "Pending", Plan.Output.c_str());
  }
}

}  // namespace

TProfileRequest ReadProfileRequest(const std::vector<std::string>& Args) {
  TProfileRequest Request;
  if (Args.empty()) throw std::invalid_argument("--profile needs a profile name");
  Request.Profile = Args[0];
  for (std::size_t I = 1; I < Args.size(); ++I) {
    const std::string& Arg = Args[I];
    const auto Value = [&]() -> const std::string& {
      if (I + 1 >= Args.size()) throw std::invalid_argument(Arg + " needs a value");
      return Args[++I];
    };
    int64_t Number = 0;
    if (Arg == "--out") {
      Request.OutputFolder = Value();
    } else if (Arg == "--overwrite") {
      Request.Overwrite = true;
    } else if (Arg == "--volume") {
      if (!TextToInteger(Value(), 0, 200, Number)) throw std::invalid_argument("--volume takes 0, 20, ... 200");
      Request.VolumePercent = static_cast<int>(Number);
    } else if (Arg == "--aspect") {
      Request.Aspect = Value();
    } else if (Arg == "--set") {
      const std::string& Choice = Value();
      const std::size_t Equals = Choice.find('=');
      if (Equals == std::string::npos) throw std::invalid_argument("--set takes LIST=ITEM");
      Request.Choices.emplace_back(Choice.substr(0, Equals), Choice.substr(Equals + 1));
    } else if (Arg == "--files-from") {
      Request.FilesFrom = Value();
    } else if (Arg == "--keep-tree") {
      Request.KeepTreeRoot = Value();
    } else if (Arg == "--skip-existing") {
      Request.SkipExisting = true;
    } else if (Arg == "--no-tags") {
      Request.KeepTags = false;
    } else if (Arg == "--no-check") {
      Request.Check = false;
    } else if (Arg == "--report") {
      Request.Report = Value();
    } else if (Arg == "--checksums") {
      Request.Checksums = Value();
    } else if (Arg == "--dry-run") {
      Request.DryRun = true;
    } else if (Arg == "--plan") {
      Request.Plan = true;
    } else if (Arg == "--shard") {
      // K/N, K counted from 1 as GNU split and job arrays count.
      const std::string& Shard = Value();
      const std::size_t Slash = Shard.find('/');
      int64_t Index = 0, Count = 0;
      if (Slash == std::string::npos || !TextToInteger(Shard.substr(Slash + 1), 1, 1'000'000, Count) ||
          !TextToInteger(Shard.substr(0, Slash), 1, Count, Index))
        throw std::invalid_argument("--shard takes K/N, K from 1 to N");
      Request.ShardIndex = static_cast<int>(Index);
      Request.ShardCount = static_cast<int>(Count);
    } else if (Arg == "--") {
      // Everything after is a file, also a name that reads like an option.
      Request.Files.insert(Request.Files.end(), Args.begin() + static_cast<std::ptrdiff_t>(I) + 1, Args.end());
      break;
    } else if (Arg == "--jobs") {
      if (!TextToInteger(Value(), 1, 64, Number)) throw std::invalid_argument("--jobs takes 1 to 64");
      Request.Jobs = static_cast<int>(Number);
    } else {
      Request.Files.push_back(Arg);
    }
  }
  if (Request.OutputFolder.empty()) throw std::invalid_argument("--profile needs --out FOLDER");
  if (Request.Files.empty() && Request.FilesFrom.empty())
    throw std::invalid_argument("--profile needs at least one file to convert");
  return Request;
}

int ConvertWithProfile(const TProfileRequest& Request, bool Verbose) {
  // From the start: a signal during the long add-files run of a large list ends it as well.
  const TInterruptWatch Interrupt;
  TPlainProfileLists Lists;
  TProfileChooser Chooser(Lists.Lists());
  const int AspectIndex = FindItem(Lists.ComboAspectRatio.Items(), Request.Aspect, false);
  std::vector<std::string> Files, Folders;
  try {
    ChooseFormat(Lists, Chooser, Request.Profile);
    for (const auto& [ListName, Item] : Request.Choices) MakeChoice(Lists, ListName, Item);
    if (VolumeValueForPercent(Request.VolumePercent) < 0)
      throw TBadRequest("The volume is one of 0, 20, 40 ... 200 (percent)");
    if (AspectIndex < 0) throw TBadRequest("The aspect is Original, 4:3 or 16:9");
    std::error_code Error;
    if (!fs::is_directory(Request.OutputFolder, Error))
      throw TNotNow("The output folder " + Request.OutputFolder + " does not exist");
    // The record's files are there before anything is converted: a run whose record cannot be
    // written proves nothing, and is to be run again once the cause has gone.
    for (const std::string& Record : {Request.Report, Request.Checksums}) {
      std::string Reason;
      if (!Record.empty() && !AppendToFile(Record, "", Reason))
        throw TNotNow("Cannot write to " + Record + ": " + Reason);
    }
    Files = CollectFiles(Request);
    if (!Request.KeepTreeRoot.empty())
      for (const std::string& File : Files)
        Folders.push_back(KeptTreeFolder(File, Request.KeepTreeRoot, Request.OutputFolder));
  } catch (const TBadRequest& Bad) {
    std::fprintf(stderr, "%s\n", Bad.what());
    return ExitUsage;
  } catch (const TNotNow& NotNow) {
    std::fprintf(stderr, "%s\n", NotNow.what());
    return ExitTryAgain;
  }
  // A part of a list may hold none of its files.
  if (Files.empty()) return ExitConverted;
  Lists.ComboAspectRatio.Choose(AspectIndex);

  TPlainScheduler Scheduler;
  TTerminalView View(Request, Verbose);
  View.ProfileName = Lists.ComboOutputFormat.Text();
  TConversionQueue Queue(View, Scheduler, Chooser, Request.Jobs);
  View.Watch(Queue);

  if (!Queue.LoadLibraries()) {
    std::fprintf(stderr, "%s\n", Queue.LastError.c_str());
    return ExitTryAgain;
  }
  Queue.AddFilesRun(Files);
  // Rows as the window never makes them: an output folder of their own.
  for (int Row = 0; Row < Queue.Files.Count() && !Folders.empty(); ++Row) {
    TFileRow& Added = Queue.Files.EditRow(Row);
    Added.OutputFolder = Folders[static_cast<std::size_t>(Row)];
    std::error_code Error;
    fs::create_directories(Added.OutputFolder, Error);
  }

  if (Request.DryRun || Request.Plan) {
    if (Request.DryRun)
      PrintCommands(Queue);
    else
      PrintPlan(Queue);
    return Interrupt.Interrupted() ? ExitTryAgain : ExitConverted;
  }

  if (!Interrupt.Interrupted()) Queue.Convert();
  bool StopSent = false;
  Scheduler.RunUntil([&] {
    if (Interrupt.Interrupted() && !StopSent) {
      StopSent = true;
      Queue.Stop();
    }
    return !Queue.Running() && Queue.RowsSettled();
  });

  int Status = ExitConverted;
  for (int Index = 0; Index < Queue.Files.Count(); ++Index) {
    const TFileRow& Row = Queue.Files.Row(Index);
    std::string Outcome = Row.Progress, Detail = Row.OutputPath;
    if (Outcome == "Fail") {
      Detail = Row.FailReason;
    } else if (Outcome != "Done" && Outcome != TConversionQueue::SkippedText &&
               (Outcome != "Abort" || Detail.empty())) {
      Outcome = "Abort";
      Detail = "not converted";
    }
    // A done row whose output is shorter than its input says so in a fourth field.
    const std::string Warning = Outcome == "Done" && !Row.Warning.empty() ? "\t" + Row.Warning : std::string();
    std::printf("%s\t%s\t%s%s\n", Row.FileName.c_str(), Outcome.c_str(), PlainLines(Detail).c_str(), Warning.c_str());
    if (Outcome == "Done" || Outcome == TConversionQueue::SkippedText) continue;
    const std::string& Folder = Row.OutputFolder.empty() ? Request.OutputFolder : Row.OutputFolder;
    if (Outcome == "Fail" && FailureMayPass(Row.FailReason, Folder))
      Status = ExitTryAgain;
    else if (Status == ExitConverted)
      Status = ExitFailed;
  }
  // Files the add-files run did not reach before a signal ended it: not converted either.
  for (std::size_t Index = static_cast<std::size_t>(Queue.Files.Count()); Index < Files.size(); ++Index)
    std::printf("%s\tAbort\tnot converted\n", Files[Index].c_str());
  // A stopped run is to be run again; so is one where a file failed for a cause that may pass, and
  // one whose record lost a line (a full disk).
  return Interrupt.Interrupted() || View.RecordLost ? ExitTryAgain : Status;
}
