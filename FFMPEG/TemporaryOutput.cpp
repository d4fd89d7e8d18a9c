#include "TemporaryOutput.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <utility>

namespace {

constexpr const char* Marker = ".vantaro-";
constexpr std::size_t RandomLength = 6;  // the XXXXXX of mkstemp

// The process's file creation mask, read without changing it (umask() would, for every thread).
mode_t CurrentUmask() {
  std::ifstream Status("/proc/self/status");
  std::string Line;
  while (std::getline(Status, Line))
    if (Line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::strtol(Line.c_str() + 6, nullptr, 8));
  return 022;
}

bool SameFile(const struct stat& A, const struct stat& B) { return A.st_dev == B.st_dev && A.st_ino == B.st_ino; }

// Renames From to To unless To exists (then EEXIST). Where the file system cannot say so in one
// step, a hard link does the same; where it has no hard links either, the check comes just before
// the rename, the best it allows.
int MoveWithoutReplacing(const std::string& From, const std::string& To) {
  if (renameat2(AT_FDCWD, From.c_str(), AT_FDCWD, To.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
  if (link(From.c_str(), To.c_str()) == 0) {
    unlink(From.c_str());
    return 0;
  }
  if (errno == EEXIST) return EEXIST;
  if (errno != EPERM && errno != ENOTSUP && errno != EMLINK) return errno;
  struct stat Existing {};
  if (lstat(To.c_str(), &Existing) == 0) return EEXIST;
  return rename(From.c_str(), To.c_str()) == 0 ? 0 : errno;
}

// "clip.avi" -> "clip-3.avi", as the queue numbers its output names.
std::string NumberedName(const std::string& Target, int Number) {
  const std::filesystem::path Path(Target);
  return (Path.parent_path() / (Path.stem().string() + "-" + std::to_string(Number) + Path.extension().string()))
      .string();
}

}  // namespace

bool IsTemporaryOutputName(const std::string& FileName) {
  const std::size_t At = FileName.rfind(Marker);
  if (At == std::string::npos || At == 0 ||
      FileName.size() != At + std::char_traits<char>::length(Marker) + RandomLength)
    return false;
  for (std::size_t I = FileName.size() - RandomLength; I < FileName.size(); ++I)
    if (!std::isalnum(static_cast<unsigned char>(FileName[I]))) return false;
  return true;
}

int RemoveAbandonedOutputs(const std::string& Folder) {
  DIR* const Directory = opendir(Folder.empty() ? "." : Folder.c_str());
  if (!Directory) return 0;
  const int FolderFd = dirfd(Directory);
  int Removed = 0;
  while (const dirent* Entry = readdir(Directory)) {
    const std::string Name = Entry->d_name;
    if (!IsTemporaryOutputName(Name)) continue;
    // Never follows a link, never waits on a pipe: only a regular file can be one of ours.
    const int Fd = openat(FolderFd, Name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (Fd < 0) continue;
    struct stat Opened {};
    struct stat Named {};
    // A writer holds the lock for as long as it writes: a lock we can take means it is gone.
    if (fstat(Fd, &Opened) == 0 && S_ISREG(Opened.st_mode) && flock(Fd, LOCK_EX | LOCK_NB) == 0 &&
        fstatat(FolderFd, Name.c_str(), &Named, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(Opened, Named) &&
        unlinkat(FolderFd, Name.c_str(), 0) == 0)
      ++Removed;
    close(Fd);
  }
  closedir(Directory);
  return Removed;
}

TTemporaryOutput::TTemporaryOutput(TTemporaryOutput&& Other) noexcept
    : FTarget(std::move(Other.FTarget)), FName(std::exchange(Other.FName, {})), FLock(std::exchange(Other.FLock, -1)) {}

TTemporaryOutput& TTemporaryOutput::operator=(TTemporaryOutput&& Other) noexcept {
  if (this != &Other) {
    Discard();
    FTarget = std::move(Other.FTarget);
    FName = std::exchange(Other.FName, {});
    FLock = std::exchange(Other.FLock, -1);
  }
  return *this;
}

bool TTemporaryOutput::Create(const std::string& Target, std::error_code& Error) {
  Discard();
  Error.clear();
  const std::string Folder = std::filesystem::path(Target).parent_path().string();
  RemoveAbandonedOutputs(Folder);
  struct stat Existing {};
  const mode_t Mode = stat(Target.c_str(), &Existing) == 0 ? (Existing.st_mode & 07777) : (0666 & ~CurrentUmask());
  // Another run's clean-up may take the new file between its creation and its lock: then it is
  // gone from the folder, and a new one is made.
  for (int Attempt = 0; Attempt < 8; ++Attempt) {
    std::string Name = Target + Marker + std::string(RandomLength, 'X');
    const int Fd = mkostemp(Name.data(), O_CLOEXEC);
    if (Fd < 0) {
      Error.assign(errno, std::generic_category());
      return false;
    }
    struct stat Opened {};
    struct stat Named {};
    // A file system without locks (some network and FUSE ones) lets nobody take one: no run can tell
    // an abandoned file there, and none removes it, this one included.
    const bool Locked = flock(Fd, LOCK_EX) == 0 || (errno != EINTR && errno != EWOULDBLOCK);
    if (Locked && fstat(Fd, &Opened) == 0 && lstat(Name.c_str(), &Named) == 0 && SameFile(Opened, Named)) {
      // The file that takes the output's name gets the permissions the output would have had.
      fchmod(Fd, Mode);
      FTarget = Target;
      FName = std::move(Name);
      FLock = Fd;
      return true;
    }
    close(Fd);
  }
  Error = std::make_error_code(std::errc::resource_unavailable_try_again);
  return false;
}

std::string TTemporaryOutput::Place(TPlacement Mode, std::error_code& Error) {
  Error.clear();
  if (!Active()) {
    Error = std::make_error_code(std::errc::no_such_file_or_directory);
    return {};
  }
  std::string Placed;
  if (Mode == TPlacement::Replace) {
    if (rename(FName.c_str(), FTarget.c_str()) == 0)
      Placed = FTarget;
    else
      Error.assign(errno, std::generic_category());
  } else {
    for (int Number = 0; Placed.empty() && !Error; ++Number) {
      const std::string Candidate = Number == 0 ? FTarget : NumberedName(FTarget, Number);
      const int Result = MoveWithoutReplacing(FName, Candidate);
      if (Result == 0)
        Placed = Candidate;
      else if (Result != EEXIST || Mode == TPlacement::OnlyIfFree || Number >= 100000)
        Error.assign(Result, std::generic_category());
    }
  }
  if (Placed.empty()) return {};
  FName.clear();
  Discard();  // lets go of the lock
  return Placed;
}

std::string OtherNameText(const std::string& Placed, const std::string& Target) {
  return "The output was written as '" + Placed + "': '" + Target + "' appeared meanwhile";
}

std::string NotPlacedText(const std::string& Target, const std::error_code& Error) {
  return "Could not write '" + Target + "': " + Error.message();
}

void TTemporaryOutput::Discard() {
  // Removed before the lock goes, so that no one ever sees it unlocked.
  if (!FName.empty()) unlink(FName.c_str());
  FName.clear();
  if (FLock >= 0) close(FLock);
  FLock = -1;
}
