// Frame hooks in real conversions: modules loaded from the test's own shared libraries, the before
// hook, the hook time ranges and the custom hook, judged by what the modules and handlers were
// shown and by the pictures of the output.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "ComponentFixture.h"
#include "EngineFixture.h"
#include "FrameHooks.h"
#include "MediaContent.h"
#include "TestSupport.h"

extern "C" {
#include <libavutil/log.h>
}

namespace {

// The clip: 7 s at 10 pictures a second, so the pictures are at 0, 0.1, ... 6.9 s exactly, all of
// one colour, which the paint module turns white and the custom hooks green.
constexpr int ClipFrames = 70;
constexpr int64_t FrameStep = 100000;  // microseconds
const TRgb ClipColour = {200, 48, 48};
const TRgb White = {255, 255, 255};
const TRgb Green = {48, 208, 48};
constexpr int Tolerance = 28;

// Lines the codec library logged while a test ran.
std::mutex LibraryLogLock;
std::vector<std::string> LibraryLog;
void RecordLibraryLog(void*, int, const char* Format, va_list Arguments) {
  char Line[1024];
  std::vsnprintf(Line, sizeof Line, Format, Arguments);
  std::lock_guard<std::mutex> Guard(LibraryLogLock);
  LibraryLog.emplace_back(Line);
}

std::vector<std::string> ReadLines(const std::string& Path) {
  std::vector<std::string> Lines;
  std::ifstream File(Path);
  for (std::string Line; std::getline(File, Line);) Lines.push_back(Line);
  return Lines;
}

// The timestamps of the pictures the paint module was given, from its record.
std::vector<int64_t> ProcessedTimes(const std::vector<std::string>& Record) {
  std::vector<int64_t> Times;
  for (const std::string& Line : Record)
    if (Line.rfind("process ", 0) == 0) Times.push_back(std::stoll(Line.substr(8)));
  return Times;
}

// The times of the clip's pictures for which Keep holds.
std::vector<int64_t> ClipTimes(const std::function<bool(int64_t)>& Keep) {
  std::vector<int64_t> Times;
  for (int64_t Frame = 0; Frame < ClipFrames; ++Frame)
    if (Keep(Frame * FrameStep)) Times.push_back(Frame * FrameStep);
  return Times;
}

class FrameHooks : public EngineTest {
 protected:
  static void SetUpTestSuite() {
    Clip = FFmpegFixture("clip.avi", "-f lavfi -i color=c=0xC83030:s=64x48:r=10:d=7 -pix_fmt yuv420p -c:v rawvideo");
  }
  static inline std::string Clip;

  void SetUp() override {
    EngineTest::SetUp();
    CollectLog();
    std::lock_guard<std::mutex> Guard(LibraryLogLock);
    LibraryLog.clear();
    av_log_set_callback(RecordLibraryLog);
  }
  void TearDown() override {
    av_log_set_callback(av_log_default_callback);
    EngineTest::TearDown();
  }

  // "-vhook" for the paint module recording into the test's record file.
  std::string PaintHook() const { return std::string(PAINT_HOOK) + "|" + Record(); }
  std::string Record() const { return Dir.File("record.txt"); }

  // Converts the clip into Output (Codec in AVI) on this thread, with Options given ahead of the
  // output; "" when it finished, else the engine's message.
  std::string Convert(std::vector<std::string> Options, const std::string& Output, const std::string& Codec = "mpeg4") {
    std::vector<std::string> Args = {"-i", Clip};
    Args.insert(Args.end(), Options.begin(), Options.end());
    Args.insert(Args.end(), {"-vcodec", Codec, Output});
    return ConvertWith(Engine, Args);
  }

  // The output's picture of the clip's picture at Seconds has Colour. (The decoder starts at the first
  // picture at or after the time it is given, so it is given a time just before.)
  void ExpectColourAt(const std::string& Output, double Seconds, const TRgb& Colour) {
    const TPicture Picture = DecodePicture(Output, std::max(0.0, Seconds - 0.01));
    ASSERT_EQ(Picture.Width, 64) << Seconds << " s";
    const TRgb Mean = Picture.Mean(8, 8, 56, 40);
    EXPECT_LE(ColourDistance(Mean, Colour), Tolerance)
        << "at " << Seconds << " s: " << ColourText(Mean) << " instead of " << ColourText(Colour);
  }

  TTempDir Dir;
};

TEST(FrameHookArguments, SplitAtBarsWhenThereAreAnyElseAtSpaces) {
  const struct {
    std::string Text;
    std::vector<std::string> Pieces;
  } Cases[] = {
      {"/hooks/m.so|-f|two words", {"/hooks/m.so", "-f", "two words"}},
      {"/hooks/m.so -f two words", {"/hooks/m.so", "-f", "two", "words"}},
      {"m.so  -f ", {"m.so", "-f"}},
      {"m.so||x|", {"m.so", "x"}},
      {"", {}},
  };
  for (const auto& Case : Cases) EXPECT_EQ(SplitHookArguments(Case.Text), Case.Pieces) << Case.Text;

  std::string Many = "m.so";
  for (int I = 1; I < 70; ++I) Many += " a" + std::to_string(I);
  const std::vector<std::string> Pieces = SplitHookArguments(Many);
  ASSERT_EQ(Pieces.size(), 64u);
  EXPECT_EQ(Pieces.back(), "a63");
}

TEST_F(FrameHooks, OptionFailsForModulesThatCannotBeUsed) {
  const std::string Missing = Dir.File("missing.so");
  const std::string Pipe = Dir.File("pipe.so");
  ASSERT_EQ(mkfifo(Pipe.c_str(), 0600), 0);
  const struct {
    std::string Text;
    int32_t Code;             // what adding the module to a list returns
    std::string LibraryLine;  // what the codec library's log must have said; "" for nothing
  } Cases[] = {
      {Missing, -1, Missing + ": cannot open shared object file: No such file or directory\n"},
      {Pipe, -1, Pipe + ": not a regular file\n"},
      // Not in the current folder either: the library path is searched, and the loader says why.
      {"no-such-module.so", -1, "no-such-module.so: cannot open shared object file: No such file or directory\n"},
      {NO_PROCESS_HOOK, -2, "Failed to find Process entrypoint in " NO_PROCESS_HOOK "\n"},
      {PROCESS_ONLY_HOOK "|an argument", -2, "Failed to find Configure entrypoint in " PROCESS_ONLY_HOOK "\n"},
      {FAILING_CONFIGURE_HOOK, -22, "Failed to Configure " FAILING_CONFIGURE_HOOK "\n"},
      {"", -2, ""},
  };
  for (const auto& Case : Cases) {
    TFrameHookList List;
    LibraryLog.clear();
    EXPECT_EQ(List.Add(SplitHookArguments(Case.Text)), Case.Code) << Case.Text;
    EXPECT_TRUE(List.Empty());
    if (!Case.LibraryLine.empty()) {
      EXPECT_EQ(LibraryLog, std::vector<std::string>{Case.LibraryLine});
    }
    EXPECT_EQ(OptionError("vhook", Case.Text), "Failed to add video hook function: " + Case.Text);
    EXPECT_FALSE(Engine.UsingVhook) << Case.Text;
  }
  // Without arguments no Configure is needed.
  EXPECT_EQ(OptionError("vhook", PROCESS_ONLY_HOOK), "");
  EXPECT_TRUE(Engine.UsingVhook);
}

// The module is configured with every piece, sees every picture with its time, paints it (the
// output shows it), and is released once the run is over.
TEST_F(FrameHooks, ModulePaintsEveryPictureAndIsReleasedAfterTheRun) {
  const std::string Output = Dir.File("painted.avi");
  ASSERT_EQ(Convert({"-vhook", PaintHook() + "|-f|two words"}, Output), "");

  const std::vector<std::string> Record = ReadLines(this->Record());
  ASSERT_GE(Record.size(), 6u);
  const std::vector<std::string> Configured = {"configure 4", "arg " + std::string(PAINT_HOOK), "arg " + this->Record(),
                                               "arg -f", "arg two words"};
  EXPECT_EQ(std::vector<std::string>(Record.begin(), Record.begin() + 5), Configured);
  EXPECT_EQ(Record[5], "process 0 64 48 0");
  EXPECT_EQ(ProcessedTimes(Record), ClipTimes([](int64_t) { return true; }));
  EXPECT_EQ(Record.back(), "release 70");
  ExpectColourAt(Output, 0.0, White);
  ExpectColourAt(Output, 6.9, White);
}

TEST_F(FrameHooks, ModulesRunOnlyInsideTheTimeRangesAndStopAfterTheLast) {
  Engine.HookRanges = {{1000000, 2000000}, {5000000, 6000000}};
  Engine.HookRangeCount = 2;
  const std::string Output = Dir.File("ranges.avi");
  ASSERT_EQ(Convert({"-vhook", PaintHook()}, Output), "");

  EXPECT_EQ(ProcessedTimes(ReadLines(Record())),
            ClipTimes([](int64_t T) { return (T >= 1000000 && T <= 2000000) || (T >= 5000000 && T <= 6000000); }));
  EXPECT_EQ(Engine.HookAction, haStop);  // the first picture after 6 s ended the hooks
  EXPECT_FALSE(Engine.UsingVhook);
  ExpectColourAt(Output, 0.5, ClipColour);
  ExpectColourAt(Output, 1.5, White);
  ExpectColourAt(Output, 3.0, ClipColour);
  ExpectColourAt(Output, 5.5, White);
  ExpectColourAt(Output, 6.1, ClipColour);
}

TEST_F(FrameHooks, BeforeHookDecidesForEachPicture) {
  const struct {
    const char* Name;
    std::function<void(THookAction&, int64_t)> Decide;
    std::vector<int64_t> Processed;
    int64_t LastAsked;   // the time of the last picture the before hook was asked about
    std::string Logged;  // a line the engine must have logged, or ""
  } Cases[] = {
      {"ignore one picture", [](THookAction& Action, int64_t T) { Action = T == 1000000 ? haIgnore : haContinue; },
       ClipTimes([](int64_t T) { return T != 1000000; }), 6900000, ""},
      {"stop at 3 s", [](THookAction& Action, int64_t T) { Action = T == 3000000 ? haStop : haContinue; },
       ClipTimes([](int64_t T) { return T < 3000000; }), 3000000, ""},
      {"raise at 3 s",
       [](THookAction&, int64_t T) {
         if (T == 3000000) throw std::runtime_error("no more");
       },
       ClipTimes([](int64_t T) { return T < 3000000; }), 3000000, "Error occurs OnBeforeHook: no more"},
      {"raise something else at 3 s",
       [](THookAction&, int64_t T) {
         if (T == 3000000) throw 3;
       },
       ClipTimes([](int64_t T) { return T < 3000000; }), 3000000, "Error occurs OnBeforeHook: unknown error"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    Engine.ResetEngine();
    LogLines.clear();
    std::vector<int64_t> Asked;
    Engine.BeforeHookHandler = [&](TCustomFFmpeg*, THookAction& Action, int64_t T) {
      Asked.push_back(T);
      Case.Decide(Action, T);
    };
    // Ranges are only for clients without a before hook.
    Engine.HookRanges = {{0, 0}};
    Engine.HookRangeCount = 1;
    ASSERT_EQ(Convert({"-vhook", PaintHook()}, Dir.File("before.avi")), "");
    EXPECT_EQ(ProcessedTimes(ReadLines(Record())), Case.Processed);
    ASSERT_FALSE(Asked.empty());
    EXPECT_EQ(Asked.back(), Case.LastAsked);
    if (!Case.Logged.empty()) {
      EXPECT_TRUE(Logged(0, Case.Logged));
    }
  }
}

TEST_F(FrameHooks, CustomHookDrawsOnTheBitmapUntilItStops) {
  const struct {
    const char* Name;
    int32_t StopAt;   // the frame on which the hook sets stop; 0 never
    int32_t RaiseAt;  // the frame on which the hook raises an error; 0 never
    std::function<void()> Raise;
    std::string Logged;  // the line the engine logs for the error
    int32_t LastSeen;
    std::vector<std::pair<double, TRgb>> Pictures;  // the output's colour at these picture times
  } Cases[] = {
      {"stop at frame 10", 10, 0, nullptr, "", 10, {{0.0, Green}, {0.9, Green}, {1.0, ClipColour}, {5.0, ClipColour}}},
      {"raise at frame 5",
       0,
       5,
       [] { throw std::runtime_error("cannot draw"); },
       "Error occurs OnCustomHook: cannot draw",
       ClipFrames,
       {{0.3, Green}, {0.4, ClipColour}, {0.5, Green}, {6.9, Green}}},
      {"raise something else at frame 5",
       0,
       5,
       [] { throw "cannot draw"; },
       "Error occurs OnCustomHook: unknown error",
       ClipFrames,
       {{0.3, Green}, {0.4, ClipColour}, {0.5, Green}, {6.9, Green}}},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    Engine.ResetEngine();
    LogLines.clear();
    std::vector<int32_t> Seen;
    std::vector<TRgb> SeenColours;
    Engine.CustomHookHandler = [&](TCustomFFmpeg*, THookBitmap* Bitmap, int32_t Frame, int64_t T, bool& Update,
                                   bool& Stop) {
      Seen.push_back(Frame);
      EXPECT_EQ(T, (Frame - 1) * FrameStep);
      const uint8_t* Pixel = Bitmap->ScanLine(Bitmap->Height() / 2) + 3 * (Bitmap->Width() / 2);
      SeenColours.push_back({Pixel[2], Pixel[1], Pixel[0]});  // B, G, R
      for (int Row = 0; Row < Bitmap->Height(); ++Row)
        for (int X = 0; X < Bitmap->Width(); ++X) {
          uint8_t* Out = Bitmap->ScanLine(Row) + 3 * X;
          Out[0] = static_cast<uint8_t>(Green.B), Out[1] = static_cast<uint8_t>(Green.G),
          Out[2] = static_cast<uint8_t>(Green.R);
        }
      if (Frame == Case.RaiseAt) Case.Raise();
      EXPECT_TRUE(Update);
      Stop = Frame == Case.StopAt;
    };
    const std::string Output = Dir.File("custom.avi");
    ASSERT_EQ(Convert({}, Output), "");

    std::vector<int32_t> Expected;
    for (int32_t Frame = 1; Frame <= Case.LastSeen; ++Frame) Expected.push_back(Frame);
    EXPECT_EQ(Seen, Expected);
    ASSERT_FALSE(SeenColours.empty());
    EXPECT_LE(ColourDistance(SeenColours.front(), ClipColour), Tolerance) << ColourText(SeenColours.front());
    for (const auto& [Seconds, Colour] : Case.Pictures) ExpectColourAt(Output, Seconds, Colour);
    if (!Case.Logged.empty()) {
      EXPECT_TRUE(Logged(0, Case.Logged));
    }
  }
}

TEST_F(FrameHooks, VideoStreamCopyIsRefusedWithEitherHook) {
  const struct {
    const char* Name;
    bool Custom;
    std::string Message;
  } Cases[] = {
      {"module", false, "-vcodec copy and -vhook are incompatible (frames are not decoded)"},
      {"custom hook", true, "-vcodec copy and CustomHook are incompatible (frames are not decoded)"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    Engine.ResetEngine();
    std::vector<std::string> Options;
    if (Case.Custom)
      Engine.CustomHookHandler = [](TCustomFFmpeg*, THookBitmap*, int32_t, int64_t, bool&, bool&) {};
    else
      Options = {"-vhook", PaintHook()};
    EXPECT_EQ(Convert(Options, Dir.File("copy.avi"), "copy"), Case.Message);
  }
}

// A module named without a folder is looked for in the current folder first, as a relative path
// is, and what it needs is loaded from that folder too.
TEST_F(FrameHooks, CommandLineProgramTakesVhook) {
  const std::string Folder = std::filesystem::path(PAINT_HOOK).parent_path().string();
  const std::string FileName = std::filesystem::path(PAINT_HOOK).filename().string();
  const struct {
    const char* Name;
    std::string Module, Folder;  // the module as named, and the folder the program runs in
  } Cases[] = {
      {"full path", PAINT_HOOK, Dir.Path().string()},
      {"name alone, run from the module's folder", FileName, Folder},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const std::string Output = Dir.File("cli.avi");
    const TCommandResult Result = RunCommand(
        "cd " + ShellQuoted(Case.Folder) + " && " + ShellQuoted(VANTARO_CLI) + " -i " + ShellQuoted(Clip) + " -vhook " +
        ShellQuoted(Case.Module + "|" + Record() + "|x") + " -vcodec mpeg4 " + ShellQuoted(Output) + " 2>&1");
    ASSERT_EQ(Result.ExitStatus, 0) << Result.Output;
    const std::vector<std::string> Record = ReadLines(this->Record());
    ASSERT_FALSE(Record.empty());
    EXPECT_EQ(Record.front(), "configure 3");
    EXPECT_EQ(Record[1], "arg " + Case.Module);
    EXPECT_EQ(Record.back(), "release 70");
    ExpectColourAt(Output, 3.0, White);
    std::filesystem::remove(Output);
  }
}

// The component hands the hooks to its events with the task's index.
class FrameHookEvents : public ComponentTest {};

TEST_F(FrameHookEvents, ComponentRaisesTheHookEventsWithTheTaskIndex) {
  const std::string Clip =
      FFmpegFixture("clip.avi", "-f lavfi -i color=c=0xC83030:s=64x48:r=10:d=1 -pix_fmt yuv420p -c:v rawvideo");
  std::mutex Lock;
  std::vector<int32_t> BeforeIndexes, CustomIndexes;
  Component.OnBeforeHook = [&](int32_t AIndex, int64_t, THookAction&) {
    std::lock_guard<std::mutex> Guard(Lock);
    BeforeIndexes.push_back(AIndex);
  };
  Component.OnCustomHook = [&](int32_t AIndex, THookBitmap*, int32_t AFrameNumber, int64_t, bool&, bool& AStopHook) {
    std::lock_guard<std::mutex> Guard(Lock);
    CustomIndexes.push_back(AIndex);
    AStopHook = AFrameNumber == 3;
  };
  ASSERT_GE(Component.AddInputTask(Clip), 0) << Component.LastError;
  ASSERT_GE(Component.AddInputTask(Clip), 0) << Component.LastError;
  TOutputOptions Before;
  Before.VideoCodec = "mpeg4";
  Before.UseBeforeHook = true;
  Before.ExtOptions = "vhook=" PROCESS_ONLY_HOOK;
  ASSERT_TRUE(Component.SetTaskOutput(0, Dir.File("before.avi"), &Before)) << Component.LastError;
  TOutputOptions Custom;
  Custom.VideoCodec = "mpeg4";
  Custom.UseCustomHook = true;
  ASSERT_TRUE(Component.SetTaskOutput(1, Dir.File("custom.avi"), &Custom)) << Component.LastError;
  Component.StartConverting(2);
  ASSERT_TRUE(Events.WaitForAllDone());
  Events.ExpectEveryTaskThenAllDone(2);
  EXPECT_EQ(BeforeIndexes, std::vector<int32_t>(10, 0));
  EXPECT_EQ(CustomIndexes, std::vector<int32_t>(3, 1));
}

}  // namespace
