#pragma once
// Helpers shared by the tests: sample files, temporary folders, fixtures written with the ffmpeg
// program, and running the command-line front end.

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

// How long a test waits for something that comes within seconds when all is well: long enough for a
// sanitizer build on a busy machine, well short of CTest's limit, so that a hang fails the test with
// what it was waiting for.
constexpr std::chrono::seconds WaitLimit{300};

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

// Names people give their files that careless code mangles: letters outside ASCII, spaces, quotes,
// a leading dash, and a path of more than 255 bytes in folders of its own. Relative, without an
// extension.
std::vector<std::string> AwkwardFileNames();

// Runs the ffmpeg program quietly with Arguments (shell words) and fails the test when it fails.
void RunFFmpeg(const std::string& Arguments);

// A file the ffmpeg program makes from Arguments (shell words: its inputs and options; the output's
// name is added last), made once per build folder and shared by every test process that asks for
// the same one, also when several ask at once. Name gives the file a readable name and, by its
// extension, its container. The file is shared: a test that changes its input works on a copy.
std::string FFmpegFixture(const std::string& Name, const std::string& Arguments);
// Six seconds of 320x240 RealVideo 2 at 15 frames a second, the rate most RealVideo files have, with
// a 440 Hz tone as stereo AC-3: the generated clip that stands beside the real samples.
std::string GeneratedClip15Fps();
// Two seconds of sharp synthetic 640x480 RealVideo 2 at 25 frames a second with a 440 Hz tone as
// stereo AC-3: the large picture the players and today's formats must take in real time.
std::string GeneratedClip640x480();
// A file holding Bytes, shared the same way and named by its content: what a test writes itself as
// the ffmpeg program's input (a picture, a subtitle text).
std::string BytesFixture(const std::string& Name, const std::string& Bytes);

// Writes a file with the given bytes.
void WriteFile(const std::string& Path, const std::string& Bytes);

struct TCommandResult {
  int ExitStatus = -1;
  std::string Output;  // standard output only
};
// Runs a shell command and collects its standard output. A command still running after
// CommandTimeoutSeconds is killed and fails the test: a hung program never hangs the test run.
constexpr int CommandTimeoutSeconds = 300;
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
