// The kept file list: what a restart brings back, what a crash left, and what a damaged file gives.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "KeptList.h"
#include "TestSupport.h"

namespace {

std::string ReadAll(const std::string& Path) {
  std::ifstream Stream(Path, std::ios::binary);
  std::ostringstream Text;
  Text << Stream.rdbuf();
  return Text.str();
}

// Every field a row keeps, with text that careless escaping loses.
TFileRow FullRow(int N) {
  TFileRow Row;
  Row.FileName = "/music/a\tb\\n" + std::to_string(N) + "\nnew line\r.rm";
  Row.Checked = N % 2 == 0;
  Row.VideoSize = "176x144";
  Row.FrameRate = "15";
  Row.Duration = "00:00:06";
  Row.Output = "AVI";
  Row.Progress = N == 0 ? "Done" : "Fail";
  Row.Frames = "94";
  Row.TimeLeft = "";
  Row.DurationMicroseconds = 6300000 + N;
  Row.OutputPath = "/out/x" + std::to_string(N) + ".avi";
  Row.FailReason = N == 0 ? "" : "Could not open\tit";
  Row.Warning = "short by 2 s";
  Row.OutputFolder = "/other \\folder";
  Row.Tags = {"T\xC3\xA9", "Author", "(c)", "a\nb", "Album", "Genre", 1999, 7};
  return Row;
}

void ExpectSameRows(const std::vector<TFileRow>& Actual, const std::vector<TFileRow>& Expected) {
  ASSERT_EQ(Actual.size(), Expected.size());
  for (std::size_t I = 0; I < Actual.size(); ++I) {
    SCOPED_TRACE(I);
    for (int Column = 0; Column < fcColumnCount; ++Column)
      EXPECT_EQ(Actual[I].Cell(TFileColumn(Column)), Expected[I].Cell(TFileColumn(Column)));
    EXPECT_EQ(Actual[I].Checked, Expected[I].Checked);
    EXPECT_EQ(Actual[I].ProgressPercent, Expected[I].ProgressPercent);
    EXPECT_EQ(Actual[I].DurationMicroseconds, Expected[I].DurationMicroseconds);
    EXPECT_EQ(Actual[I].OutputPath, Expected[I].OutputPath);
    EXPECT_EQ(Actual[I].FailReason, Expected[I].FailReason);
    EXPECT_EQ(Actual[I].Warning, Expected[I].Warning);
    EXPECT_EQ(Actual[I].OutputFolder, Expected[I].OutputFolder);
    EXPECT_EQ(Actual[I].Tags, Expected[I].Tags);
  }
}

TEST(KeptList, EveryCellCheckMarkResultAndPathComeBack) {
  TTempDir Dir;
  const std::string Path = Dir.File("state/Kelbrin/Vantaro/file-list");
  const std::vector<TFileRow> Rows = {FullRow(0), FullRow(1), TFileRow{}};
  ASSERT_TRUE(TKeptList(Path).Save(Rows));
  TKeptList Again(Path);
  ExpectSameRows(Again.Load(), Rows);
  EXPECT_EQ(Again.Message, "");
  // Nothing but the list beside it: the temporary file took the list's name.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Dir.File("state/Kelbrin/Vantaro")), {}), 1);
}

TEST(KeptList, RowsConvertingAtTheEndComeBackEmptyWithoutTheirTemporaryFiles) {
  TTempDir Dir;
  TFileRow Converting = FullRow(0);
  Converting.Progress = "42%";
  Converting.ProgressPercent = 42;
  Converting.OutputPath = Dir.File("second.avi");
  TFileRow Starting = FullRow(1);  // started, no progress reported yet
  Starting.Progress = "";
  Starting.OutputPath = Dir.File("third.avi");
  TFileRow Done = FullRow(0);
  Done.OutputPath = Dir.File("first.avi");
  WriteFile(Dir.File("first.avi"), "converted");
  WriteFile(Dir.File("first.avi.vantaro-Ab12Cd"), "another run's");  // not a converting row's
  WriteFile(Dir.File("second.avi.vantaro-x1Y2z3"), "half");
  WriteFile(Dir.File("third.avi.vantaro-QqWwEe"), "");
  WriteFile(Dir.File("second.avi.vantaro-notes"), "the user's");  // not the engine's name
  ASSERT_TRUE(TKeptList(Dir.File("list")).Save({Done, Converting, Starting}));

  const std::vector<TFileRow> Rows = TKeptList(Dir.File("list")).Load();
  ASSERT_EQ(Rows.size(), 3u);
  EXPECT_EQ(Rows[0].Progress, "Done");
  for (const TFileRow& Row : {Rows[1], Rows[2]}) {
    EXPECT_EQ(Row.Progress, "");
    EXPECT_EQ(Row.ProgressPercent, -1);
    EXPECT_EQ(Row.Frames, "");
  }
  EXPECT_EQ(Rows[1].FileName, Converting.FileName);
  EXPECT_FALSE(std::filesystem::exists(Dir.File("second.avi.vantaro-x1Y2z3")));
  EXPECT_FALSE(std::filesystem::exists(Dir.File("third.avi.vantaro-QqWwEe")));
  EXPECT_TRUE(std::filesystem::exists(Dir.File("second.avi.vantaro-notes")));
  EXPECT_TRUE(std::filesystem::exists(Dir.File("first.avi.vantaro-Ab12Cd")));
  EXPECT_EQ(ReadAll(Dir.File("first.avi")), "converted");
}

TEST(KeptList, ADamagedFileIsSetAsideAndTheListStartsEmpty) {
  const std::string Whole = KeptListText({FullRow(0), FullRow(1)});
  const std::string Header = Whole.substr(0, Whole.find('\n') + 1);
  const std::string FirstRow = Whole.substr(Header.size(), Whole.find('\n', Header.size()) + 1 - Header.size());
  const std::string AfterCheckMark = FirstRow.substr(FirstRow.find('\t', FirstRow.find('\t') + 1));
  const struct {
    const char* What;
    std::string Text;
  } Cases[] = {
      {"half-written", Whole.substr(0, Whole.size() / 2)},
      {"cut before its end line", Whole.substr(0, Whole.rfind("end "))},
      {"cut inside its end line", Whole.substr(0, Whole.size() - 1)},
      {"a row count that disagrees", Header + FirstRow + "end 2\n"},
      {"garbled", "\x89PNG\r\n\x1a\n\0\0garbage"},
      {"empty", ""},
      {"a field too few", Header + "a\t1\nend 1\n"},
      {"a bad escape", Header + "\\q" + FirstRow + "end 1\n"},
      {"a check mark of 2", Header + "x\t2" + AfterCheckMark + "end 1\n"},
      {"lines after the end", Whole + "more\n"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.What);
    TTempDir Dir;
    const std::string Path = Dir.File("file-list");
    WriteFile(Path, Case.Text);
    TKeptList List(Path);
    EXPECT_TRUE(List.Load().empty());
    EXPECT_NE(List.Message.find("set aside"), std::string::npos) << List.Message;
    EXPECT_FALSE(std::filesystem::exists(Path));
    std::vector<std::filesystem::path> Aside;
    for (const auto& Entry : std::filesystem::directory_iterator(Dir.Path())) Aside.push_back(Entry.path());
    ASSERT_EQ(Aside.size(), 1u);
    EXPECT_EQ(Aside[0].filename().string().rfind("file-list.damaged-", 0), 0u);
    EXPECT_EQ(ReadAll(Aside[0].string()), Case.Text);
    // The next change writes a fresh list.
    EXPECT_TRUE(List.Save({FullRow(0)}));
    EXPECT_EQ(TKeptList(Path).Load().size(), 1u);
  }
}

TEST(KeptList, EveryChangeOfTheFileListIsWrittenAtOnce) {
  TTempDir Dir;
  const std::string Path = Dir.File("file-list");
  TFileList Files;
  Files.Append(FullRow(0));  // a row from the command line, before the kept ones
  {
    TKeptList Earlier(Path);
    TFileList Before;
    Earlier.Attach(Before);
    Before.Append(FullRow(1));
    Before.Append(FullRow(1));
  }
  TKeptList List(Path);
  List.Attach(Files);
  ASSERT_EQ(Files.Count(), 3);
  const auto Kept = [&] { return TKeptList(Path).Load(); };
  Files.SetChecked(1, false);
  EXPECT_FALSE(Kept()[1].Checked);
  Files.SetOutputPath(2, "/out/new.avi");
  Files.SetCell(2, fcProgress, "Done");
  EXPECT_EQ(Kept()[2].OutputPath, "/out/new.avi");
  EXPECT_EQ(Kept()[2].Progress, "Done");
  Files.Remove(0);
  EXPECT_EQ(Kept().size(), 2u);
  Files.RemoveAll();  // "Clear", "Remove All Items"
  EXPECT_TRUE(Kept().empty());
  EXPECT_TRUE(std::filesystem::exists(Path));
}

TEST(KeptList, LivesInTheUsersStateFolder) {
  const char* const OldState = std::getenv("XDG_STATE_HOME");
  const std::string Saved = OldState ? OldState : "";
  setenv("XDG_STATE_HOME", "/state", 1);
  EXPECT_EQ(KeptListPath(), "/state/Kelbrin/Vantaro/file-list");
  setenv("XDG_STATE_HOME", "relative", 1);  // not absolute: ignored, as the base directory rules say
  EXPECT_EQ(KeptListPath(), std::string(std::getenv("HOME")) + "/.local/state/Kelbrin/Vantaro/file-list");
  unsetenv("XDG_STATE_HOME");
  EXPECT_EQ(KeptListPath(), std::string(std::getenv("HOME")) + "/.local/state/Kelbrin/Vantaro/file-list");
  if (OldState) setenv("XDG_STATE_HOME", Saved.c_str(), 1);
}

}  // namespace
