/*
 * Keeps the file list's rows in order and sends each change through one path: check the index,
 * change the row, tell Observer, then call OnChanged. Inserts, removals and moves are bracketed by
 * an about-to call and a done call, and cell edits go through RowChanged. Setters that find the
 * value already in place return before either callback fires. The Progress cell and
 * ProgressPercent are kept in step: SetProgressPercent writes both, while SetCell and an
 * unreadable Refresh reset the percentage to -1.
 */
#include "FileList.h"

#include <algorithm>
#include <stdexcept>

const char* FileColumnCaption(TFileColumn Column) {
  static const char* const Captions[fcColumnCount] = {"File Name", "Video Size", "Frame Rate", "Duration",
                                                      "Output",    "Progress",   "Frames",     "Time Left"};
  // fcColumnCount itself is rejected here, as is any value cast into the enum from outside its
  // range.
  if (Column < 0 || Column >= fcColumnCount) throw std::out_of_range("No such file list column");
  return Captions[Column];
}

// Reuses the mutable overload, so the column switch lives in one place; the row is not written
// through it.
const std::string& TFileRow::Cell(TFileColumn Column) const { return const_cast<TFileRow*>(this)->Cell(Column); }

std::string& TFileRow::Cell(TFileColumn Column) {
  switch (Column) {
    case fcFileName:
      return FileName;
    case fcVideoSize:
      return VideoSize;
    case fcFrameRate:
      return FrameRate;
    case fcDuration:
      return Duration;
    case fcOutput:
      return Output;
    case fcProgress:
      return Progress;
    case fcFrames:
      return Frames;
    case fcTimeLeft:
      return TimeLeft;
    default:
      throw std::out_of_range("No such file list column");
  }
}

// Any Id the caller set is overwritten. The counter starts at 0 and is raised before use, so the
// first row gets 1 and Id 0 never names a row.
int TFileList::Append(TFileRow Row) {
  const int Index = Count();
  Row.Id = ++FLastId;
  // The row's index is Count before the push, so First and Last are the same single index.
  if (Observer) Observer->RowsAboutToBeInserted(Index, Index);
  FRows.push_back(std::move(Row));
  if (Observer) Observer->RowsInserted();
  if (OnChanged) OnChanged();
  return Index;
}

// This is a linear search. Indexes shift on Move and Remove, so callers keep the Id and look the
// index up each time.
int TFileList::IndexOf(uint64_t Id) const {
  for (std::size_t I = 0; I < FRows.size(); ++I)
    if (FRows[I].Id == Id) return static_cast<int>(I);
  return -1;
}

void TFileList::Remove(int Index) {
  if (Index < 0 || Index >= Count()) return;
  if (Observer) Observer->RowsAboutToBeRemoved(Index, Index);
  FRows.erase(FRows.begin() + Index);
  if (Observer) Observer->RowsRemoved();
  if (OnChanged) OnChanged();
}

void TFileList::RemoveAll() {
  // Returning here keeps the observer from ever getting the range 0 to -1.
  if (FRows.empty()) return;
  if (Observer) Observer->RowsAboutToBeRemoved(0, Count() - 1);
  FRows.clear();
  if (Observer) Observer->RowsRemoved();
  if (OnChanged) OnChanged();
}

bool TFileList::Move(int From, int To) {
  // To is the row's index after the move, not a place between rows.
  if (From < 0 || From >= Count() || To < 0 || To >= Count() || From == To) return false;
  if (Observer) Observer->RowAboutToBeMoved(From, To);
  const auto First = FRows.begin();
  // For rows ABCD with From 1 and To 3, the first rotate gives ACDB, which puts B at index 3. With
  // From 3 and To 1, the second rotate gives ADBC, which puts D at index 1.
  if (From < To)
    std::rotate(First + From, First + From + 1, First + To + 1);
  else
    std::rotate(First + To, First + From, First + From + 1);
  if (Observer) Observer->RowMoved();
  if (OnChanged) OnChanged();
  return true;
}

void TFileList::Changed(int Index) {
  if (Observer) Observer->RowChanged(Index);
  if (OnChanged) OnChanged();
}

void TFileList::SetCell(int Index, TFileColumn Column, const std::string& Text) {
  if (Index < 0 || Index >= Count()) return;
  TFileRow& Row = FRows[static_cast<std::size_t>(Index)];
  std::string& Cell = Row.Cell(Column);
  // The text alone can match while the state differs. After SetProgressPercent(42), SetCell with
  // "42%" still has to go through so that ProgressPercent becomes -1 and a bar view stops drawing
  // a bar.
  const bool PercentGone = Column == fcProgress && Row.ProgressPercent >= 0;
  if (Cell == Text && !PercentGone) return;
  Cell = Text;
  if (Column == fcProgress) Row.ProgressPercent = -1;
  Changed(Index);
}

void TFileList::SetProgressPercent(int Index, int Percent) {
  if (Index < 0 || Index >= Count()) return;
  TFileRow& Row = FRows[static_cast<std::size_t>(Index)];
  // Out-of-range input is clamped, so 130 is shown as "100%".
  Percent = std::clamp(Percent, 0, 100);
  const std::string Text = std::to_string(Percent) + "%";
  if (Row.Progress == Text && Row.ProgressPercent == Percent) return;
  Row.Progress = Text;
  Row.ProgressPercent = Percent;
  Changed(Index);
}

void TFileList::SetChecked(int Index, bool Checked) {
  if (Index < 0 || Index >= Count()) return;
  TFileRow& Row = FRows[static_cast<std::size_t>(Index)];
  if (Row.Checked == Checked) return;
  Row.Checked = Checked;
  Changed(Index);
}

void TFileList::SetAllChecked(bool Checked) {
  // Only rows whose mark flips send a notification.
  for (int I = 0; I < Count(); ++I) SetChecked(I, Checked);
}

void TFileList::EmptyColumn(TFileColumn Column) { FillColumn(Column, ""); }

void TFileList::FillColumn(TFileColumn Column, const std::string& Text) {
  // Each row goes through SetCell, so filling fcProgress also resets every row's ProgressPercent.
  for (int I = 0; I < Count(); ++I) SetCell(I, Column, Text);
}

// OutputPath is in no column, so only OnChanged is called and the observer is not told.
void TFileList::SetOutputPath(int Index, const std::string& Path) {
  if (Index < 0 || Index >= Count()) return;
  FRows[static_cast<std::size_t>(Index)].OutputPath = Path;
  if (OnChanged) OnChanged();
}

void TFileList::SetStartedAt(int Index, int64_t Microseconds) {
  if (Index < 0 || Index >= Count()) return;
  FRows[static_cast<std::size_t>(Index)].StartedAt = Microseconds;
  if (OnChanged) OnChanged();
}

void TFileList::Refresh(int Index, const TFileRow& Probed) {
  if (Index < 0 || Index >= Count()) return;
  TFileRow& Row = FRows[static_cast<std::size_t>(Index)];
  // The probe marks an unreadable file by putting "Error" in its Progress text.
  const bool Readable = Probed.Progress != "Error";
  if (Row.VideoSize == Probed.VideoSize && Row.FrameRate == Probed.FrameRate && Row.Duration == Probed.Duration &&
      Row.DurationMicroseconds == Probed.DurationMicroseconds && Row.Tags == Probed.Tags &&
      Readable == (Row.Progress != "Error"))
    return;
  Row.VideoSize = Probed.VideoSize;
  Row.FrameRate = Probed.FrameRate;
  Row.Duration = Probed.Duration;
  Row.DurationMicroseconds = Probed.DurationMicroseconds;
  Row.Tags = Probed.Tags;
  // There are three cases. A file that is now unreadable loses its Output and gets "Error". A file
  // that reads again after an "Error" takes the probe's Output and an empty Progress. A file that
  // was readable and still is keeps its Output and Progress, so a shown result such as "Done"
  // stays.
  if (!Readable) {
    Row.Output.clear();
    Row.Progress = "Error";
    Row.ProgressPercent = -1;
    Row.FailReason = Probed.FailReason;
  } else if (Row.Progress == "Error") {
    // The file reads again: nothing of the failed reading is true any more.
    Row.Output = Probed.Output;
    Row.Progress.clear();
    Row.FailReason = Probed.FailReason;
  }
  Changed(Index);
}

void TFileList::SetFailReason(int Index, const std::string& Reason) {
  if (Index < 0 || Index >= Count()) return;
  // The observer is told even when the reason is unchanged.
  FRows[static_cast<std::size_t>(Index)].FailReason = Reason;
  Changed(Index);
}

void TFileList::SetWarning(int Index, const std::string& Warning) {
  if (Index < 0 || Index >= Count()) return;
  FRows[static_cast<std::size_t>(Index)].Warning = Warning;
  Changed(Index);
}

void TFileList::AppendLog(int Index, const std::string& Line) {
  if (Index < 0 || Index >= Count()) return;
  std::vector<std::string>& Log = FRows[static_cast<std::size_t>(Index)].Log;
  // A long conversion can log a line per second for hours: keep the end, where failures show.
  if (Log.size() >= TFileRow::MaxLogLines)
    Log.erase(Log.begin(), Log.begin() + (Log.size() - TFileRow::MaxLogLines + 1));
  // With the log at exactly 500 lines, the erase removes 500 - 500 + 1 = 1 line, and the push
  // brings it back to 500. A longer log is cut down in one step.
  Log.push_back(Line);
}

void TFileList::ClearLog(int Index) {
  // No callback fires, since the log is in no column.
  if (Index >= 0 && Index < Count()) FRows[static_cast<std::size_t>(Index)].Log.clear();
}
