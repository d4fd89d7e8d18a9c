#pragma once
// One codec library that is linked at build time. "Loading" it checks that the shared object the
// dynamic linker actually mapped has the major version this program was compiled against, so a
// mismatched install is reported at start-up instead of crashing in the middle of a conversion.

#include <string>

class TLinkedLibrary {
 public:
  // VersionedName is a printf pattern taking the major version ("libavcodec.so.%d").
  // RuntimeVersion may be null for a library whose version needs no check (the C library).
  TLinkedLibrary(const char* VersionedName, const char* PlainName, int BuiltMajor, unsigned (*RuntimeVersion)());

  std::string LibraryFileName() const;
  // RegisterAll is kept for callers written against older libraries: FFmpeg registers its codecs
  // and formats by itself now, so there is nothing left to register.
  bool Load(std::string& ErrorText, bool Versioned = true, bool RegisterAll = false);
  void Unload();
  bool IsLoaded() const { return FLoaded; }
  const std::string& LastError() const { return FLastError; }

 private:
  const char* FVersionedName;
  const char* FPlainName;
  int FBuiltMajor;
  unsigned (*FRuntimeVersion)();
  bool FVersioned = true;
  bool FLoaded = false;
  std::string FLastError;
};

// The version test on its own: true when LoadedVersion (FFmpeg's packed major.minor.micro) has
// BuiltMajor as its major number; otherwise ErrorText holds "Load libraray %s error: %s".
bool CheckLibraryVersion(const std::string& FileName, unsigned LoadedVersion, int BuiltMajor, std::string& ErrorText);
