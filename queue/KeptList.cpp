/*
 * Keeps the file list across restarts as a tab-separated text file. KeptListText writes a header
 * line, one escaped line of fields per row, and a closing row count; ReadKeptListText accepts only
 * a text that matches that layout whole. TKeptList::Load reads the file at start, resets rows that
 * were mid-conversion, and renames an unreadable file aside. Save writes through a synced
 * temporary file renamed over the list, and writes nothing when the text equals FWritten, the text
 * last written or loaded. Attach loads the rows into a TFileList and installs a saver as its
 * OnChanged, so every change rewrites the whole list.
 */
#include "KeptList.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

#include "OutputCheck.h"
#include "TemporaryOutput.h"
#include "TextHelpers.h"

namespace {

// Version 2 added the time a row's conversion started; version 1 files read as well.
const char* const Header = "Vantaro file list 2";
const char* const HeaderVersion1 = "Vantaro file list 1";
// Version 1 rows lack only the last field, StartedAt, which reading then leaves at "0".
constexpr std::size_t FieldCountVersion1 = 23;
constexpr std::size_t FieldCount = 24;

// Any other progress text on a row with an output path marks a conversion that was under way (see
// WasConverting).
bool IsResult(const std::string& Progress) {
  return Progress == "Done" || Progress == "Fail" || Progress == "Abort" || Progress == "Skipped";
}

// Only backslash, tab, CR and LF are escaped, so a field can never hold the tab that splits fields
// or the line end that splits rows. For example, a TAB b is written as a, backslash, t, b.
std::string Escape(const std::string& Text) {
  std::string Out;
  for (const char C : Text) {
    switch (C) {
      case '\\':
        Out += "\\\\";
        break;
      case '\t':
        Out += "\\t";
        break;
      case '\n':
        Out += "\\n";
        break;
      case '\r':
        Out += "\\r";
        break;
      default:
        Out += C;
    }
  }
  return Out;
}

// Reverses Escape. A lone backslash at the end, or a backslash before any other letter, returns
// false, and that makes the whole list unreadable.
bool Unescape(const std::string& Text, std::string& Out) {
  Out.clear();
  for (std::size_t I = 0; I < Text.size(); ++I) {
    if (Text[I] != '\\') {
      Out += Text[I];
      continue;
    }
    if (++I == Text.size()) return false;
    switch (Text[I]) {
      case '\\':
        Out += '\\';
        break;
      case 't':
        Out += '\t';
        break;
      case 'n':
        Out += '\n';
        break;
      case 'r':
        Out += '\r';
        break;
      default:
        return false;
    }
  }
  return true;
}

// A whole decimal number in [Low, High]; nothing else.
template <typename T>
bool ReadNumber(const std::string& Text, T Low, T High, T& Value) {
  // 20 characters allow the 19 digits of INT64_MAX plus a sign.
  if (Text.empty() || Text.size() > 20) return false;
  char* End = nullptr;
  errno = 0;
  const long long Number = std::strtoll(Text.c_str(), &End, 10);
  // *End must be the terminator, so "12x" fails. errno catches values past the range of long long.
  // cmp_less and cmp_greater compare across signedness, so a negative number checked against a
  // size_t range fails instead of wrapping.
  if (errno != 0 || *End != '\0' || std::cmp_less(Number, Low) || std::cmp_greater(Number, High)) return false;
  Value = static_cast<T>(Number);
  return true;
}

// Every tab starts a new field: "a\t\tb" gives three fields with an empty middle one, and an empty
// line gives one empty field.
std::vector<std::string> SplitTabs(const std::string& Line) {
  std::vector<std::string> Fields;
  std::size_t Start = 0;
  for (;;) {
    const std::size_t Tab = Line.find('\t', Start);
    Fields.push_back(Line.substr(Start, Tab == std::string::npos ? std::string::npos : Tab - Start));
    if (Tab == std::string::npos) return Fields;
    Start = Tab + 1;
  }
}

// A row that was converting when the program ended, but whose output had been put in place: the
// program ended in the moment between the file taking its name and the row's result being kept.
bool OutputPlacedBeforeTheEnd(const TFileRow& Row) {
  // StartedAt is in microseconds; 0 means no start time was kept, as in every version 1 row.
  if (Row.StartedAt <= 0) return false;
  struct stat Output {};
  if (stat(Row.OutputPath.c_str(), &Output) != 0 || !S_ISREG(Output.st_mode)) return false;
  // An earlier file of that name is older than the run; some file systems keep whole seconds only.
  const int64_t Modified = int64_t{Output.st_mtim.tv_sec} * 1000000 + Output.st_mtim.tv_nsec / 1000;
  // The 2,000,000 µs slack lets an mtime rounded down to whole seconds still count. The output
  // must also pass OutputHoldsInput against the trimmed input name.
  return Modified >= Row.StartedAt - 2000000 && OutputHoldsInput(Trim(Row.FileName), Row.OutputPath);
}

// Local time to the second, in digits with one dash, for use in a file name.
std::string DateStamp() {
  const std::time_t Now = std::time(nullptr);
  std::tm Local{};
  localtime_r(&Now, &Local);
  char Text[32];
  std::strftime(Text, sizeof Text, "%Y%m%d-%H%M%S", &Local);
  return Text;
}

}  // namespace

// A relative XDG_STATE_HOME is ignored. With HOME unset as well, the path becomes relative, under
// .local/state in the working folder.
std::string KeptListPath() {
  std::filesystem::path Folder;
  const char* State = std::getenv("XDG_STATE_HOME");
  if (State && State[0] == '/') {
    Folder = State;
  } else {
    const char* Home = std::getenv("HOME");
    Folder = std::filesystem::path(Home ? Home : "") / ".local" / "state";
  }
  return (Folder / "Kelbrin" / "Vantaro" / "file-list").string();
}

bool WasConverting(const TFileRow& Row) { return !Row.OutputPath.empty() && !IsResult(Row.Progress); }

std::string KeptListText(const std::vector<TFileRow>& Rows) {
  std::string Text = std::string(Header) + "\n";
  for (const TFileRow& Row : Rows) {
    // A converting row writes empty progress, frames and time left and a percent of -1. Its text
    // therefore stays the same while those values tick, and Save can skip the write.
    const bool Converting = WasConverting(Row);
    const std::string Progress = Converting ? "" : Row.Progress;
    const int Percent = Converting ? -1 : Row.ProgressPercent;
    const TFileTags& Tags = Row.Tags;
    const std::string Fields[FieldCount] = {Row.FileName,
                                            Row.Checked ? "1" : "0",
                                            Row.VideoSize,
                                            Row.FrameRate,
                                            Row.Duration,
                                            Row.Output,
                                            Progress,
                                            std::to_string(Percent),
                                            Converting ? "" : Row.Frames,
                                            Converting ? "" : Row.TimeLeft,
                                            std::to_string(Row.DurationMicroseconds),
                                            Row.OutputPath,
                                            Row.FailReason,
                                            Row.Warning,
                                            Row.OutputFolder,
                                            Tags.Title,
                                            Tags.Author,
                                            Tags.Copyright,
                                            Tags.Comment,
                                            Tags.Album,
                                            Tags.Genre,
                                            std::to_string(Tags.Year),
                                            std::to_string(Tags.Track),
                                            std::to_string(Row.StartedAt)};
    // Fields are joined by tabs with none after the last, so each row has exactly one tab fewer
    // than its field count.
    for (std::size_t I = 0; I < FieldCount; ++I) Text += (I ? "\t" : "") + Escape(Fields[I]);
    Text += "\n";
  }
  // The row count last: a file cut short anywhere lacks it or disagrees with it.
  return Text + "end " + std::to_string(Rows.size()) + "\n";
}

bool ReadKeptListText(const std::string& Text, std::vector<TFileRow>& Rows) {
  Rows.clear();
  std::istringstream Lines(Text);
  std::string Line;
  // The header decides the field count every row must have: 24 for version 2, 23 for version 1.
  if (!std::getline(Lines, Line) || (Line != Header && Line != HeaderVersion1)) return false;
  const std::size_t Fields = Line == Header ? FieldCount : FieldCountVersion1;
  while (std::getline(Lines, Line)) {
    // The end line must carry the number of rows read so far, be the last line, and be followed by
    // a final newline. For example, "end 3" after three rows passes.
    if (Line.rfind("end ", 0) == 0) {
      std::size_t Count = 0;
      std::string Rest;
      return ReadNumber<std::size_t>(Line.substr(4), 0, 1000000, Count) && Count == Rows.size() &&
             !std::getline(Lines, Rest) && Lines.eof() && Text.back() == '\n';
    }
    const std::vector<std::string> Raw = SplitTabs(Line);
    if (Raw.size() != Fields) return false;
    std::string F[FieldCount] = {};
    // In a version 1 row only F[0] to F[22] are filled; F[23] keeps "0" so that StartedAt reads as
    // 0.
    F[FieldCount - 1] = "0";
    for (std::size_t I = 0; I < Fields; ++I)
      if (!Unescape(Raw[I], F[I])) return false;
    TFileRow Row;
    // Checked must be exactly "0" or "1"; any other text rejects the list.
    if (F[1] != "0" && F[1] != "1") return false;
    Row.FileName = F[0];
    Row.Checked = F[1] == "1";
    Row.VideoSize = F[2];
    Row.FrameRate = F[3];
    Row.Duration = F[4];
    Row.Output = F[5];
    Row.Progress = F[6];
    Row.Frames = F[8];
    Row.TimeLeft = F[9];
    Row.OutputPath = F[11];
    Row.FailReason = F[12];
    Row.Warning = F[13];
    Row.OutputFolder = F[14];
    Row.Tags.Title = F[15];
    Row.Tags.Author = F[16];
    Row.Tags.Copyright = F[17];
    Row.Tags.Comment = F[18];
    Row.Tags.Album = F[19];
    Row.Tags.Genre = F[20];
    // A percent of -1 means none. The durations, year, track and start time must be 0 or more.
    if (!ReadNumber(F[7], -1, 100, Row.ProgressPercent) ||
        !ReadNumber<int64_t>(F[10], 0, INT64_MAX, Row.DurationMicroseconds) ||
        !ReadNumber<int32_t>(F[21], 0, INT32_MAX, Row.Tags.Year) ||
        !ReadNumber<int32_t>(F[22], 0, INT32_MAX, Row.Tags.Track) ||
        !ReadNumber<int64_t>(F[23], 0, INT64_MAX, Row.StartedAt))
      return false;
    Rows.push_back(std::move(Row));
  }
  // The lines ran out without an end line, so the text was cut short.
  return false;
}

std::vector<TFileRow> TKeptList::Load() {
  Message.clear();
  std::error_code Error;
  // No file yet, as on a first start, gives no rows and no message.
  if (!std::filesystem::exists(FPath, Error)) return {};
  std::ifstream File(FPath, std::ios::binary);
  std::ostringstream Text;
  Text << File.rdbuf();
  std::vector<TFileRow> Rows;
  // A read failure and a text that fails any check are handled alike: the file is set aside.
  if (!File.fail() && !File.bad() && ReadKeptListText(Text.str(), Rows)) {
    for (TFileRow& Row : Rows) {
      if (!WasConverting(Row)) continue;
      // The engine's temporary output of that run: its writer is gone, unless another program
      // writes there now, whose file keeps its lock.
      RemoveAbandonedOutputs(std::filesystem::path(Row.OutputPath).parent_path().string());
      // The row is Done only if its output is found complete and dated after the row's start.
      // Otherwise its result is empty, as for a row not yet converted.
      Row.Progress = OutputPlacedBeforeTheEnd(Row) ? "Done" : "";
      Row.ProgressPercent = -1;
      Row.Frames.clear();
      Row.TimeLeft.clear();
    }
    // FWritten is the text of the rows after this reset, not the file's text, so the first Save
    // writes only when the two differ.
    FWritten = KeptListText(Rows);
    return Rows;
  }
  // Never read it again, never write over it: the user may want it.
  const std::string Aside = FPath + ".damaged-" + DateStamp();
  // When the rename fails, the file keeps its name and the message names no other path.
  std::filesystem::rename(FPath, Aside, Error);
  Message = Error ? "The kept file list could not be read."
                  : "The kept file list could not be read; it was set aside as " + Aside + ".";
  return {};
}

bool TKeptList::Save(const std::vector<TFileRow>& Rows) {
  std::string Text = KeptListText(Rows);
  // Equal text means nothing changed since the last write or the load, and no file is touched.
  if (Text == FWritten) return true;
  const auto Fail = [this](int Code) {
    LastError = std::strerror(Code);
    return false;
  };
  std::error_code Error;
  const std::filesystem::path Target(FPath);
  // Its error is not checked here; if the folder is missing, mkostemp fails next and reports the
  // reason.
  std::filesystem::create_directories(Target.parent_path(), Error);
  std::string Temporary = FPath + ".XXXXXX";
  // mkostemp fills in the six X's with a new unique name in the list's own folder. The rename
  // below therefore stays on one file system and swaps the list in one step.
  const int Descriptor = mkostemp(Temporary.data(), O_CLOEXEC);
  if (Descriptor < 0) return Fail(errno);
  std::size_t Written = 0;
  int WriteError = 0;
  // write may take fewer bytes than asked, so the loop goes on from where it stopped. It retries
  // on EINTR and treats a write of 0 bytes as a full disk (ENOSPC).
  while (Written < Text.size()) {
    const ssize_t Count = write(Descriptor, Text.data() + Written, Text.size() - Written);
    if (Count < 0 && errno == EINTR) continue;
    if (Count <= 0) {
      WriteError = Count < 0 ? errno : ENOSPC;
      break;
    }
    Written += static_cast<std::size_t>(Count);
  }
  // On disk before it takes the list's name: a power cut must not leave an empty list behind.
  if (WriteError == 0 && fsync(Descriptor) != 0) WriteError = errno;
  // close runs even after a failure. Its error counts only when nothing failed before it.
  if (close(Descriptor) != 0 && WriteError == 0) WriteError = errno;
  if (WriteError != 0) {
    std::filesystem::remove(Temporary, Error);
    return Fail(WriteError);
  }
  // On failure the temporary file is removed, so failed saves leave no stray files beside the
  // list.
  if (rename(Temporary.c_str(), FPath.c_str()) != 0) {
    const int RenameError = errno;
    std::filesystem::remove(Temporary, Error);
    return Fail(RenameError);
  }
  FWritten = std::move(Text);
  return true;
}

void TKeptList::Attach(TFileList& Files, std::function<void(const std::string&)> Tell) {
  // Loaded rows are appended after any rows Files already holds.
  for (TFileRow& Row : Load()) Files.Append(std::move(Row));
  // Every change writes the whole list: once writing works again, nothing added meanwhile is lost.
  bool Told = false;
  // Told is captured by value in a mutable lambda, so each copy carries its own flag. The copy
  // stored in OnChanged starts from the flag that the first call below left.
  auto SaveAndTell = [this, &Files, Tell = std::move(Tell), Told]() mutable {
    if (Save(Files.Rows())) {
      Told = false;
    } else if (!Told) {
      Told = true;
      // A run of failures tells the user once; a later successful save clears Told, so the next
      // failure is told again.
      if (Tell) Tell(SaveFailedText());
    }
  };
  // Written once at once, so the rows Load reset reach the file even if nothing changes
  // afterwards.
  SaveAndTell();
  Files.OnChanged = SaveAndTell;
}

std::string TKeptList::SaveFailedText() const { return "The file list cannot be kept: " + LastError; }
