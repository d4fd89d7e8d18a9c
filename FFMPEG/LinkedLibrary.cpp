/*
 * Checks the codec libraries' versions rather than loading them: Load records whether the
 * versioned file name is used, then, once per library until Unload clears the flag, compares the
 * runtime major version with the one built against, through CheckLibraryVersion.
 */
#include "LinkedLibrary.h"

#include <cstdio>

TLinkedLibrary::TLinkedLibrary(const char* VersionedName, const char* PlainName, int BuiltMajor,
                               unsigned (*RuntimeVersion)())
    : FVersionedName(VersionedName), FPlainName(PlainName), FBuiltMajor(BuiltMajor), FRuntimeVersion(RuntimeVersion) {}

std::string TLinkedLibrary::LibraryFileName() const {
  if (!FVersioned) return FPlainName;
  char Name[128];
  // The pattern gets the built major, so "libavcodec.so.%d" with 60 gives "libavcodec.so.60".
  std::snprintf(Name, sizeof Name, FVersionedName, FBuiltMajor);
  return Name;
}

bool TLinkedLibrary::Load(std::string& ErrorText, bool Versioned, bool /*RegisterAll*/) {
  FVersioned = Versioned;
  // FVersioned is set before this early return, so a later call still changes the name reported.
  if (FLoaded) return true;
  std::string Error;
  if (FRuntimeVersion && !CheckLibraryVersion(LibraryFileName(), FRuntimeVersion(), FBuiltMajor, Error)) {
    FLastError = Error;
    ErrorText = Error;
    return false;
  }
  FLoaded = true;
  return true;
}

void TLinkedLibrary::Unload() { FLoaded = false; }

bool CheckLibraryVersion(const std::string& FileName, unsigned LoadedVersion, int BuiltMajor, std::string& ErrorText) {
  // The packed version keeps major from bit 16 up: 0x3C0310 is 60.3.16, major 60.
  const int Major = static_cast<int>(LoadedVersion >> 16);
  if (Major == BuiltMajor) return true;
  char Reason[160];
  std::snprintf(Reason, sizeof Reason, "version %u.%u.%u is installed, this program needs major version %d",
                LoadedVersion >> 16, (LoadedVersion >> 8) & 0xFF, LoadedVersion & 0xFF, BuiltMajor);
  ErrorText = "Load libraray " + FileName + " error: " + Reason;
  return false;
}
