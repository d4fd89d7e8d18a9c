// The file list and the conversion queue driven as the window drives them, without a display, with
// real conversions of small files.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <cctype>
#include <fstream>
#include <memory>
#include <thread>
#include <regex>

#include "FFmpegVCL.h"
#include "FaultSupport.h"
#include "MediaCheck.h"
#include "MultiRateWriter.h"
#include "OutputFormatTable.h"
#include "QueueFixture.h"

namespace {

const std::string Clip = RealMedia("rv30-cook-176x144.rm");      // 176x144, 15 fps, 6.3 s
const std::string Rv10 = RealMedia("ffmpeg-made-rv10-dnet.rm");  // 352x288, 30 fps, 5.6 s

bool IsPercent(const std::string& Cell) { return !Cell.empty() && Cell.back() == '%'; }

std::string ReadAll(const std::string& Path) {
  std::ifstream Stream(Path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(Stream), {});
}

TEST_F(QueueTest, AddedRowsShowWhatTheProbeReads) {
  WriteFile(Dir.File("notes.rm"), "not a media file");
  Queue.AddFilesRun({Clip, RealMedia("cook-44k-event.rm"), Dir.File("notes.rm"), Clip});
  ASSERT_EQ(Queue.Files.Count(), 4);
  const TFileRow& Video = Queue.Files.Row(0);
  EXPECT_EQ(Video.FileName, Clip);
  EXPECT_TRUE(Video.Checked);
  EXPECT_EQ(Video.VideoSize, "176x144");
  EXPECT_EQ(Video.FrameRate, "15");
  EXPECT_EQ(Video.Duration, "00:00:06");
  EXPECT_EQ(Video.Output, "AVI");
  EXPECT_EQ(Video.Progress, "");
  // No video: a single space for size and rate.
  EXPECT_EQ(Queue.Files.Row(1).VideoSize, " ");
  EXPECT_EQ(Queue.Files.Row(1).FrameRate, " ");
  // Not media: checked, "Error", and no other cell.
  const TFileRow& Bad = Queue.Files.Row(2);
  EXPECT_TRUE(Bad.Checked);
  EXPECT_EQ(Bad.Progress, "Error");
  for (TFileColumn Empty : {fcVideoSize, fcFrameRate, fcDuration, fcOutput, fcFrames, fcTimeLeft})
    EXPECT_EQ(Bad.Cell(Empty), "");
  // Why, for the tooltip and for "Show Log".
  EXPECT_FALSE(Bad.FailReason.empty());
  EXPECT_EQ(Bad.Log, std::vector<std::string>{Bad.FailReason});
  // The same file twice makes two rows.
  EXPECT_EQ(Queue.Files.Row(3).FileName, Clip);
}

TEST(FileTagsText, TextThatIsNotUtf8IsReadAsWindows1252) {
  EXPECT_EQ(Utf8Text("Temptation Rag"), "Temptation Rag");
  EXPECT_EQ(Utf8Text("\xC3\xA9t\xC3\xA9"), "\xC3\xA9t\xC3\xA9");  // UTF-8 stays
  EXPECT_EQ(Utf8Text("\xE9t\xE9"), "\xC3\xA9t\xC3\xA9");          // Latin-1 letters
  EXPECT_EQ(Utf8Text("\x93Rag\x94 \x80"), "\xE2\x80\x9CRag\xE2\x80\x9D \xE2\x82\xAC");
  EXPECT_EQ(Utf8Text("\xC0\xAF"), "\xC3\x80\xC2\xAF");  // an overlong form is no UTF-8
  // Cut to what the engine writes, never inside a letter.
  TFileTags Tags;
  Tags.Genre = std::string(30, 'a') + "\xC3\xA9";
  Tags.Year = 1910;
  TOutputOptions Options;
  KeepFileTags(Tags, Options);
  EXPECT_EQ(FixedText(Options.MetaGenre), std::string(30, 'a'));
  EXPECT_EQ(FixedText(Options.MetaTitle), "");
  EXPECT_EQ(Options.MetaYear, 1910);
  EXPECT_EQ(Options.MetaTrack, -1);
}

TEST_F(QueueTest, RowsKeepTheFilesOwnTitlesInTheirOutputsUnlessTurnedOff) {
  const std::string Tagged = RealMedia("dnet-mono-11k.ra");
  // Its copyright is Windows-1252 text: "\xA92000 RealNetworks".
  const std::string Latin = RealMedia("cook-44k-event.rm");
  Queue.AddFilesRun({Tagged, Latin, Clip});
  ASSERT_EQ(Queue.Files.Count(), 3);
  const TFileTags& Tags = Queue.Files.Row(0).Tags;
  EXPECT_EQ(Tags.Title, "Temptation Rag");
  EXPECT_EQ(Tags.Author, "Prince's Military Band");
  EXPECT_EQ(Tags.Copyright, "1910 [Columbia A854]");
  EXPECT_EQ(Tags.Comment.rfind("RealEncoder 5.1.0.32 Win95", 0), 0u) << Tags.Comment;
  EXPECT_EQ(Tags.Album + Tags.Genre, "");
  EXPECT_EQ(Tags.Year + Tags.Track, 0);
  EXPECT_EQ(Queue.Files.Row(1).Tags.Copyright,
            "\xC2\xA9"
            "2000 RealNetworks");
  EXPECT_EQ(Queue.Files.Row(1).Tags.Title, "");
  // An empty comment is no tag.
  EXPECT_TRUE(Queue.Files.Row(2).Tags.Empty());

  Lists.ComboOutputFormat.Choose(IndexOfItem(Lists.ComboOutputFormat, "WAV - Waveform Audio (*.wav)"));
  Queue.SelectFormat();
  ConvertAll();
  ASSERT_EQ(Column(fcProgress), (std::vector<std::string>{"Done", "Done", "Done"}));
  std::map<std::string, std::string> Kept = ProbedTags(Queue.Files.Row(0).OutputPath);
  EXPECT_EQ(Kept["title"], "Temptation Rag");
  EXPECT_EQ(Kept["artist"], "Prince's Military Band");
  EXPECT_EQ(Kept["copyright"], "1910 [Columbia A854]");
  EXPECT_EQ(Kept["comment"], Tags.Comment);
  EXPECT_EQ(ProbedTags(Queue.Files.Row(1).OutputPath)["copyright"],
            "\xC2\xA9"
            "2000 RealNetworks");
  for (const auto& [Key, Value] : ProbedTags(Queue.Files.Row(2).OutputPath)) EXPECT_EQ(Key, "encoder") << Value;

  // "Keep titles and authors" off: the next outputs have none.
  View.KeepTagsOn = false;
  ConvertAll();
  ASSERT_EQ(Column(fcProgress), (std::vector<std::string>{"Done", "Done", "Done"}));
  EXPECT_EQ(Queue.Files.Row(0).OutputPath, Dir.File("dnet-mono-11k-1.wav"));
  for (int Row = 0; Row < 3; ++Row)
    for (const auto& [Key, Value] : ProbedTags(Queue.Files.Row(Row).OutputPath)) EXPECT_EQ(Key, "encoder") << Value;
}

TEST_F(QueueTest, AddFileEmptiesProgressEvenWhenCancelledAndRefusesASecondRun) {
  WriteFile(Dir.File("notes.rm"), "x");
  Queue.AddFilesRun({Dir.File("notes.rm")});
  ASSERT_EQ(Queue.Files.Row(0).Progress, "Error");
  View.FilesToChoose = {};  // the dialog is cancelled
  Queue.AddFile();
  EXPECT_EQ(Queue.Files.Row(0).Progress, "");
  EXPECT_EQ(View.PreviewStops, 1);

  // While a run handles the window's events, "Add File", "Clear", "Remove" and Convert do nothing.
  struct TReentrantView : TRecordingView {
    TConversionQueue* Queue = nullptr;
    void ProcessPendingEvents() override {
      Queue->AddFile();
      Queue->Clear();
      Queue->RemoveButton(0);
      Queue->Convert();
    }
  };
  TReentrantView Reentrant;
  TConversionQueue Other(Reentrant, Scheduler, Chooser);
  Reentrant.Queue = &Other;
  Reentrant.Folder = Dir.Path().string();
  Reentrant.FilesToChoose = {Clip, Clip};
  Other.AddFile();
  EXPECT_EQ(Other.Files.Count(), 2);
  EXPECT_FALSE(Other.Running());
  EXPECT_TRUE(Reentrant.Messages.empty());
}

// Files handed over at a start (a file manager's "Open With" after a restart) join the kept rows:
// one already in the list, by whatever name, is not added again, and no result is emptied. During
// a run they wait for its end.
TEST_F(QueueTest, FilesHandedOverJoinTheListOnce) {
  const std::filesystem::path Folder = Dir.Path() / "in";
  std::filesystem::create_directories(Folder / "more");
  const std::string First = (Folder / "first.rm").string(), Second = (Folder / "more" / "second.rm").string();
  for (const std::string& Copy : {First, Second}) std::filesystem::copy_file(Clip, Copy);
  Queue.AddFilesRun({First});
  ConvertAll();
  ASSERT_EQ(Queue.Files.Row(0).Progress, "Done");

  Queue.OpenPaths({(Folder / "more" / ".." / "first.rm").string(), Folder.string(), Rv10});
  EXPECT_EQ(Column(fcFileName), (std::vector<std::string>{First, Second, Rv10}));
  EXPECT_EQ(Column(fcProgress), (std::vector<std::string>{"Done", "", ""}));

  Queue.Files.SetChecked(0, false);
  Queue.Convert();
  Queue.OpenPaths({Clip, Rv10});
  EXPECT_EQ(Queue.Files.Count(), 3);  // not while the run goes on
  RunUntilSettled();
  Scheduler.RunPending();
  EXPECT_EQ(Column(fcFileName), (std::vector<std::string>{First, Second, Rv10, Clip}));
  // (Convert itself empties every result first, as it always has.)
  EXPECT_EQ(Column(fcProgress), (std::vector<std::string>{"", "Done", "Done", ""}));
}

// Rows kept from an earlier session are read again in the background: a file that has gone shows
// "Error" with the reason, one that changed shows what it holds now, one that came back loses its
// "Error"; a result of a file still there stays.
TEST_F(QueueTest, KeptRowsAreReadAgain) {
  const std::string Gone = Dir.File("gone.rm"), Changed = Dir.File("changed.rm"), Back = Dir.File("back.rm");
  std::filesystem::copy_file(Rv10, Changed);
  std::filesystem::copy_file(Clip, Back);
  TFileRow Kept;
  Kept.VideoSize = "640x480";
  Kept.FrameRate = "25";
  Kept.Duration = "00:01:00";
  Kept.DurationMicroseconds = 60000000;
  Kept.Output = "AVI";
  Kept.Progress = "Done";
  for (const std::string& Name : {Gone, Changed}) {
    Kept.FileName = Name;
    Queue.Files.Append(Kept);
  }
  TFileRow Missing;
  Missing.FileName = Back;
  Missing.Progress = "Error";
  Missing.FailReason = Back + ": no such file or directory";
  Queue.Files.Append(Missing);

  Queue.RefreshRows();
  ASSERT_TRUE(Scheduler.RunUntil([&] { return Queue.Files.Row(2).Progress != "Error"; }, WaitLimit));
  Scheduler.RunPending();
  EXPECT_EQ(Column(fcProgress), (std::vector<std::string>{"Error", "Done", ""}));
  EXPECT_EQ(Queue.Files.Row(0).FailReason, Gone + ": no such file or directory");
  EXPECT_EQ(Column(fcVideoSize), (std::vector<std::string>{"", "352x288", "176x144"}));
  EXPECT_EQ(Column(fcDuration), (std::vector<std::string>{"", "00:00:05", "00:00:06"}));
  EXPECT_EQ(Queue.Files.Row(2).FailReason, "");
  EXPECT_EQ(Queue.Files.Row(2).Output, "AVI");
}

TEST_F(QueueTest, AddedFoldersBringTheirRealMediaFilesInPathOrderAndStopEndsTheRun) {
  const std::filesystem::path Tree = Dir.Path() / "tree";
  std::filesystem::create_directories(Tree / "b" / "deep");
  std::filesystem::create_directories(Tree / "a");
  for (const char* Name : {"b/deep/z.RMVB", "b/c.ra", "a/y.Rm", "x.ram", "notes.txt", "a/cover.jpg"})
    WriteFile((Tree / Name).string(), "x");
  WriteFile(Dir.File("single.rm"), "x");
  Queue.AddPaths({Dir.File("single.rm"), Tree.string()});
  const std::vector<std::string> Expected = {Dir.File("single.rm"), (Tree / "a/y.Rm").string(),
                                             (Tree / "b/c.ra").string(), (Tree / "b/deep/z.RMVB").string(),
                                             (Tree / "x.ram").string()};
  EXPECT_EQ(Column(fcFileName), Expected);

  // Stop while files are being added ends the run after the file in hand and asks nothing; the
  // next run starts afresh.
  struct TStoppingView : TRecordingView {
    TConversionQueue* Queue = nullptr;
    void ProcessPendingEvents() override {
      if (Queue) Queue->Stop();
    }
  };
  TStoppingView Stopping;
  TConversionQueue Other(Stopping, Scheduler, Chooser);
  Stopping.Queue = &Other;
  Other.AddPaths({Tree.string()});
  EXPECT_EQ(Other.Files.Count(), 1);
  EXPECT_TRUE(Stopping.Questions.empty());
  EXPECT_FALSE(Other.AddingFiles);
  Stopping.Queue = nullptr;
  Other.AddPaths({Tree.string()});
  EXPECT_EQ(Other.Files.Count(), 5);
}

TEST_F(QueueTest, FormatSelectionRewritesEveryOutputCellAndSkipsSeparators) {
  WriteFile(Dir.File("notes.rm"), "x");
  Queue.AddFilesRun({Clip, Dir.File("notes.rm")});
  const std::vector<std::string> Formats = Lists.ComboOutputFormat.Items();
  Lists.ComboOutputFormat.Choose(IndexOfItem(Lists.ComboOutputFormat, "FLV - Flash Video (*.flv)"));
  Queue.SelectFormat();
  EXPECT_EQ(Column(fcOutput), (std::vector<std::string>{"FLV", "FLV"}));  // the "Error" row too
  EXPECT_EQ(Lists.ComboOutputFormat.DropDownCount, Queue.DropDownItems);

  const std::vector<std::string> VideoSizes = Lists.ComboVideoSize.Items();
  Lists.ComboOutputFormat.Choose(IndexOfItem(Lists.ComboOutputFormat, Formats[14]));  // a separator
  ASSERT_TRUE(IsFormatListSeparator(Lists.ComboOutputFormat.Text()));
  Queue.SelectFormat();
  EXPECT_EQ(Lists.ComboOutputFormat.Text(), "FLV - Flash Video (*.flv)");
  EXPECT_EQ(Lists.ComboVideoSize.Items(), VideoSizes);
  EXPECT_EQ(Column(fcOutput), (std::vector<std::string>{"FLV", "FLV"}));
}

TEST(TimeLeft, EstimateWaitsUntilStableThenFollowsThePace) {
  const auto Start = TTimeLeft::TClock::now();
  TTimeLeft Time;
  Time.Start(Start);
  struct TCase {
    double Seconds, Fraction, Left;
  } Cases[] = {
      {1, 0.01, -1},   // too early and too little
      {1, 0.05, 19},   // 3 % done: the pace is known
      {4, 0.01, 396},  // 3 s gone: the same
      {10, 0.5, 10},  {20, 1.0, 0}, {5, 0, -1}, {0, 0.5, -1},
  };
  for (const TCase& Case : Cases)
    EXPECT_NEAR(Time.SecondsLeft(Start + std::chrono::duration_cast<TTimeLeft::TClock::duration>(
                                             std::chrono::duration<double>(Case.Seconds)),
                                 Case.Fraction),
                Case.Left, 1e-6)
        << Case.Seconds << " s, " << Case.Fraction;

  const std::pair<double, const char*> Texts[] = {
      {-1, ""},       {0, "5 s"},           {42, "40 s"},         {58, "1 min"},
      {150, "3 min"}, {3599, "1 h 00 min"}, {3900, "1 h 05 min"}, {36000, "10 h 00 min"}};
  for (const auto& [Seconds, Text] : Texts) EXPECT_EQ(TimeLeftText(Seconds), Text) << Seconds;
  EXPECT_EQ(TConversionQueue::RunResultText(1, 0), "1 file converted.");
  EXPECT_EQ(TConversionQueue::RunResultText(3, 1), "3 files converted, 1 failed.");
  EXPECT_EQ(TConversionQueue::RunResultText(3, 1, 1), "3 files converted (1 shorter than its input), 1 failed.");
  EXPECT_EQ(TConversionQueue::RunResultText(2, 0, 2), "2 files converted (2 shorter than their inputs).");
}

TEST_F(QueueTest, ThreeCheckedRowsConvertInOrderWithOneCompletion) {
  Queue.AddFilesRun({Clip, Rv10, Clip});
  ConvertAll();
  EXPECT_EQ(Column(fcProgress), (std::vector<std::string>{"Done", "Done", "Done"}));
  EXPECT_EQ(CompletionMessages(), 1);
  EXPECT_EQ(View.Messages.size(), 1u);
  EXPECT_TRUE(View.ControlsEnabled);
  EXPECT_EQ(View.ProgressBar, 0);
  EXPECT_EQ(View.StatusText.rfind("File Size : ", 0), 0u) << View.StatusText;

  // In list order, each named after its input; the second clip gets "-1".
  const std::vector<std::string> Outputs = {Dir.File("rv30-cook-176x144.avi"), Dir.File("ffmpeg-made-rv10-dnet.avi"),
                                            Dir.File("rv30-cook-176x144-1.avi")};
  for (int Row = 0; Row < 3; ++Row) {
    const TFileRow& Converted = Queue.Files.Row(Row);
    EXPECT_EQ(Converted.OutputPath, Outputs[static_cast<std::size_t>(Row)]);
    EXPECT_EQ(DecodeErrors(Converted.OutputPath), "");
    EXPECT_GT(std::stoi(Converted.Frames), 0);
  }
  EXPECT_LT(std::filesystem::last_write_time(Outputs[0]), std::filesystem::last_write_time(Outputs[1]));
  EXPECT_LT(std::filesystem::last_write_time(Outputs[1]), std::filesystem::last_write_time(Outputs[2]));

  // The cell showed percentages on the way, never above 100%.
  int Percents = 0;
  for (const std::string& Cell : View.ProgressSeen)
    if (IsPercent(Cell)) {
      ++Percents;
      EXPECT_LE(std::stoi(Cell), 100) << Cell;
      EXPECT_GE(std::stoi(Cell), 0) << Cell;
    }
  EXPECT_GT(Percents, 0);
}

// Between two rows the queue still runs, though no row converts: files dropped or added by folder
// then are refused as during a row, and the rows already converted keep their results.
TEST_F(QueueTest, FilesAddedBetweenTwoRowsAreRefusedAndEarlierResultsStay) {
  Queue.AddFilesRun({Clip, Clip});
  Queue.Convert();
  ASSERT_TRUE(
      Scheduler.RunUntil([this] { return Queue.Files.Row(0).Progress == "Done" && !Queue.Converting(); }, WaitLimit))
      << "the first row did not end";
  ASSERT_TRUE(Queue.Running()) << "the queue ended after the first row";
  Queue.AddPaths({Rv10});
  EXPECT_EQ(Queue.Files.Count(), 2);
  EXPECT_EQ(Queue.Files.Row(0).Progress, "Done");
  EXPECT_EQ(View.PreviewStops, 1) << "only Convert stops the preview";
  RunUntilSettled();
  EXPECT_EQ(Column(fcProgress), (std::vector<std::string>{"Done", "Done"}));
  EXPECT_EQ(CompletionMessages(), 1);
}

TEST_F(QueueTest, CheckMarksDecideWhichRowsConvert) {
  struct TCase {
    std::vector<bool> Checked;
    std::vector<std::string> Progress;
  };
  const TCase Cases[] = {
      {{true, false, true}, {"Done", "", "Done"}},  // the unchecked row keeps empty cells
      {{true, true, false}, {"Done", "Done", ""}},  // the unchecked last row starts nothing
      {{false, false, false}, {"", "", ""}},        // nothing checked: nothing converts
  };
  for (const TCase& Case : Cases) {
    Queue.Clear();
    View.Messages.clear();
    Queue.AddFilesRun({Clip, Clip, Clip});
    for (int Row = 0; Row < 3; ++Row) Queue.Files.SetChecked(Row, Case.Checked[static_cast<std::size_t>(Row)]);
    ConvertAll();
    EXPECT_EQ(Column(fcProgress), Case.Progress);
    for (int Row = 0; Row < 3; ++Row) {
      if (Case.Progress[static_cast<std::size_t>(Row)].empty()) {
        EXPECT_EQ(Queue.Files.Row(Row).Frames, "");
      }
    }
    EXPECT_EQ(View.Messages, std::vector<std::string>{TConversionQueue::CompletedText});
    EXPECT_TRUE(View.ControlsEnabled);
  }
}

TEST_F(QueueTest, OutputNamesAvoidExistingFilesUnlessOverwriting) {
  Queue.AddFilesRun({Clip});
  WriteFile(Dir.File("rv30-cook-176x144.avi"), "old");
  ConvertAll();
  EXPECT_EQ(Queue.Files.Row(0).OutputPath, Dir.File("rv30-cook-176x144-1.avi"));
  ConvertAll();
  EXPECT_EQ(Queue.Files.Row(0).OutputPath, Dir.File("rv30-cook-176x144-2.avi"));
  EXPECT_EQ(ReadAll(Dir.File("rv30-cook-176x144.avi")), "old");

  View.OverwriteOn = true;
  ConvertAll();
  EXPECT_EQ(Queue.Files.Row(0).OutputPath, Dir.File("rv30-cook-176x144.avi"));
  EXPECT_EQ(Queue.Files.Row(0).Progress, "Done");
  EXPECT_EQ(DecodeErrors(Dir.File("rv30-cook-176x144.avi")), "");
}

// "Skip files already converted" skips a row only where an earlier output under its name holds the
// whole input: that one ends "Skipped" and its file stays untouched. One cut short (a stopped run's)
// or no media at all is converted again under its own name, and replaced once the new one is whole.
TEST_F(QueueTest, OnlyWholeEarlierOutputsAreSkipped) {
  Queue.AddFilesRun({Clip, Rv10});
  ConvertAll();
  ASSERT_EQ(Column(fcProgress), (std::vector<std::string>{"Done", "Done"}));
  const std::string Whole = Dir.File("rv30-cook-176x144.avi"), Cut = Dir.File("ffmpeg-made-rv10-dnet.avi");
  const std::string WholeBytes = ReadAll(Whole);
  RunFFmpeg("-i " + ShellQuoted(Rv10) + " -t 1 -c:v mpeg4 -c:a mp2 -y " + ShellQuoted(Cut));  // 1 s of 5.6
  Queue.AddFilesRun({RealMedia("dnet-mono-11k.ra")});
  WriteFile(Dir.File("dnet-mono-11k.avi"), "old");

  View.SkipExistingOn = true;
  Queue.Files.SetFailReason(0, "an earlier run's");
  ConvertAll();
  EXPECT_EQ(Column(fcProgress), (std::vector<std::string>{"Skipped", "Done", "Done"}));
  EXPECT_EQ(Queue.Files.Row(0).FailReason, "");
  EXPECT_EQ(ReadAll(Whole), WholeBytes);
  EXPECT_EQ(Queue.Files.Row(0).OutputPath, Whole);
  EXPECT_EQ(Queue.Files.Row(1).OutputPath, Cut);
  EXPECT_NEAR(DecodedDuration(Cut, "video"), 5.6, 0.2);
  EXPECT_EQ(Queue.Files.Row(2).OutputPath, Dir.File("dnet-mono-11k.avi"));
  EXPECT_EQ(DecodeErrors(Dir.File("dnet-mono-11k.avi")), "");
  const std::vector<std::string>& Log = Queue.Files.Row(1).Log;
  EXPECT_NE(std::find(Log.begin(), Log.end(),
                      "The earlier output " + Cut + " does not hold the whole input; it is converted again"),
            Log.end());
  for (const char* Numbered : {"rv30-cook-176x144-1.avi", "ffmpeg-made-rv10-dnet-1.avi", "dnet-mono-11k-1.avi"})
    EXPECT_FALSE(std::filesystem::exists(Dir.File(Numbered))) << Numbered;
  EXPECT_EQ(View.Completed.back(), (std::pair<int, int>{2, 0}));
  EXPECT_TRUE(View.ControlsEnabled);
}

// Rows move only while nothing runs, and the queue converts them in the order shown.
TEST_F(QueueTest, MovedRowsConvertInTheShownOrder) {
  Queue.AddFilesRun({Clip, Rv10, RealMedia("cook-44k-event.rm")});
  EXPECT_TRUE(Queue.MoveRow(2, 0));
  EXPECT_TRUE(Queue.MoveRow(1, 2));
  std::vector<std::string> Finished;
  Queue.Files.OnChanged = [&] {
    for (const TFileRow& Row : Queue.Files.Rows())
      if (Row.Progress == "Done" && std::find(Finished.begin(), Finished.end(), Row.FileName) == Finished.end())
        Finished.push_back(Row.FileName);
  };
  Queue.Convert();
  EXPECT_FALSE(Queue.MoveRow(0, 1));  // converting
  RunUntilSettled();
  EXPECT_EQ(Finished, (std::vector<std::string>{RealMedia("cook-44k-event.rm"), Rv10, Clip}));
  EXPECT_TRUE(Queue.MoveRow(0, 1));
}

// Inputs under a folder and outputs into a folder with letters outside ASCII: every awkward name
// converts, and its output keeps the name.
TEST_F(QueueTest, AnyFileNameConvertsAndItsOutputKeepsTheName) {
  const std::filesystem::path Inputs = Dir.Path() / "Eingänge 入力";
  View.Folder = (Dir.Path() / "Ausgabe ü 出力").string();
  std::filesystem::create_directories(View.Folder);
  std::vector<std::string> Files;
  for (const std::string& Name : AwkwardFileNames()) {
    const std::filesystem::path Input = Inputs / (Name + ".rm");
    std::filesystem::create_directories(Input.parent_path());
    std::filesystem::copy_file(Clip, Input);
    Files.push_back(Input.string());
  }
  Queue.AddFilesRun(Files);
  ConvertAll();
  ASSERT_EQ(Queue.Files.Count(), static_cast<int>(Files.size()));
  for (int Row = 0; Row < Queue.Files.Count(); ++Row) {
    const TFileRow& Converted = Queue.Files.Row(Row);
    const std::filesystem::path Input = Files[static_cast<std::size_t>(Row)];
    EXPECT_EQ(Converted.Progress, "Done") << Input << ": " << Converted.FailReason;
    EXPECT_EQ(Converted.OutputPath, (std::filesystem::path(View.Folder) / Input.stem()).string() + ".avi");
    EXPECT_EQ(DecodeErrors(Converted.OutputPath), "") << Converted.OutputPath;
  }
}

// Inputs damaged before they are added. A file cut in half converts what is left and ends "Done",
// but the row, its log and the run's result say that the output is short, with both lengths; a
// real RealMedia file cut short (its index and the end of its data gone) still converts what it
// holds, and says that its sound is short (2 of 6 s, which the AVI's header does not tell, but the
// decoded output does); a header followed by zeros fails and leaves no file; the whole file says
// nothing.
TEST_F(QueueTest, DamagedInputsConvertWhatIsThereAndNoShortFilePassesUnnoticed) {
  const std::string Whole = GeneratedClip15Fps();  // 6 s
  const std::string Bytes = ReadAll(Whole), Real = ReadAll(Clip);
  const std::string Cut = Dir.File("cut.rm"), RealCut = Dir.File("real-cut.rm"), Zeros = Dir.File("zeros.rm");
  WriteFile(Cut, Bytes.substr(0, Bytes.size() / 2));
  WriteFile(RealCut, Real.substr(0, Real.size() * 3 / 4));
  WriteFile(Zeros, Real.substr(0, 942) + std::string(20000, '\0'));  // 942: where its packets start
  Queue.AddFilesRun({Whole, Cut, RealCut, Zeros});
  ConvertAll();
  EXPECT_EQ(Column(fcProgress), (std::vector<std::string>{"Done", "Done", "Done", "Fail"}));
  EXPECT_EQ(Queue.Files.Row(0).Warning, "");
  const TFileRow& Short = Queue.Files.Row(1);
  EXPECT_TRUE(std::regex_match(Short.Warning,
                               std::regex("The output holds 0:0[1-3] of 0:06; the input ended early or is damaged")))
      << Short.Warning;
  EXPECT_NE(std::find(Short.Log.begin(), Short.Log.end(), Short.Warning), Short.Log.end());
  EXPECT_EQ(View.ShortRows, std::vector<int>{2});
  EXPECT_EQ(Queue.Files.Row(2).Warning, "The output holds 0:02 of 0:06; the input ended early or is damaged");
  EXPECT_EQ(DecodeErrors(Queue.Files.Row(2).OutputPath), "");
  EXPECT_GT(DecodedDuration(Queue.Files.Row(2).OutputPath, "video"), 2.0);
  EXPECT_EQ(Queue.Files.Row(3).FailReason, NothingConvertedText);
  EXPECT_FALSE(std::filesystem::exists(Queue.Files.Row(3).OutputPath));

  // The next conversion of a row starts without the warning.
  for (int Row : {0, 2, 3}) Queue.Files.SetChecked(Row, false);
  WriteFile(Cut, Bytes);
  ConvertAll();
  EXPECT_EQ(Queue.Files.Row(1).Warning, "");
  EXPECT_EQ(View.ShortRows, (std::vector<int>{2, 0}));
}

// A file made for streaming shows and converts its best encoding, and the row's log says which.
TEST_F(QueueTest, AMultiRateFileConvertsItsBestEncodingAndTheRowSaysSo) {
  Queue.AddFilesRun({MultiRateClip(2)});
  ASSERT_EQ(Queue.Files.Count(), 1);
  EXPECT_EQ(Queue.Files.Row(0).VideoSize, "320x240");
  ConvertAll();
  const TFileRow& Row = Queue.Files.Row(0);
  EXPECT_EQ(Row.Progress, "Done") << Row.FailReason;
  EXPECT_EQ(Row.Warning, "");
  const auto Says = [&Row](const std::string& Start) {
    return std::any_of(Row.Log.begin(), Row.Log.end(),
                       [&](const std::string& Line) { return Line.starts_with(Start); });
  };
  EXPECT_TRUE(Says("Multi-rate video: stream #0.2, 320x240, "));
  EXPECT_TRUE(Says("Multi-rate audio: stream #0.5, 2 channels, 44100 Hz taken, the best of 3 encodings"));
}

// Where the last packet of a stream of the damaged Input ends, in seconds, as FFmpeg reads it
// without the index: the part of each stream that can still be read.
double ReadableEnd(const std::string& Input, const std::string& Stream) {
  const TCommandResult Result =
      RunCommand("ffprobe -v quiet -fflags +ignidx -select_streams " + Stream +
                 " -show_entries packet=pts_time,duration_time -of csv=p=0 " + ShellQuoted(Input));
  double End = 0;
  for (const std::string& Line : Split(Result.Output, '\n')) {
    const std::vector<std::string> Fields = Split(Line, ',');
    if (Fields.size() < 2 || Fields[0] == "N/A") continue;
    End = std::max(End, std::stod(Fields[0]) + (Fields[1] == "N/A" ? 0 : std::stod(Fields[1])));
  }
  return End;
}

// Damaged copies of a real file convert every part that can be read, picture and sound each as
// long as its readable part and starting together, so what follows a damaged run stays in step.
TEST_F(QueueTest, DamagedCopiesOfARealFileConvertTheirReadablePartsInStep) {
  const std::string Real = ReadAll(Clip);
  const std::size_t Index = Real.find("INDX");  // its index chunks end the file
  ASSERT_NE(Index, std::string::npos);
  const std::size_t Middle = Real.size() / 2 - 2048;
  struct TDamage {
    const char* Name;
    std::string Bytes;
  };
  const TDamage Damages[] = {
      {"no-index.rm", Real.substr(0, Index)},
      {"zeros-inside.rm", Real.substr(0, Middle) + std::string(4096, '\0') + Real.substr(Middle + 4096)},
      {"last-third-cut.rm", Real.substr(0, Real.size() * 2 / 3)},
  };
  std::vector<std::string> Inputs;
  for (const TDamage& Damage : Damages) Inputs.push_back(BytesFixture(Damage.Name, Damage.Bytes));
  Queue.AddFilesRun(Inputs);
  ConvertAll();
  for (std::size_t Row = 0; Row < Inputs.size(); ++Row) {
    SCOPED_TRACE(Damages[Row].Name);
    const TFileRow& Converted = Queue.Files.Row(static_cast<int>(Row));
    ASSERT_EQ(Converted.Progress, "Done") << Converted.FailReason;
    EXPECT_EQ(DecodeErrors(Converted.OutputPath), "");
    const TProbedFile Output = ProbeWithFFprobe(Converted.OutputPath);
    ASSERT_TRUE(Output.First("video") && Output.First("audio"));
    EXPECT_NEAR(Output.First("video")->StartTime, Output.First("audio")->StartTime, 0.01);
    EXPECT_NEAR(DecodedDuration(Converted.OutputPath, "video"), ReadableEnd(Inputs[Row], "v:0"), 0.12);
    EXPECT_NEAR(DecodedDuration(Converted.OutputPath, "audio"), ReadableEnd(Inputs[Row], "a:0"), 0.12);
  }
}

// A picture this system cannot decode (the real RealVideo 3 sample made RealVideo 6) is named in
// the row, never taken for a file without video: a video output fails with the reason and leaves
// no file; a sound output converts the sound and its log still names the picture.
TEST_F(QueueTest, VideoTheLibrariesCannotDecodeIsNamedAndNeverDropped) {
  std::string Bytes = ReadAll(Clip);
  const std::size_t FourCC = Bytes.find("RV30");
  ASSERT_NE(FourCC, std::string::npos);
  Bytes.replace(FourCC, 4, "RV60");
  const std::string Rv60 = BytesFixture("rv60-cook-176x144.rm", Bytes);
  const std::string Reason = "RealVideo 6 (RV60): this system's codec libraries cannot decode it";
  const auto Logged = [&](const TFileRow& Row) {
    return std::find(Row.Log.begin(), Row.Log.end(), Reason) != Row.Log.end();
  };

  Queue.AddFilesRun({Rv60});
  const TFileRow& Row = Queue.Files.Row(0);
  EXPECT_EQ(Row.VideoSize, "176x144");  // from the file's own header
  EXPECT_EQ(Row.FrameRate, "15");
  EXPECT_EQ(Row.Progress, "");
  EXPECT_EQ(Row.FailReason, Reason);
  EXPECT_TRUE(Logged(Row));

  ConvertAll();  // AVI
  EXPECT_EQ(Row.Progress, "Fail");
  EXPECT_EQ(Row.FailReason, Reason);
  EXPECT_TRUE(Logged(Row));
  EXPECT_FALSE(std::filesystem::exists(Row.OutputPath)) << Row.OutputPath;

  Lists.ComboOutputFormat.Choose(IndexOfItem(Lists.ComboOutputFormat, "MP3 - Mpeg Layer3 Audio (*.mp3)"));
  Queue.SelectFormat();
  ConvertAll();
  ASSERT_EQ(Row.Progress, "Done") << Row.FailReason;
  EXPECT_TRUE(Logged(Row));
  EXPECT_EQ(DecodeErrors(Row.OutputPath), "");
  EXPECT_NEAR(DecodedDuration(Row.OutputPath, "audio"), 6.25, 0.12);
}

TEST_F(QueueTest, RowsThatCannotConvertFailAndTheQueueGoesOn) {
  WriteFile(Dir.File("notes.rm"), "not a media file");
  // The last row failing at once ends the queue with its completion message too.
  Queue.AddFilesRun({Dir.File("notes.rm"), Clip, Dir.File("missing.rm")});
  std::filesystem::remove(Dir.File("missing.rm"));
  ConvertAll();
  EXPECT_EQ(Column(fcProgress), (std::vector<std::string>{"Fail", "Done", "Fail"}));
  EXPECT_NE(Queue.Files.Row(2).FailReason.find("no such file or directory"), std::string::npos)
      << Queue.Files.Row(2).FailReason;
  EXPECT_EQ(View.Messages, std::vector<std::string>{TConversionQueue::CompletedText});
  EXPECT_TRUE(View.ControlsEnabled);
  EXPECT_FALSE(std::filesystem::exists(Dir.File("notes.avi")));
}

TEST_F(QueueTest, AnOptionThatCannotBeBuiltFailsTheRowWithAMessage) {
  Queue.AddFilesRun({Clip, Clip});
  FillSingle(Lists.ComboVideoBitrate, "Best quality");  // no leading number
  ConvertAll();
  EXPECT_EQ(Column(fcProgress), (std::vector<std::string>{"Fail", "Fail"}));
  EXPECT_EQ(View.Messages, (std::vector<std::string>{TConversionQueue::AddFailedText, TConversionQueue::AddFailedText,
                                                     TConversionQueue::CompletedText}));
  EXPECT_NE(Queue.Files.Row(0).FailReason.find("Must supply at least one output file"), std::string::npos)
      << Queue.Files.Row(0).FailReason;
}

TEST_F(QueueTest, ConvertRefusesWithoutRowsOrFolder) {
  struct TCase {
    bool AddRow;
    std::string Folder, Message;
    int Browses;
  };
  const std::string Missing = Dir.File("gone");
  const TCase Cases[] = {
      {false, Dir.Path().string(), TConversionQueue::NoFilesText, 0},
      {true, "", TConversionQueue::NoFolderText, 1},
      {true, Missing,
       "The output folder \"" + Missing +
           "\"\n\rdoes not exist or has been deleted!\n\rPlease choose a new output folder.",
       1},
  };
  for (const TCase& Case : Cases) {
    Queue.Clear();
    if (Case.AddRow) Queue.AddFilesRun({Clip});
    View.Messages.clear();
    View.Browses = 0;
    View.Folder = Case.Folder;
    Queue.Convert();
    EXPECT_EQ(View.Messages, std::vector<std::string>{Case.Message});
    EXPECT_EQ(View.Browses, Case.Browses);
    EXPECT_FALSE(Queue.Running());
    EXPECT_TRUE(View.ControlsEnabled);
  }
}

class QueueStopTest : public QueueTest {
 protected:
  void SetUp() override {
    QueueTest::SetUp();
    // A minute of H.264 takes seconds to write, so Stop comes while it converts; progress is
    // reported every 100 ms.
    Long = Dir.File("long.rm");
    std::filesystem::copy_file(FFmpegFixture("long.rm",
                                             "-f lavfi -i testsrc=size=320x240:rate=25:duration=60 "
                                             "-f lavfi -i sine=frequency=440:duration=60 "
                                             "-c:v rv20 -b:v 400k -c:a ac3 -ar 44100"),
                               Long);
    Lists.ComboOutputFormat.Choose(IndexOfItem(Lists.ComboOutputFormat, "MP4 - MPEG4 Video (*.mp4)"));
    Queue.SelectFormat();
    ChooseItem(Lists.ComboVideoCodec, "H264");
    Queue.Component().SetProgressInterval(100);
    Out = Dir.File("out");
    std::filesystem::create_directory(Out);
    View.Folder = Out;
  }
  void RunUntilRowShowsPercent(int Row, int Above) {
    ASSERT_TRUE(Scheduler.RunUntil(
        [&] {
          const std::string& Cell = Queue.Files.Row(Row).Progress;
          return (IsPercent(Cell) && std::stoi(Cell) > Above) || !Queue.Running();
        },
        WaitLimit))
        << "row " << Row << " never went past " << Above << "%";
    ASSERT_TRUE(Queue.Running()) << "the conversion ended before the test could stop it";
  }
  std::string Long, Out;
};

TEST_F(QueueStopTest, NoResumesYesAbortsWithoutCompletion) {
  Queue.AddFilesRun({Long, Clip});
  Queue.Convert();
  RunUntilRowShowsPercent(0, 0);

  View.Answers = {false};
  Queue.Stop();
  EXPECT_EQ(View.Questions, std::vector<std::string>{TConversionQueue::StopQuestion});
  EXPECT_FALSE(View.ControlsEnabled);
  const int Before = std::stoi(Queue.Files.Row(0).Progress);
  RunUntilRowShowsPercent(0, Before);  // it goes on where it was

  View.Answers = {true};
  Queue.Stop();
  EXPECT_TRUE(Queue.AbortRequested);
  EXPECT_FALSE(Queue.Running());
  EXPECT_TRUE(View.ControlsEnabled);
  RunUntilSettled();
  Scheduler.RunPending();
  EXPECT_EQ(Column(fcProgress), (std::vector<std::string>{"Abort", ""}));
  EXPECT_EQ(CompletionMessages(), 0);
  // The stopped conversion still leaves a finished file.
  EXPECT_EQ(DecodeErrors(Queue.Files.Row(0).OutputPath), "");
}

// Stop while the finished output is being checked: the check ends at once, and its file is placed
// only where no file has the name, as a stopped conversion's is: the earlier file there stays.
TEST_F(QueueStopTest, StopDuringTheCheckLeavesAnEarlierFileAsItWas) {
  const std::string Earlier = (std::filesystem::path(Out) / "long.mp4").string();
  WriteFile(Earlier, "an earlier output");
  View.OverwriteOn = true;
  Queue.AddFilesRun({Long});
  Queue.Convert();
  ASSERT_TRUE(Scheduler.RunUntil(
      [&] { return Queue.Files.Row(0).Progress == TConversionQueue::CheckingText || !Queue.Running(); }, WaitLimit));
  ASSERT_EQ(Queue.Files.Row(0).Progress, TConversionQueue::CheckingText);
  EXPECT_FALSE(Queue.RowsSettled());

  View.Answers = {true};
  Queue.Stop();
  EXPECT_EQ(View.Questions, std::vector<std::string>{TConversionQueue::StopQuestion});
  RunUntilSettled();
  Scheduler.RunPending();
  EXPECT_EQ(Column(fcProgress), std::vector<std::string>{"Abort"});
  EXPECT_EQ(FileBytes(Earlier), "an earlier output");
  EXPECT_EQ(LeftTemporaryFiles(Out), "");
  EXPECT_EQ(CompletionMessages(), 0);
}

// "25 s" or "3 min": an estimate of a conversion that takes minutes at most.
bool IsShortTimeLeft(const std::string& Text) {
  std::size_t Digits = 0;
  while (Digits < Text.size() && std::isdigit(static_cast<unsigned char>(Text[Digits]))) ++Digits;
  return Digits > 0 && (Text.substr(Digits) == " s" || Text.substr(Digits) == " min");
}

TEST_F(QueueStopTest, TimeLeftAppearsOnceStableAndTheTitleWeighsRowsByLength) {
  // Each reading of the clock is a second later, so the estimate becomes stable after a few reports.
  auto Now = TTimeLeft::TClock::now();
  Queue.Clock = [&Now] { return Now += std::chrono::seconds(1); };
  Queue.AddFilesRun({Long, Clip});
  Queue.Convert();
  ASSERT_FALSE(View.RunStates.empty());
  EXPECT_EQ(View.RunStates.front(), "0%");
  RunUntilRowShowsPercent(0, 50);

  EXPECT_TRUE(IsShortTimeLeft(Queue.Files.Row(0).TimeLeft)) << Queue.Files.Row(0).TimeLeft;
  EXPECT_EQ(Queue.Files.Row(1).TimeLeft, "");
  // Half of the 60 s row is about 45 % of a run with a 6 s row after it, not a quarter of two rows.
  const std::string State = View.RunStates.back();
  const std::size_t Dash = State.find("% - ");
  ASSERT_NE(Dash, std::string::npos) << State;
  ASSERT_GT(State.size(), Dash + 9) << State;
  EXPECT_EQ(State.substr(State.size() - 5), " left") << State;
  EXPECT_TRUE(IsShortTimeLeft(State.substr(Dash + 4, State.size() - 5 - (Dash + 4)))) << State;
  const int Percent = std::stoi(State);
  EXPECT_GE(Percent, 45 * 50 / 55);
  EXPECT_LE(Percent, 92);
  std::vector<int> Percents;
  for (const std::string& Seen : View.RunStates) Percents.push_back(std::stoi(Seen));
  EXPECT_TRUE(std::is_sorted(Percents.begin(), Percents.end())) << ::testing::PrintToString(View.RunStates);

  View.Answers = {true};
  Queue.Stop();
  RunUntilSettled();
  Scheduler.RunPending();
  EXPECT_EQ(View.RunStates.back(), "");
  EXPECT_EQ(Column(fcTimeLeft), (std::vector<std::string>{"", ""}));
  EXPECT_TRUE(View.Completed.empty());  // a stopped run is not a finished one
}

TEST_F(QueueStopTest, AStoppedRowsLateResultDoesNotReachTheNextRun) {
  Queue.AddFilesRun({Long, Clip});
  Queue.Convert();
  RunUntilRowShowsPercent(0, 0);
  View.Answers = {true};
  Queue.Stop();
  // Convert again at once, before the stopped row's termination has been handled.
  Queue.Files.SetChecked(0, false);
  ConvertAll();
  EXPECT_EQ(Column(fcProgress), (std::vector<std::string>{"", "Done"}));
  EXPECT_EQ(CompletionMessages(), 1);
  // The second row was converted whole, not cut short by a queue that took it for finished.
  EXPECT_NEAR(DecodedDuration(Queue.Files.Row(1).OutputPath, "video"), 4.96, 0.3);
}

// After Stop the stopped row's result comes a moment later; rows removed meanwhile above it do not
// send it to another row: it lands on its own row, with the output it left.
TEST_F(QueueStopTest, AStoppedRowsResultFindsItsRowAfterARemovalAboveIt) {
  Queue.AddFilesRun({Clip, Long, Clip});
  Queue.Files.SetChecked(0, false);
  Queue.Files.SetChecked(2, false);
  Queue.Convert();
  RunUntilRowShowsPercent(1, 0);
  View.Answers = {true};
  Queue.Stop();
  ASSERT_FALSE(Queue.RowsSettled());
  Queue.RemoveButton(0);
  RunUntilSettled();
  Scheduler.RunPending();
  ASSERT_EQ(Queue.Files.Count(), 2);
  EXPECT_EQ(Queue.Files.Row(0).FileName, Long);
  EXPECT_EQ(Column(fcProgress), (std::vector<std::string>{"Abort", ""}));
  EXPECT_EQ(Queue.Files.Row(0).OutputPath, (std::filesystem::path(Out) / "long.mp4").string());
  EXPECT_EQ(DecodeErrors(Queue.Files.Row(0).OutputPath), "");
  EXPECT_EQ(Queue.Files.Row(1).OutputPath, "");
  EXPECT_TRUE(Queue.Files.Row(1).Log.empty());
}

TEST_F(QueueStopTest, CallsStillPostedWhenTheQueueGoesDoNothing) {
  // A main loop that counts the calls posted to it.
  struct TCountingScheduler : TPlainScheduler {
    void Post(std::function<void()> Call) override {
      TPlainScheduler::Post(std::move(Call));
      ++Posted;
    }
    std::atomic<int> Posted{0};
  } Loop;
  TRecordingView OtherView;
  OtherView.Folder = Out;
  auto Other = std::make_unique<TConversionQueue>(OtherView, Loop, Chooser);
  ASSERT_TRUE(Other->LoadLibraries()) << Other->LastError;
  Other->Component().SetProgressInterval(100);
  Other->AddFilesRun({Long});
  Other->Convert();
  // The conversion posts its calls while the loop does not run them; the queue goes with them
  // waiting. Run afterwards, they find no queue and change nothing (the sanitizer build fails on
  // any touch of the queue's memory).
  const auto Deadline = std::chrono::steady_clock::now() + WaitLimit;
  while (Loop.Posted == 0 && std::chrono::steady_clock::now() < Deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_GT(Loop.Posted, 0) << "the conversion posted nothing";
  const std::vector<int> BarSeen = OtherView.ProgressBarSeen;
  const std::vector<std::string> StatesSeen = OtherView.RunStates;
  Other.reset();
  Loop.RunPending();
  EXPECT_EQ(OtherView.ProgressBarSeen, BarSeen);
  EXPECT_EQ(OtherView.RunStates, StatesSeen);
}

TEST_F(QueueStopTest, TwoRowsAtOnceStopWithOneQuestionAndTheSlotsChangeOnlyBetweenRuns) {
  Queue.AddFilesRun({Long, Long, Clip});
  ASSERT_TRUE(Queue.SetSimultaneous(2)) << Queue.LastError;
  Queue.Files.SetChecked(2, false);
  Queue.Convert();
  RunUntilRowShowsPercent(0, 0);
  RunUntilRowShowsPercent(1, 0);
  EXPECT_FALSE(Queue.SetSimultaneous(1));
  EXPECT_EQ(Queue.Simultaneous(), 2);

  View.Answers = {true};
  Queue.Stop();
  EXPECT_EQ(View.Questions, std::vector<std::string>{TConversionQueue::StopQuestion});
  EXPECT_FALSE(Queue.Running());
  RunUntilSettled();
  Scheduler.RunPending();
  EXPECT_EQ(Column(fcProgress), (std::vector<std::string>{"Abort", "Abort", ""}));
  EXPECT_EQ(CompletionMessages(), 0);

  // Back to one slot between runs: the queue still converts and reports as before.
  ASSERT_TRUE(Queue.SetSimultaneous(1));
  EXPECT_EQ(Queue.Simultaneous(), 1);
  Queue.Files.SetChecked(0, false);
  Queue.Files.SetChecked(1, false);
  Queue.Files.SetChecked(2, true);
  ConvertAll();
  EXPECT_EQ(Column(fcProgress), (std::vector<std::string>{"", "", "Done"}));
  EXPECT_EQ(CompletionMessages(), 1);
}

using TwoAtOnceQueueTest = QueueTestWith<2>;

TEST_F(TwoAtOnceQueueTest, EveryCheckedRowConvertsWithOneCompletion) {
  WriteFile(Dir.File("notes.rm"), "x");
  Queue.AddFilesRun({Clip, Dir.File("notes.rm"), Rv10, Clip});
  Queue.Files.SetChecked(3, false);
  ConvertAll();
  EXPECT_EQ(Column(fcProgress), (std::vector<std::string>{"Done", "Fail", "Done", ""}));
  EXPECT_EQ(View.Messages, std::vector<std::string>{TConversionQueue::CompletedText});
  EXPECT_EQ(DecodeErrors(Queue.Files.Row(2).OutputPath), "");
  EXPECT_EQ(View.Completed, (std::vector<std::pair<int, int>>{{2, 1}}));
  // The row whose file never opened has its reason as its log.
  EXPECT_EQ(Queue.Files.Row(1).Log, std::vector<std::string>{Queue.Files.Row(1).FailReason});
  EXPECT_EQ(View.RunStates.back(), "");
  // The bars show the whole run, not whichever row reported last: the three checked rows' share
  // only grows, reaches 100 (the last row's final report and its end may both say so) and goes
  // back to 0 at the end.
  EXPECT_EQ(View.StatusText, "Rows finished : 3 of 3");
  const std::vector<int>& Seen = View.ProgressBarSeen;
  const auto Full = std::find(Seen.begin(), Seen.end(), 100);
  ASSERT_NE(Full, Seen.end()) << ::testing::PrintToString(Seen);
  EXPECT_TRUE(std::is_sorted(Seen.begin(), Full + 1)) << ::testing::PrintToString(Seen);
  EXPECT_TRUE(std::all_of(Full, Seen.end(), [](int Percent) { return Percent == 100 || Percent == 0; }))
      << ::testing::PrintToString(Seen);
  EXPECT_TRUE(std::is_sorted(Full, Seen.end(), std::greater<int>())) << ::testing::PrintToString(Seen);
  EXPECT_EQ(Seen.back(), 0);
}

TEST_F(TwoAtOnceQueueTest, EachRowKeepsTheLogLinesOfItsOwnConversion) {
  const std::string Damaged = RealMedia("headers-only.rm");
  Queue.AddFilesRun({Damaged, Clip});
  ConvertAll();
  ASSERT_EQ(Column(fcProgress), (std::vector<std::string>{"Fail", "Done"}));
  const auto LinesNaming = [this](int Row, const std::string& Text) {
    const std::vector<std::string>& Log = Queue.Files.Row(Row).Log;
    return std::count_if(Log.begin(), Log.end(),
                         [&](const std::string& Line) { return Line.find(Text) != std::string::npos; });
  };
  // The converted row's log names its output; the other slot's lines did not land there, nor in
  // the failed row, and a line carries no line break of its own.
  const std::string Output = Queue.Files.Row(1).OutputPath;
  EXPECT_EQ(LinesNaming(1, "Output #0, avi, to '" + Output + "'"), 1);
  EXPECT_EQ(LinesNaming(0, Output), 0);
  EXPECT_EQ(LinesNaming(1, "\n"), 0);
  // The next run starts the row's log afresh.
  ConvertAll();
  const std::string Second = Queue.Files.Row(1).OutputPath;
  EXPECT_EQ(LinesNaming(1, Output), 0);
  EXPECT_EQ(LinesNaming(1, "Output #0, avi, to '" + Second + "'"), 1);
}

TEST(FileList, ARowsLogKeepsItsLatestLines) {
  TFileList Files;
  Files.Append(TFileRow{});
  const int Lines = static_cast<int>(TFileRow::MaxLogLines) + 100;
  for (int Line = 0; Line < Lines; ++Line) Files.AppendLog(0, std::to_string(Line));
  const std::vector<std::string>& Log = Files.Row(0).Log;
  ASSERT_EQ(Log.size(), TFileRow::MaxLogLines);
  EXPECT_EQ(Log.front(), "100");
  EXPECT_EQ(Log.back(), std::to_string(Lines - 1));
  Files.AppendLog(5, "no such row");  // ignored
  Files.ClearLog(0);
  EXPECT_TRUE(Files.Row(0).Log.empty());
}

TEST(FileList, AMovedRowTakesItsNewPlaceAndTheOthersCloseUp) {
  const struct {
    int From, To;
    const char* Order;  // the rows' names afterwards; empty when refused
  } Cases[] = {{0, 1, "bacd"}, {3, 2, "abdc"}, {0, 3, "bcda"}, {3, 0, "dabc"}, {1, 1, ""}, {-1, 0, ""}, {0, 4, ""}};
  for (const auto& Case : Cases) {
    TFileList Files;
    for (const char* Name : {"a", "b", "c", "d"}) {
      TFileRow Row;
      Row.FileName = Name;
      Files.Append(Row);
    }
    int Changes = 0;
    Files.OnChanged = [&Changes] { ++Changes; };
    const bool Moved = Files.Move(Case.From, Case.To);
    std::string Order;
    for (const TFileRow& Row : Files.Rows()) Order += Row.FileName;
    EXPECT_EQ(Moved, *Case.Order != '\0') << Case.From << " to " << Case.To;
    EXPECT_EQ(Order, Moved ? Case.Order : "abcd") << Case.From << " to " << Case.To;
    EXPECT_EQ(Changes, Moved ? 1 : 0);
  }
}

}  // namespace
