#include "ProfileRun.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <stdexcept>

#include "AspectRatio.h"
#include "Convert.h"
#include "FFmpegVCL.h"
#include "OptionBuilder.h"
#include "OptionValues.h"
#include "OutputPath.h"
#include "PlainSettingList.h"
#include "ProfileChooser.h"
#include "TextHelpers.h"
#include "VolumeTable.h"

namespace {

// The request cannot be carried out as asked.
struct TBadRequest : std::runtime_error {
  using std::runtime_error::runtime_error;
};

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
      throw TBadRequest("The list " + Name + " has no item \"" + Item + "\"; it holds:" + ItemsText(Named.List->Items()));
    Named.List->Choose(Index);
    return;
  }
  std::string Names;
  for (const auto& Named : Lists.SettingLists()) Names += std::string("\n  ") + Named.Name;
  throw TBadRequest("No setting list \"" + ListName + "\"; the lists are:" + Names);
}

struct TFileResult {
  std::string File, Output, Reason;
  int32_t Task = -1;
  std::string Outcome = "Fail";
};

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
    } else if (Arg == "--jobs") {
      if (!TextToInteger(Value(), 1, 64, Number)) throw std::invalid_argument("--jobs takes 1 to 64");
      Request.Jobs = static_cast<int>(Number);
    } else {
      Request.Files.push_back(Arg);
    }
  }
  if (Request.OutputFolder.empty()) throw std::invalid_argument("--profile needs --out FOLDER");
  if (Request.Files.empty()) throw std::invalid_argument("--profile needs at least one file to convert");
  return Request;
}

int ConvertWithProfile(const TProfileRequest& Request, bool Verbose) {
  TFFmpegVCL Component;
  if (!Component.LoadLibraries()) {
    std::fprintf(stderr, "%s\n", Component.LastError.c_str());
    return 1;
  }
  Component.SetLogLevel(Verbose ? llInfo : llQuiet);

  TPlainProfileLists Lists;
  TProfileChooser Chooser(Lists.Lists());
  const int32_t VolumeValue = VolumeValueForPercent(Request.VolumePercent);
  const int AspectIndex = FindItem(Lists.ComboAspectRatio.Items(), Request.Aspect, false);
  try {
    ChooseFormat(Lists, Chooser, Request.Profile);
    for (const auto& [ListName, Item] : Request.Choices) MakeChoice(Lists, ListName, Item);
    if (VolumeValue < 0) throw TBadRequest("The volume is one of 0, 20, 40 ... 200 (percent)");
    if (AspectIndex < 0) throw TBadRequest("The aspect is Original, 4:3 or 16:9");
    std::error_code Error;
    if (!std::filesystem::is_directory(Request.OutputFolder, Error))
      throw TBadRequest("The output folder " + Request.OutputFolder + " does not exist");
  } catch (const TBadRequest& Bad) {
    std::fprintf(stderr, "%s\n", Bad.what());
    return 2;
  }
  Lists.ComboAspectRatio.Choose(AspectIndex);

  // Each file becomes a task as the queue makes it; the ones that cannot be set up fail at once.
  std::vector<TFileResult> Results;
  for (const std::string& File : Request.Files) {
    TFileResult Result;
    Result.File = File;
    const std::string VideoSize = Component.Probe.LoadFile(File) ? Component.Probe.VideoSizeText() : "";
    Component.Probe.CloseFile();
    Result.Output = OutputFilePath(File, Request.OutputFolder, Chooser.OutputExtension, Request.Overwrite);
    TInputOptions Input;
    InitInputOptions(Input);
    Input.FileName = TrimControls(File);
    Input.StartPosition = 0;
    const int32_t Task = Component.AddInputTask(Input.FileName, &Input);
    if (Task < 0) {
      Result.Reason = Component.LastError;
      Results.push_back(Result);
      continue;
    }
    InitOutputOptions(Chooser.OutputOptions);
    try {
      Chooser.BuildOutputOptions(static_cast<int32_t>(Results.size()));
    } catch (const TConvertError& Error) {
      Result.Reason = Error.what();
      Component.RemoveTaskAt(Task);
      Results.push_back(Result);
      continue;
    }
    Chooser.OutputOptions.AudioVolume = VolumeValue;
    ApplyAspectRatio(Chooser.OutputOptions, Lists.ComboAspectRatio.ItemIndex(), VideoSize);
    if (!Component.SetTaskOutput(Task, Result.Output, &Chooser.OutputOptions)) {
      Result.Reason = Component.LastError;
      Component.RemoveTaskAt(Task);
    } else {
      Result.Task = Task;
    }
    Results.push_back(Result);
  }

  std::mutex Lock;
  std::condition_variable Ended;
  bool AllDone = Component.Tasks.Count() == 0;
  Component.OnTerminate = [&](int32_t AIndex, bool AFinished, bool AException, const std::string& AMessage) {
    std::lock_guard<std::mutex> Guard(Lock);
    if (AIndex < 0) {
      AllDone = true;
      Ended.notify_all();
      return;
    }
    for (TFileResult& Result : Results) {
      if (Result.Task != AIndex) continue;
      Result.Outcome = AException ? "Fail" : AFinished ? "Done" : "Abort";
      if (AException) Result.Reason = AMessage;
    }
  };
  Component.OnProgress = [&](int32_t AIndex, int32_t, int32_t, int32_t ACurrentDuration, float, float, int64_t,
                             int32_t ATotalOutputDuration) {
    if (Verbose && ATotalOutputDuration > 0)
      std::fprintf(stderr, "[%d] %lld%%\n", AIndex,
                   static_cast<long long>(std::min<int64_t>(100, int64_t{ACurrentDuration} * 100 / ATotalOutputDuration)));
  };
  if (!AllDone) {
    Component.StartConverting(Request.Jobs);
    std::unique_lock<std::mutex> Guard(Lock);
    Ended.wait(Guard, [&] { return AllDone; });
  }

  int Status = 0;
  for (const TFileResult& Result : Results) {
    const bool Done = Result.Outcome == "Done";
    std::printf("%s\t%s\t%s\n", Result.File.c_str(), Result.Outcome.c_str(),
                PlainLines(Done || Result.Reason.empty() ? Result.Output : Result.Reason).c_str());
    if (!Done) Status = 1;
  }
  return Status;
}
