// Faults during a run of the queue, one row each: a pointer file whose server never answers, the
// disk filling up, the output folder removed, the input cut short or removed while it is read, and
// an output that cannot be created. Each faulty row ends as "Fail" with its reason, the queue goes on
// with the next row, the conversion changes no input and leaves no temporary file behind.

#include <chrono>
#include <filesystem>
#include <functional>
#include <iostream>

#include "FaultSupport.h"
#include "MediaCheck.h"
#include "QueueFixture.h"

namespace {

namespace fs = std::filesystem;

const std::string Clip = RealMedia("rv30-cook-176x144.rm");

struct TFaultRow {
  std::string Input;
  fs::path Folder;                        // the row's output folder
  std::function<void()> WhileConverting;  // done as soon as the row has started, if set
  std::string Progress;                   // the row's result
  std::string Reason;                     // part of its fail reason
  bool InputChanged = false;              // the test itself changes the input
  double WholeSeconds = 0;                // for a done row whose output must hold the whole input
};

TEST_F(QueueTest, FaultsFailTheirRowAndTheNextRowConverts) {
  const fs::path Inputs = Dir.Path() / "inputs";
  fs::create_directories(Inputs);
  // 20 s of 320x240: its conversion lasts long enough for the faults and fills the small disk.
  // Copies: the rows' output names come from the inputs' names, and some rows change their input.
  const std::string Made = FFmpegFixture("long.rm",
                                         "-f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i "
                                         "sine=sample_rate=44100 -t 20 -vcodec rv20 -b:v 400k "
                                         "-acodec ac3 -b:a 96k");
  const std::string Long = (Inputs / "long.rm").string();
  for (const char* Copy : {"long.rm", "cut.rm", "removed.rm"}) fs::copy_file(Made, Inputs / Copy);

  TSilentServer Server;
  const std::string Pointer = (Inputs / "stream.ram").string();
  WriteFile(Pointer, Clip + "\n");  // while the file is added it still leads to a local file

  TTestMount Full(Dir.Path() / "full", "size=200k");
  TTestMount ReadOnly(Dir.Path() / "readonly", "size=64k", true);
  View.OverwriteOn = true;

  std::vector<TFaultRow> Rows;
  // First, so that the wait for the server is the whole of Convert's first step.
  Rows.push_back({Pointer, Dir.Path(), nullptr, "Fail", "127.0.0.1:" + std::to_string(Server.Port())});
  if (Full.Mounted()) {
    WriteFile((Dir.Path() / "full" / "long.avi").string(), "the user's earlier file");
    Rows.push_back({Long, Dir.Path() / "full", nullptr, "Fail", "No space left on device"});
  } else {
    std::cout << "No disk-full row: " << Full.Reason() << " (ConversionFaultsTest covers /dev/full)\n";
  }
  const fs::path Removed = Dir.Path() / "removed";
  fs::create_directories(Removed);
  Rows.push_back({Long, Removed, [&] { fs::remove_all(Removed); }, "Fail", "No such file or directory"});
  Rows.push_back({(Inputs / "cut.rm").string(), Dir.Path() / "cut",
                  [&] { fs::resize_file(Inputs / "cut.rm", fs::file_size(Long) / 3); }, "Fail",
                  "cut short while it was read", true});
  // A removed file stays readable for whoever has it open: that conversion ends whole.
  Rows.push_back({(Inputs / "removed.rm").string(), Dir.Path() / "gone-input",
                  [&] { fs::remove(Inputs / "removed.rm"); }, "Done", "", true, 20.0});
  Rows.push_back(
      {Long, ReadOnly.Mounted() ? Dir.Path() / "readonly" : fs::path("/proc"), nullptr, "Fail", "Could not open"});
  Rows.push_back({Clip, Dir.Path() / "last", nullptr, "Done", ""});

  std::vector<std::string> Paths;
  for (const TFaultRow& Row : Rows) {
    Paths.push_back(Row.Input);
    fs::create_directories(Row.Folder);
  }
  Queue.AddFilesRun(Paths);
  ASSERT_EQ(Queue.Files.Count(), static_cast<int>(Rows.size()));
  for (std::size_t I = 0; I < Rows.size(); ++I) Queue.Files.EditRow(static_cast<int>(I)).OutputFolder = Rows[I].Folder;
  WriteFile(Pointer, "http://127.0.0.1:" + std::to_string(Server.Port()) + "/clip.rm\n");
  std::vector<std::string> Sums;
  for (const TFaultRow& Row : Rows) Sums.push_back(FileChecksum(Row.Input));

  const auto Start = std::chrono::steady_clock::now();
  Queue.Convert();
  const double FirstRowSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
  std::vector<bool> Done(Rows.size(), false);
  ASSERT_TRUE(Scheduler.RunUntil(
      [&] {
        // Checked right after each row has started, while its conversion runs on the worker.
        const auto Row = static_cast<std::size_t>(Queue.CurrentRow);
        if (Queue.Converting() && Row < Rows.size() && !Done[Row]) {
          Done[Row] = true;
          if (Rows[Row].WhileConverting) Rows[Row].WhileConverting();
        }
        return !Queue.Running() && Queue.RowsSettled();
      },
      WaitLimit))
      << "the queue did not end and settle every row";

  // The server's silence costs the open's deadline (10 s), not a hang.
  EXPECT_GE(FirstRowSeconds, 9.0);
  EXPECT_LT(FirstRowSeconds, 30.0);
  for (std::size_t I = 0; I < Rows.size(); ++I) {
    const TFileRow& Row = Queue.Files.Row(static_cast<int>(I));
    SCOPED_TRACE(Row.FileName + " -> " + Row.OutputPath);
    EXPECT_EQ(Row.Progress, Rows[I].Progress);
    EXPECT_NE(Row.FailReason.find(Rows[I].Reason), std::string::npos) << Row.FailReason;
    if (!Rows[I].InputChanged) {
      EXPECT_EQ(FileChecksum(Rows[I].Input), Sums[I]);
    }
    EXPECT_EQ(LeftTemporaryFiles(Rows[I].Folder), "");
    if (Rows[I].Progress == "Done") {
      EXPECT_EQ(DecodeErrors(Row.OutputPath), "");
    }
    if (Rows[I].WholeSeconds > 0) {
      EXPECT_NEAR(DecodedDuration(Row.OutputPath, "video"), Rows[I].WholeSeconds, 0.5);
    }
  }
  // The full disk's row was to replace this file: it is still there as it was.
  if (Full.Mounted()) {
    EXPECT_EQ(FileBytes((Dir.Path() / "full" / "long.avi").string()), "the user's earlier file");
  }
  EXPECT_EQ(View.Messages.back(), TConversionQueue::CompletedText);
}

}  // namespace
