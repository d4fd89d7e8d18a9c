// The kept file list: what a restart brings back, what a crash left, and what a damaged file gives.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "FaultSupport.h"
#include "KeptList.h"
#include "TemporaryOutput.h"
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
  Row.StartedAt = N == 0 ? 1797000000000000 : 0;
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
    EXPECT_EQ(Actual[I].StartedAt, Expected[I].StartedAt);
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
  // Another program writes there now: its file is locked, and stays.
  TTemporaryOutput Live;
  std::error_code Error;
  ASSERT_TRUE(Live.Create(Dir.File("first.avi"), Error));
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
  EXPECT_TRUE(std::filesystem::exists(Live.Name()));
  EXPECT_EQ(ReadAll(Dir.File("first.avi")), "converted");
}

// The program ended in the moment between a row's output taking its name and its result being
// kept: that row comes back "Done". An output that was there before the row started, or one that
// does not hold the whole input, does not make it done.
TEST(KeptList, ARowWhoseOutputWasPutInPlaceComesBackDone) {
  LoadLibrariesForTest();
  TTempDir Dir;
  const std::string Input = RealMedia("rv30-cook-176x144.rm");
  const auto Now = [] {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
  };
  const auto Converting = [&](const std::string& Output, int64_t StartedAt) {
    TFileRow Row;
    Row.FileName = Input;
    Row.OutputPath = Dir.File(Output);
    Row.StartedAt = StartedAt;
    return Row;
  };
  RunFFmpeg("-i " + ShellQuoted(Input) + " -c:v mpeg4 -c:a mp2 " + ShellQuoted(Dir.File("old.avi")));
  const int64_t Started = Now();
  RunFFmpeg("-i " + ShellQuoted(Input) + " -c:v mpeg4 -c:a mp2 " + ShellQuoted(Dir.File("placed.avi")));
  RunFFmpeg("-i " + ShellQuoted(Input) + " -t 1 -c:v mpeg4 -c:a mp2 " + ShellQuoted(Dir.File("short.avi")));
  const std::vector<TFileRow> Rows = {Converting("placed.avi", Started),
                                      Converting("old.avi", Started + 10'000'000),  // written before it started
                                      Converting("short.avi", Started), Converting("missing.avi", Started),
                                      Converting("placed.avi", 0)};  // a list written before rows kept the time
  ASSERT_TRUE(TKeptList(Dir.File("list")).Save(Rows));
  std::vector<std::string> Progress;
  for (const TFileRow& Row : TKeptList(Dir.File("list")).Load()) Progress.push_back(Row.Progress);
  EXPECT_EQ(Progress, (std::vector<std::string>{"Done", "", "", "", ""}));
}

// A list written before rows kept their start (version 1) reads as it was written.
TEST(KeptList, AListOfTheFirstVersionReads) {
  TTempDir Dir;
  std::vector<TFileRow> Rows = {FullRow(0), FullRow(1)};
  for (TFileRow& Row : Rows) Row.StartedAt = 0;
  // The same text without the last field of each row, under the first version's header.
  std::istringstream Lines(KeptListText(Rows));
  std::string Line, Version1 = "Vantaro file list 1\n";
  std::getline(Lines, Line);
  while (std::getline(Lines, Line)) {
    const bool RowLine = Line.rfind("end ", 0) != 0;
    Version1 += (RowLine ? Line.substr(0, Line.rfind('\t')) : Line) + "\n";
  }
  WriteFile(Dir.File("file-list"), Version1);
  TKeptList List(Dir.File("file-list"));
  ExpectSameRows(List.Load(), Rows);
  EXPECT_EQ(List.Message, "");
}

// A change that cannot be kept (the disk is full) is told once; once a later change is kept
// again, the list holds every row, and a new failure is told again.
TEST(KeptList, AChangeThatCannotBeKeptIsToldOnce) {
  TTempDir Dir;
  TTestMount Small(Dir.Path() / "state", "size=64k");
  if (!Small.Mounted()) GTEST_SKIP() << Small.Reason();
  const std::string Path = (Dir.Path() / "state" / "file-list").string(), Filler = Dir.File("state/filler");
  TFileList Files;
  std::vector<std::string> Told;
  TKeptList List(Path);
  List.Attach(Files, [&](const std::string& Text) { Told.push_back(Text); });
  Files.Append(FullRow(0));
  WriteFile(Filler, std::string(64 * 1024, 'x'));  // as much as fits
  Files.Append(FullRow(1));
  Files.Append(FullRow(2));
  EXPECT_EQ(Told, std::vector<std::string>{"The file list cannot be kept: No space left on device"});
  EXPECT_EQ(TKeptList(Path).Load().size(), 1u);

  std::filesystem::remove(Filler);
  Files.SetChecked(0, false);
  EXPECT_EQ(TKeptList(Path).Load().size(), 3u);
  WriteFile(Filler, std::string(64 * 1024, 'x'));
  Files.SetChecked(0, true);
  EXPECT_EQ(Told.size(), 2u);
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
