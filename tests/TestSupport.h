#pragma once
// Helpers shared by the tests: sample files, temporary folders, fixtures written with the ffmpeg
// program, and running the command-line front end.

#include <filesystem>
#include <string>
#include <vector>

// A sample from the shared RealMedia test data.
std::string RealMedia(const std::string& Name);

// A fresh folder under the system's temporary folder, removed with everything in it on destruction.
class TTempDir {
 public:
  TTempDir();
  ~TTempDir();
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;
  const std::filesystem::path& Path() const { return FPath; }
  std::string File(const std::string& Name) const { return (FPath / Name).string(); }

 private:
  std::filesystem::path FPath;
};

// Runs the ffmpeg program quietly with Arguments (shell words) and fails the test when it fails.
void RunFFmpeg(const std::string& Arguments);

// Writes a file with the given bytes.
void WriteFile(const std::string& Path, const std::string& Bytes);

struct TCommandResult {
  int ExitStatus = -1;
  std::string Output;  // standard output only
};
// Runs a shell command and collects its standard output.
TCommandResult RunCommand(const std::string& Command);

// Splits Text at Separator.
std::vector<std::string> Split(const std::string& Text, char Separator);

// A TCP port of 127.0.0.1 where nobody listens: connections to it are refused at once.
int ClosedLocalPort();

// Loads the codec libraries once for the test process (fails the test otherwise).
void LoadLibrariesForTest();

// Converts with a fresh engine in this process, on the calling thread; CommandLine is the engine's
// command line as vantaro-cli takes it, words separated by spaces (so no path may hold one).
// Returns "" when the conversion finished, otherwise the engine's message (from setting it up or
// from the run).
std::string ConvertInProcess(const std::string& CommandLine);
// The same with Engine as it is set up (handlers, hooks) and the command line's words in Args.
class TCustomFFmpeg;
std::string ConvertWith(TCustomFFmpeg& Engine, const std::vector<std::string>& Args);

// Path as one word for the shell, whatever it holds.
std::string ShellQuoted(const std::string& Path);
