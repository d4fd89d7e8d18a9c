// The run's record as the window writes it: each row's line beside its output as the row ends, the
// outputs' checksums that sha256sum verifies, and the whole list saved as JSON Lines or CSV.

#include <filesystem>
#include <nlohmann/json.hpp>

#include "FaultSupport.h"
#include "QueueFixture.h"
#include "RunRecord.h"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

std::vector<json> JsonLines(const std::string& Path) {
  std::vector<json> Lines;
  for (const std::string& Line : Split(FileBytes(Path), '\n')) Lines.push_back(json::parse(Line));
  return Lines;
}

// One field of a CSV file as Python's csv module reads it.
std::string CsvField(const std::string& Path, int Row, int Column) {
  return RunCommand("python3 -c 'import csv, sys; print(list(csv.reader(open(sys.argv[1], newline=\"\")))[" +
                    std::to_string(Row) + "][" + std::to_string(Column) + "], end=\"\")' " + ShellQuoted(Path))
      .Output;
}

TEST_F(QueueTest, EveryRowThatRanIsRecordedBesideItsOutputAndInTheSavedReport) {
  const std::string Clip = RealMedia("rv30-cook-176x144.rm");
  // A header followed by zeros: it opens, and nothing converts.
  const std::string Zeros = Dir.File("zeros, \"quoted\".rm");
  WriteFile(Zeros, FileBytes(Clip).substr(0, 942) + std::string(20000, '\0'));
  const fs::path Out = Dir.Path() / "out";
  fs::create_directory(Out);
  View.Folder = Out.string();
  std::vector<std::string> Errors;
  View.OnRowFinished = [&](int Row) {
    std::string Error;
    if (!Queue.AppendRowReport(Row, Error)) Errors.push_back(Error);
  };
  Queue.AddFilesRun({Clip, Zeros});
  ConvertAll();
  ASSERT_EQ(Column(fcProgress), (std::vector<std::string>{"Done", "Fail"}));
  EXPECT_EQ(View.FinishedRows, (std::vector<int>{0, 1}));
  EXPECT_EQ(Errors, std::vector<std::string>{});

  const std::vector<json> Beside = JsonLines((Out / TConversionQueue::ReportFileName).string());
  ASSERT_EQ(Beside.size(), 2u);
  EXPECT_EQ(Beside[0]["result"], "Done");
  EXPECT_EQ(Beside[0]["output"]["path"], Queue.Files.Row(0).OutputPath);
  EXPECT_EQ(Beside[0]["check"]["pictures_decoded"], Beside[0]["check"]["pictures_written"]);
  EXPECT_EQ(Beside[0]["profile"], "AVI - Audio Video Interleave (*.avi)");
  EXPECT_EQ(Beside[1]["result"], "Fail");
  EXPECT_EQ(Beside[1]["input"]["path"], Zeros);
  EXPECT_EQ(Beside[1]["reason"], Queue.Files.Row(1).FailReason);
  // The folder's own list: names within it, so that it verifies wherever the folder is moved.
  EXPECT_EQ(FileBytes((Out / TConversionQueue::ChecksumsFileName).string()),
            Sha256OfFile(Queue.Files.Row(0).OutputPath) + "  rv30-cook-176x144.avi\n");
  EXPECT_EQ(RunCommand("cd " + ShellQuoted(Out.string()) + " && sha256sum --quiet -c SHA256SUMS").ExitStatus, 0);

  std::string Error;
  const std::string Lines = Dir.File("report.jsonl"), Table = Dir.File("report.csv");
  ASSERT_TRUE(Queue.SaveRunReport(Lines, Error)) << Error;
  ASSERT_TRUE(Queue.SaveRunReport(Table, Error)) << Error;
  const std::vector<json> Saved = JsonLines(Lines);
  ASSERT_EQ(Saved.size(), 2u);
  EXPECT_EQ(Saved[0]["output"]["sha256"], Beside[0]["output"]["sha256"]);
  EXPECT_EQ(Split(FileBytes(Table), '\n').size(), 3u);
  EXPECT_EQ(CsvField(Table, 0, 0), "input");
  EXPECT_EQ(CsvField(Table, 2, 0), Zeros);
  EXPECT_EQ(CsvField(Table, 1, 18), "Done");  // result
  EXPECT_EQ(CsvField(Table, 1, 9), Beside[0]["output"]["sha256"].get<std::string>());
  // Saving again replaces the file rather than adding to it.
  ASSERT_TRUE(Queue.SaveRunReport(Lines, Error)) << Error;
  EXPECT_EQ(JsonLines(Lines).size(), 2u);
}

// Names that sha256sum writes escaped: a line break and a backslash in a file's name.
TEST(RunRecord, ChecksumLinesVerifyForAnyFileName) {
  TTempDir Dir;
  std::string List;
  for (const std::string Name : {"plain.mp4", "two\nlines.mp4", "back\\slash.mp4", "space and ü.mp4"}) {
    WriteFile(Dir.File(Name), "output " + Name);
    List += ChecksumLine(Sha256OfFile(Dir.File(Name)), Name);
  }
  WriteFile(Dir.File("SUMS"), List);
  const TCommandResult Checked =
      RunCommand("cd " + ShellQuoted(Dir.Path().string()) + " && sha256sum -c SUMS 2>&1 | grep -c ': OK$'");
  EXPECT_EQ(Checked.Output, "4\n") << List;
  EXPECT_EQ(ChecksumLine("", "no-hash.mp4"), "");
}

}  // namespace
