// vantaro-cli as the worker of a job scheduler: --shard cuts a list into the same disjoint parts on
// every machine, and the exit status says whether to run again.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>
#include <set>

#include "FaultSupport.h"
#include "TestSupport.h"

namespace {

namespace fs = std::filesystem;

const std::string Cli = ShellQuoted(VANTARO_CLI);

std::string Key(const std::string& File) { return fs::absolute(File).lexically_normal().string(); }

// The files of one part, by their absolute paths; --plan names each file once with what it would become.
std::set<std::string> Part(const fs::path& Folder, const std::string& List, int Index, int Count) {
  const TCommandResult Run =
      RunCommand("cd " + ShellQuoted(Folder.string()) + " && " + Cli + " --profile WAV --out out --plan --shard " +
                 std::to_string(Index) + "/" + std::to_string(Count) + " --files-from " + ShellQuoted(List));
  EXPECT_EQ(Run.ExitStatus, 0) << Run.Output;
  std::set<std::string> Files;
  for (const std::string& Line : Split(Run.Output, '\n')) {
    if (Line.empty()) continue;
    const std::vector<std::string> Fields = Split(Line, '\t');
    EXPECT_EQ(Fields.size(), 3u) << Line;
    EXPECT_EQ(Fields.at(1), "Pending") << Line;
    EXPECT_TRUE(Files.insert(Key((Folder / Fields[0]).string())).second) << "named twice: " << Line;
  }
  return Files;
}

// For every count of parts up to 5, the parts of a list are disjoint and hold all of its files, and
// they are the same whether the list names its files in one order, relative and repeated, or in
// another, absolute: what two machines of a job array see when each built its own list.
TEST(SchedulerWorker, ShardsAreDisjointCoverTheListAndIgnoreItsOrder) {
  TTempDir Dir;
  fs::create_directory(Dir.Path() / "out");
  std::vector<std::string> Relative, Absolute;
  for (const char* Folder : {"1999", "1999/spring", "talks"}) {
    fs::create_directories(Dir.Path() / Folder);
    for (const char* Name : {"a.rm", "b.rm", "lecture 1.rm", "lecture 2.rm"}) {
      const std::string File = std::string(Folder) + "/" + Name;
      fs::copy_file(RealMedia("ffmpeg-made-dnet-stereo.rm"), Dir.Path() / File);
      Relative.push_back(File);
      Absolute.push_back((Dir.Path() / File).string());
    }
  }
  std::set<std::string> All;
  for (const std::string& File : Absolute) All.insert(Key(File));

  std::string First, Second;
  for (const std::string& File : Relative) First += File + "\n" + "./" + File + "\n";  // each twice
  std::shuffle(Absolute.begin(), Absolute.end(), std::mt19937(7));
  for (const std::string& File : Absolute) Second += File + "\n";
  WriteFile(Dir.File("first.txt"), First);
  WriteFile(Dir.File("second.txt"), Second);

  for (int Count = 1; Count <= 5; ++Count) {
    SCOPED_TRACE("parts: " + std::to_string(Count));
    std::set<std::string> Covered;
    std::size_t Sizes = 0;
    for (int Index = 1; Index <= Count; ++Index) {
      const std::set<std::string> Files = Part(Dir.Path(), Dir.File("first.txt"), Index, Count);
      EXPECT_EQ(Files, Part(Dir.Path(), Dir.File("second.txt"), Index, Count)) << "part " << Index;
      Covered.insert(Files.begin(), Files.end());
      Sizes += Files.size();
    }
    EXPECT_EQ(Covered, All);
    EXPECT_EQ(Sizes, All.size()) << "a file is in two parts";
  }
}

// 0 when every file is converted or skipped, 1 when a file fails for itself, 75 (run it again) when
// the output folder is missing or fills up, 2 for a request that makes no sense.
TEST(SchedulerWorker, ExitStatusSaysWhetherToRunAgain) {
  TTempDir Dir;
  fs::create_directory(Dir.Path() / "out");
  const std::string Good = RealMedia("ffmpeg-made-dnet-stereo.rm");
  WriteFile(Dir.File("notes.rm"), "not media");
  const auto Run = [&](const std::string& Arguments) {
    return RunCommand("cd " + ShellQuoted(Dir.Path().string()) + " && " + Cli + " --profile WAV " + Arguments +
                      " 2>/dev/null");
  };

  EXPECT_EQ(Run("--out out " + ShellQuoted(Good)).ExitStatus, 0);
  const TCommandResult Again = Run("--out out --skip-existing " + ShellQuoted(Good));
  EXPECT_EQ(Again.ExitStatus, 0);
  EXPECT_NE(Again.Output.find("\tSkipped\t"), std::string::npos) << Again.Output;
  EXPECT_EQ(Run("--out out notes.rm " + ShellQuoted(Good)).ExitStatus, 1);
  EXPECT_EQ(Run("--out missing " + ShellQuoted(Good)).ExitStatus, 75);
  for (const char* Wrong : {"--shard 0/3", "--shard 4/3", "--shard 3", "--shard 1/0", "--shard a/b", "--shard"})
    EXPECT_EQ(Run(std::string("--out out ") + Wrong + " " + ShellQuoted(Good)).ExitStatus, 2) << Wrong;

  // A disk too small for the output: the fault is the machine's, not the file's.
  TTestMount Full(Dir.Path() / "full", "size=64k");
  if (!Full.Mounted()) GTEST_SKIP() << Full.Reason();
  const TCommandResult Filled = Run("--out full notes.rm " + ShellQuoted(RealMedia("cook-44k-b.rm")));
  EXPECT_EQ(Filled.ExitStatus, 75) << Filled.Output;
  EXPECT_NE(Filled.Output.find("No space left on device"), std::string::npos) << Filled.Output;
  EXPECT_EQ(LeftTemporaryFiles(Dir.Path() / "full"), "");
}

}  // namespace
