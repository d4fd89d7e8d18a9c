// The temporary file an output is written into: which ones a later run may remove, and how a
// finished one takes its name without ever replacing a file unknowingly.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "EngineFixture.h"
#include "MediaCheck.h"
#include "TemporaryOutput.h"
#include "TestSupport.h"

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  std::ostringstream Text;
  Text << In.rdbuf();
  return Text.str();
}

TEST(TemporaryOutput, NamesOfTemporaryOutputs) {
  for (const char* Name : {"clip.avi.vantaro-a1B2c3", "x.vantaro-000000"}) EXPECT_TRUE(IsTemporaryOutputName(Name));
  for (const char* Name : {"clip.avi", ".vantaro-a1B2c3", "clip.avi.vantaro-a1B2c", "clip.avi.vantaro-a1B2c3d",
                           "clip.avi.vantaro-a1B2c.", "clip.avi.vantaro-"})
    EXPECT_FALSE(IsTemporaryOutputName(Name)) << Name;
}

// A file whose writer was killed carries no lock and goes; one whose writer lives stays, and so do a
// link, a pipe and the user's own files, whatever their names.
TEST(TemporaryOutput, OnlyAbandonedOnesAreRemoved) {
  TTempDir Dir;
  TTemporaryOutput Live;
  std::error_code Error;
  ASSERT_TRUE(Live.Create(Dir.File("live.avi"), Error)) << Error.message();
  WriteFile(Dir.File("killed.avi.vantaro-Ab12Cd"), "cut short by SIGKILL");
  WriteFile(Dir.File("mine.txt"), "the user's");
  WriteFile(Dir.File("notes.vantaro-1234567"), "the user's too");
  fs::create_symlink(Dir.File("mine.txt"), Dir.File("link.avi.vantaro-Zz9Yy8"));
  ASSERT_EQ(mkfifo(Dir.File("pipe.avi.vantaro-Qq1Ww2").c_str(), 0600), 0);

  EXPECT_EQ(RemoveAbandonedOutputs(Dir.Path().string()), 1);
  EXPECT_FALSE(fs::exists(Dir.File("killed.avi.vantaro-Ab12Cd")));
  for (const std::string& Kept : {Live.Name(), Dir.File("mine.txt"), Dir.File("notes.vantaro-1234567"),
                                  Dir.File("link.avi.vantaro-Zz9Yy8"), Dir.File("pipe.avi.vantaro-Qq1Ww2")})
    EXPECT_TRUE(fs::exists(fs::symlink_status(Kept))) << Kept;

  // Creating a new one clears the folder of abandoned ones too; dropping one removes it.
  WriteFile(Dir.File("other.avi.vantaro-Ab12Cd"), "abandoned");
  TTemporaryOutput Second;
  ASSERT_TRUE(Second.Create(Dir.File("other.avi"), Error));
  EXPECT_FALSE(fs::exists(Dir.File("other.avi.vantaro-Ab12Cd")));
  const std::string SecondName = Second.Name();
  Second.Discard();
  EXPECT_FALSE(fs::exists(SecondName));
  EXPECT_TRUE(fs::exists(Live.Name()));
}

TEST(TemporaryOutput, PlacementKeepsOrReplacesAsAsked) {
  struct TCase {
    TPlacement Mode;
    std::vector<std::string> Existing;  // names already in the folder, each holding its own name
    std::string Placed;                 // the name the output takes; empty: it is not placed
  } Cases[] = {
      {TPlacement::Replace, {}, "clip.avi"},
      {TPlacement::Replace, {"clip.avi"}, "clip.avi"},
      {TPlacement::NextFreeName, {}, "clip.avi"},
      {TPlacement::NextFreeName, {"clip.avi"}, "clip-1.avi"},
      {TPlacement::NextFreeName, {"clip.avi", "clip-1.avi"}, "clip-2.avi"},
      {TPlacement::OnlyIfFree, {}, "clip.avi"},
      {TPlacement::OnlyIfFree, {"clip.avi"}, ""},
  };
  for (const TCase& Case : Cases) {
    TTempDir Dir;
    for (const std::string& Name : Case.Existing) WriteFile(Dir.File(Name), Name);
    TTemporaryOutput Output;
    std::error_code Error;
    ASSERT_TRUE(Output.Create(Dir.File("clip.avi"), Error));
    WriteFile(Output.Name(), "new");
    const std::string Temporary = Output.Name();
    const std::string Placed = Output.Place(Case.Mode, Error);
    const std::string Label =
        std::to_string(static_cast<int>(Case.Mode)) + " over " + std::to_string(Case.Existing.size()) + " files";
    EXPECT_EQ(Placed, Case.Placed.empty() ? "" : Dir.File(Case.Placed)) << Label;
    if (!Case.Placed.empty()) {
      EXPECT_EQ(ReadAll(Placed), "new") << Label;
      EXPECT_FALSE(Output.Active()) << Label;
      EXPECT_FALSE(fs::exists(Temporary)) << Label;
    } else {
      EXPECT_EQ(Error, std::errc::file_exists) << Label;
    }
    for (const std::string& Name : Case.Existing) {
      if (Name != Case.Placed) {
        EXPECT_EQ(ReadAll(Dir.File(Name)), Name) << Label;
      }
    }
    // Nothing else is left: the temporary file went, either way.
    Output.Discard();
    std::set<std::string> Expected(Case.Existing.begin(), Case.Existing.end()), Found;
    if (!Case.Placed.empty()) Expected.insert(Case.Placed);
    for (const auto& Entry : fs::directory_iterator(Dir.Path())) Found.insert(Entry.path().filename().string());
    EXPECT_EQ(Found, Expected) << Label;
  }
}

// The permissions of the file that takes the output's name: those of the file it replaces, else
// what the process's mask gives a new file.
TEST(TemporaryOutput, TakesThePermissionsTheOutputWouldHave) {
  TTempDir Dir;
  WriteFile(Dir.File("shared.avi"), "old");
  fs::permissions(Dir.File("shared.avi"), fs::perms(0640));
  const mode_t Old = umask(027);
  std::error_code Error;
  TTemporaryOutput Replacing, Fresh;
  ASSERT_TRUE(Replacing.Create(Dir.File("shared.avi"), Error));
  ASSERT_TRUE(Fresh.Create(Dir.File("fresh.avi"), Error));
  umask(Old);
  EXPECT_EQ(fs::status(Replacing.Name()).permissions() & fs::perms::all, fs::perms(0640));
  EXPECT_EQ(fs::status(Fresh.Name()).permissions() & fs::perms::all, fs::perms(0640));
}

class OutputPlacement : public EngineTest {};

// With "n" a file that took the output's name while the output was written stays; the output goes
// under the next free name and the engine says which. Without it the file is replaced.
TEST_F(OutputPlacement, AFileThatAppearedMeanwhileIsKeptWithN) {
  TTempDir Dir;
  const std::string Target = Dir.File("clip.avi");
  CollectLog();
  Engine.ResetEngine();
  ASSERT_TRUE(Engine.OpenInputFile(RealMedia("rv30-cook-176x144.rm")));
  Engine.SetOption("n", "");
  Engine.SetOption("vcodec", "mpeg4");
  ASSERT_TRUE(Engine.OpenOutputFile(Target)) << Engine.LastErrorText;
  WriteFile(Target, "another run's output");  // written while this one was being converted
  Engine.StartEngine(false, tpNormal);
  EXPECT_TRUE(Engine.Finished) << Engine.ErrorMessage;
  EXPECT_EQ(ReadAll(Target), "another run's output");
  EXPECT_EQ(Engine.PlacedOutputNames[0], Dir.File("clip-1.avi"));
  EXPECT_EQ(DecodeErrors(Dir.File("clip-1.avi")), "");
  EXPECT_TRUE(
      Logged(0, "The output was written as '" + Dir.File("clip-1.avi") + "': '" + Target + "' appeared meanwhile"));

  // "n" is taken by the next output only.
  Engine.ResetEngine();
  EXPECT_EQ(ConvertWith(Engine, {"-i", RealMedia("rv30-cook-176x144.rm"), "-vcodec", "mpeg4", Target}), "");
  EXPECT_EQ(Engine.PlacedOutputNames[0], Target);
  EXPECT_EQ(DecodeErrors(Target), "");
}

// A run cut short (stopped) is put in place only where no file of its name is: it never replaces
// a whole earlier output, not even with overwriting on.
TEST_F(OutputPlacement, AStoppedRunNeverReplacesAFile) {
  TTempDir Dir;
  const std::string Target = Dir.File("clip.avi");
  WriteFile(Target, "a whole earlier conversion");
  for (const bool Earlier : {true, false}) {
    if (!Earlier) fs::remove(Target);
    CollectLog();
    Engine.ResetEngine();
    ASSERT_TRUE(Engine.OpenInputFile(RealMedia("rv30-cook-176x144.rm")));
    Engine.SetOption("vcodec", "mpeg4");
    ASSERT_TRUE(Engine.OpenOutputFile(Target));
    // Stopped at its tenth picture.
    Engine.ReportInterval = 0;
    Engine.ProgressHandler = [](TCustomFFmpeg* Running, int32_t Frame, int32_t, int32_t, float, float, int64_t,
                                int32_t) {
      if (Frame >= 10) Running->RequestStop();
    };
    Engine.StartEngine(false, tpNormal);
    Engine.ProgressHandler = nullptr;
    EXPECT_FALSE(Engine.Finished);
    EXPECT_FALSE(Engine.ErrorOccurred) << Engine.ErrorMessage;
    if (Earlier) {
      EXPECT_EQ(ReadAll(Target), "a whole earlier conversion");
      EXPECT_EQ(Engine.PlacedOutputNames[0], "");
      EXPECT_TRUE(Logged(0, "The stopped output was not kept: '" + Target + "' is there and stays as it was"));
    } else {
      EXPECT_EQ(Engine.PlacedOutputNames[0], Target);
      EXPECT_EQ(DecodeErrors(Target), "");
    }
    int Files = 0;
    for (const auto& Entry : fs::directory_iterator(Dir.Path())) Files += Entry.is_regular_file();
    EXPECT_EQ(Files, 1);
  }
}

}  // namespace
