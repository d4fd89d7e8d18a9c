#pragma once
// Faults a conversion meets on a desktop, made real for the tests: a small or read-only file system
// mounted over a folder, a server that accepts connections and never answers, and a checksum to show
// that a file was left alone.

#include <filesystem>
#include <string>

// A tmpfs mounted over Folder (created when missing) for the life of the object, when the process may
// mount (root); otherwise Mounted() is false and Reason() says why.
class TTestMount {
 public:
  TTestMount(const std::filesystem::path& Folder, const std::string& Options, bool ReadOnly = false);
  ~TTestMount();
  TTestMount(const TTestMount&) = delete;
  TTestMount& operator=(const TTestMount&) = delete;
  bool Mounted() const { return FMounted; }
  const std::string& Reason() const { return FReason; }

 private:
  std::filesystem::path FFolder;
  bool FMounted = false;
  std::string FReason;
};

// A server on the loopback interface that accepts connections (through the listen backlog) and never
// says a word.
class TSilentServer {
 public:
  TSilentServer();
  ~TSilentServer();
  TSilentServer(const TSilentServer&) = delete;
  TSilentServer& operator=(const TSilentServer&) = delete;
  int Port() const { return FPort; }

 private:
  int FSocket = -1;
  int FPort = 0;
};

// The file's bytes; empty when it cannot be read.
std::string FileBytes(const std::string& Path);

// A checksum of the file's bytes (FNV-1a, in hex), or "missing" when it cannot be read.
std::string FileChecksum(const std::string& Path);

// Names of the files in Folder that a conversion left as temporary files (".vantaro-" in the name).
std::string LeftTemporaryFiles(const std::filesystem::path& Folder);
