#pragma once
// The rows of the file list: one per added file, with the cells the window shows. The list tells an
// observer (the window's model) about every change, so the window never keeps a copy of its own.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "FileTags.h"

// The columns in the order the window shows them.
enum TFileColumn {
  fcFileName,
  fcVideoSize,
  fcFrameRate,
  fcDuration,
  fcOutput,
  fcProgress,
  fcFrames,
  fcTimeLeft,
  fcColumnCount
};

// The column captions, in TFileColumn order.
const char* FileColumnCaption(TFileColumn Column);

// What the check of an output decoded against what the engine wrote into it.
struct TOutputCheckFigures {
  bool Done = false;                                  // the output was checked
  int64_t PicturesDecoded = 0, PicturesWritten = -1;  // -1: no pictures written
  int64_t SamplesDecoded = 0, SamplesWritten = -1;    // -1: no sound, or copied packets
  int64_t PictureLength = 0, SoundLength = 0;         // microseconds, from the decoded frames
  std::string Error;                                  // the first decoding fault, or empty
  // The packets were decoded as they were written and the file read back held the same; false
  // where the file itself was decoded.
  bool WhileWritten = false;
};

struct TFileRow {
  std::string FileName;  // the row caption: the path as it was given, the file system's bytes
  bool Checked = true;
  std::string VideoSize, FrameRate, Duration, Output, Progress, Frames, TimeLeft;
  // The percentage the "Progress" cell shows, for a view that draws it as a bar; -1 while the cell
  // shows anything else ("Done", "Fail", nothing).
  int ProgressPercent = -1;

  // Not shown in a column: the file's length (microseconds, 0 when unknown), where the last
  // conversion of the row wrote, and why it failed.
  int64_t DurationMicroseconds = 0;
  std::string OutputPath;
  std::string FailReason;
  // Why a "Done" row's output needs a look (it is shorter than its input); empty otherwise.
  std::string Warning;
  // The folder this row's output goes to; empty for the queue's output folder.
  std::string OutputFolder;
  // When the row's last conversion started, microseconds since 1970; 0 when it never did. A row
  // whose output was put in place after that moment, and just before the program ended, was done.
  int64_t StartedAt = 0;
  // For the run's record: the engine command of the row's last conversion (as --dry-run prints
  // it), when it ended (microseconds since 1970, 0 when it has not), what the check of its output
  // decoded, and the SHA-256 of its input and output where they were computed on the way (empty
  // otherwise).
  std::string Command;
  int64_t EndedAt = 0;
  TOutputCheckFigures Check;
  std::string InputSha256, OutputSha256;
  // Names the row for as long as it is in the list, wherever it moves; given by the list, never 0.
  // Results of a conversion find their row by it. Not kept across a restart.
  uint64_t Id = 0;
  // The file's own titles as the probe read them: its outputs keep them, its tooltip shows them.
  TFileTags Tags;
  // What the conversion component logged for the row's last conversion, the latest MaxLogLines.
  std::vector<std::string> Log;
  static constexpr std::size_t MaxLogLines = 500;

  const std::string& Cell(TFileColumn Column) const;
  std::string& Cell(TFileColumn Column);
};

// Told about each change of the list, on the thread that made it (the UI thread).
class TFileListObserver {
 public:
  virtual ~TFileListObserver() = default;
  virtual void RowsAboutToBeInserted(int /*First*/, int /*Last*/) {}
  virtual void RowsInserted() {}
  virtual void RowsAboutToBeRemoved(int /*First*/, int /*Last*/) {}
  virtual void RowsRemoved() {}
  virtual void RowChanged(int /*Row*/) {}
  // Row From is about to move to the place of row To (the other rows between close up).
  virtual void RowAboutToBeMoved(int /*From*/, int /*To*/) {}
  virtual void RowMoved() {}
};

class TFileList {
 public:
  int Count() const { return static_cast<int>(FRows.size()); }
  bool IsEmpty() const { return FRows.empty(); }
  const TFileRow& Row(int Index) const { return FRows.at(static_cast<std::size_t>(Index)); }
  const std::vector<TFileRow>& Rows() const { return FRows; }
  // A row to change in place, without telling the observer: for setting rows up before they show.
  TFileRow& EditRow(int Index) { return FRows.at(static_cast<std::size_t>(Index)); }

  // Adds Row at the end with a new Id; its index.
  int Append(TFileRow Row);
  // The index of the row with this Id; -1 when it is no longer in the list.
  int IndexOf(uint64_t Id) const;
  // Out-of-range indexes are ignored.
  void Remove(int Index);
  void RemoveAll();
  // Moves row From to index To, the rows between shifting by one; false when either is out of range
  // or they are the same.
  bool Move(int From, int To);
  // A "Progress" text given here is no percentage: the row's ProgressPercent becomes -1.
  void SetCell(int Index, TFileColumn Column, const std::string& Text);
  // Shows Percent (0 to 100) in the row's "Progress" cell, as "42%" and as its ProgressPercent.
  void SetProgressPercent(int Index, int Percent);
  void SetChecked(int Index, bool Checked);
  void SetAllChecked(bool Checked);
  // Empties one column of every row.
  void EmptyColumn(TFileColumn Column);
  // Writes Text into one column of every row.
  void FillColumn(TFileColumn Column, const std::string& Text);
  void SetOutputPath(int Index, const std::string& Path);
  void SetStartedAt(int Index, int64_t Microseconds);
  // Puts what a new reading of the row's file found (Probed: a row as the add-files step makes it)
  // into row Index: its cells, length and titles, and "Error" with the reason when it cannot be read
  // any more. A result the row shows stays while the file reads.
  void Refresh(int Index, const TFileRow& Probed);
  void SetFailReason(int Index, const std::string& Reason);
  void SetWarning(int Index, const std::string& Warning);
  // Adds one line to the row's log, dropping the oldest beyond MaxLogLines; no column changes.
  void AppendLog(int Index, const std::string& Line);
  void ClearLog(int Index);

  TFileListObserver* Observer = nullptr;
  // Called after every change of what the list keeps (rows, cells, check marks, output paths), after
  // the observer: the kept list writes itself here.
  std::function<void()> OnChanged;

 private:
  void Changed(int Index);
  std::vector<TFileRow> FRows;
  uint64_t FLastId = 0;
};
