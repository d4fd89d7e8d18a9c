#pragma once
// The file list kept across a crash or a restart: every change of the rows is written at once to a
// small text file in the user's state folder, through a temporary file renamed over the old one, so
// that a crash or a power cut leaves either the old list or the new one, never half of one.

#include <functional>
#include <string>
#include <vector>

#include "FileList.h"

// $XDG_STATE_HOME/Kelbrin/Vantaro/file-list, or ~/.local/state/... when that variable is unset or
// not an absolute path.
std::string KeptListPath();

// The rows as the kept file holds them. A converting row keeps no progress, frames or time left:
// they change every moment and come back empty anyway.
std::string KeptListText(const std::vector<TFileRow>& Rows);
// The rows of a kept file's text; false for a text that is not one whole kept list.
bool ReadKeptListText(const std::string& Text, std::vector<TFileRow>& Rows);

// A row that was converting when the program ended: it has an output path but no result yet.
bool WasConverting(const TFileRow& Row);

class TKeptList {
 public:
  explicit TKeptList(std::string Path) : FPath(std::move(Path)) {}

  // The kept rows. Rows that were converting come back with an empty result, and the temporary
  // outputs the engine left beside their targets are removed. A damaged or unreadable file is
  // renamed with the date and gives no rows; Message then says so.
  std::vector<TFileRow> Load();
  std::string Message;

  // Writes Rows unless they are what was written last; false when the file could not be written,
  // with the system's reason in LastError.
  bool Save(const std::vector<TFileRow>& Rows);
  std::string LastError;
  // What the user is told when the list cannot be kept: "The file list cannot be kept: No space left
  // on device" (the rows changed since will not come back after a restart).
  std::string SaveFailedText() const;

  // Fills Files with the kept rows (after the rows it has), then keeps every change of it. When a
  // change cannot be kept, Tell gets SaveFailedText, once until a later change is kept again.
  void Attach(TFileList& Files, std::function<void(const std::string&)> Tell = {});

  const std::string& Path() const { return FPath; }

 private:
  std::string FPath;
  std::string FWritten;  // the text written last, or read at start
};
