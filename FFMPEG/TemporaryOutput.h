#pragma once
// An output file is written under a temporary name beside its target, "<target>.vantaro-XXXXXX",
// and takes the target's name only when its run ends with a file. While it is written its writer
// holds an advisory lock on it, so that any later run, in this process or another, can tell a
// temporary file whose writer is gone (killed, crashed, its machine restarted) from one still being
// written, and remove only the first kind.

#include <string>
#include <system_error>

// True for a name that the temporary files of outputs have: "<anything>.vantaro-" and six letters
// or digits.
bool IsTemporaryOutputName(const std::string& FileName);

// Removes the temporary outputs in Folder whose writers are gone; those still locked stay. Returns
// how many it removed.
int RemoveAbandonedOutputs(const std::string& Folder);

// How a finished temporary file takes its target's name.
enum class TPlacement {
  Replace,       // an existing file of that name is replaced (the engine's default)
  NextFreeName,  // an existing file stays: the output takes "<name>-1.<ext>", "-2" ... instead
  OnlyIfFree     // an existing file stays and the output is not placed (a run cut short)
};

// What the log and a row say of a placed output: one that took another name than Target, because
// a file took that name meanwhile; one that could not be placed, with the system's reason.
std::string OtherNameText(const std::string& Placed, const std::string& Target);
std::string NotPlacedText(const std::string& Target, const std::error_code& Error);

// One temporary output: created and locked by Create, put in place by Place, removed by the
// destructor (or Discard) when it was not placed. Owns its lock: moving it moves the lock.
class TTemporaryOutput {
 public:
  TTemporaryOutput() = default;
  TTemporaryOutput(TTemporaryOutput&& Other) noexcept;
  TTemporaryOutput& operator=(TTemporaryOutput&& Other) noexcept;
  TTemporaryOutput(const TTemporaryOutput&) = delete;
  TTemporaryOutput& operator=(const TTemporaryOutput&) = delete;
  ~TTemporaryOutput() { Discard(); }

  // Creates and locks a new temporary file beside Target, with the permissions Target has or,
  // when there is none, would get. Abandoned temporary files beside it are removed first. False
  // with the reason in Error when it cannot be created.
  bool Create(const std::string& Target, std::error_code& Error);

  bool Active() const { return !FName.empty(); }
  const std::string& Name() const { return FName; }
  const std::string& Target() const { return FTarget; }

  // Gives the file its target's name as Mode says, atomically: a file that appears under that name
  // meanwhile is never replaced unknowingly. Returns the name the file took (the target's, or a
  // numbered one), or an empty text with the reason in Error; the temporary file then stays until
  // Discard.
  std::string Place(TPlacement Mode, std::error_code& Error);

  // Removes the temporary file (when not placed) and lets go of its lock.
  void Discard();

 private:
  std::string FTarget, FName;
  int FLock = -1;  // the open temporary file, locked while this holds it
};
