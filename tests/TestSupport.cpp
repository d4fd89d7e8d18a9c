/*
 * Gives the tests sample paths, self-removing temporary folders, shell commands run under a time
 * limit, and fixture files cached in VANTARO_FIXTURE_DIR across test processes. FFmpegFixture and
 * BytesFixture both go through SharedFixture, which names a file by a hash of its key, lets one
 * maker at a time in through a per-fixture file lock, and publishes a finished file by renaming it
 * into place. RunFFmpeg runs through RunCommand, and its fatal failure is what tells SharedFixture
 * to discard a half-made file. ConvertInProcess and ConvertWith drive the engine in this process
 * and reduce its outcome to a message.
 */
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>

#include "AVLibraries.h"
#include "CommandLine.h"
#include "FFmpeg.h"

extern "C" {
#include <libavutil/log.h>
}

std::string RealMedia(const std::string& Name) { return std::string(VANTARO_REALMEDIA_DIR) + "/" + Name; }

TTempDir::TTempDir() {
  std::string Pattern = (std::filesystem::temp_directory_path() / "vantaro-test-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place, so Pattern must be a writable buffer; afterwards it
  // holds the created folder's name.
  if (!mkdtemp(Pattern.data())) throw std::runtime_error("cannot make a temporary folder");
  FPath = Pattern;
}

TTempDir::~TTempDir() {
  // The error code keeps a failed removal from throwing out of the destructor.
  std::error_code Ignored;
  std::filesystem::remove_all(FPath, Ignored);
}

void RunFFmpeg(const std::string& Arguments) {
  // -nostdin keeps ffmpeg off the test's standard input, and 2>&1 brings its error messages into
  // Output, since RunCommand collects standard output only.
  const std::string Command = "ffmpeg -nostdin -hide_banner -loglevel error -y " + Arguments + " 2>&1";
  const TCommandResult Result = RunCommand(Command);
  // ASSERT_EQ makes this a fatal failure, which SharedFixture checks to throw away a partial
  // fixture.
  ASSERT_EQ(Result.ExitStatus, 0) << Command << "\n" << Result.Output;
}

namespace {

// The ffmpeg program the fixtures come from, as its path, size and time: an upgraded program makes
// them anew rather than the tests reading what an older one wrote.
const std::string& FFmpegIdentity() {
  // Worked out once per process, on first use.
  static const std::string Identity = [] {
    const char* Path = std::getenv("PATH");
    // Searched in PATH order as the shell does; an empty entry, as in "a::b", stands for the
    // current folder. The first ffmpeg whose size can be read wins; with none, the identity is
    // just "ffmpeg".
    for (const std::string& Folder : Split(Path ? Path : "", ':')) {
      const std::filesystem::path Program = std::filesystem::path(Folder.empty() ? "." : Folder) / "ffmpeg";
      std::error_code Error;
      const auto Size = std::filesystem::file_size(Program, Error);
      if (Error) continue;
      const auto Time = std::filesystem::last_write_time(Program, Error);
      return Program.string() + " " + std::to_string(Size) + " " + std::to_string(Time.time_since_epoch().count());
    }
    return std::string("ffmpeg");
  }();
  return Identity;
}

uint64_t Fnv1a(const std::string& Text) {
  // 64-bit FNV-1a: each byte is xored in, then the hash is multiplied by the prime.
  uint64_t Hash = 14695981039346656037ull;
  for (unsigned char C : Text) Hash = (Hash ^ C) * 1099511628211ull;
  return Hash;
}

// An exclusive lock on a file beside the fixture, held while it lives. The system drops it when
// the process dies, so a test killed while making a fixture leaves the next one free to make it.
class TFixtureLock {
 public:
  explicit TFixtureLock(const std::string& Path) : FHandle(open(Path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
    // flock with LOCK_EX waits until no other process holds the lock; a signal interrupting the
    // wait only restarts it. When the file cannot be opened, no lock is taken and the caller goes
    // on without one.
    if (FHandle >= 0)
      while (flock(FHandle, LOCK_EX) != 0 && errno == EINTR) {
      }
  }
  ~TFixtureLock() {
    // Closing the descriptor releases the lock.
    if (FHandle >= 0) close(FHandle);
  }
  // A copy would close the same descriptor twice.
  TFixtureLock(const TFixtureLock&) = delete;
  TFixtureLock& operator=(const TFixtureLock&) = delete;

 private:
  int FHandle;
};

// The fixture Name under Key in the shared folder, made by Make into the path it is given when no
// process made it before.
std::string SharedFixture(const std::string& Name, const std::string& Key,
                          const std::function<void(const std::string&)>& Make) {
  const std::filesystem::path Folder = VANTARO_FIXTURE_DIR;
  std::filesystem::create_directories(Folder);
  char Hash[17];
  // 16 hex digits, zero-padded; 17 bytes leave room for the terminator.
  std::snprintf(Hash, sizeof Hash, "%016" PRIx64, Fnv1a(Key));
  const std::string Stem = std::filesystem::path(Name).stem().string() + "-" + Hash;
  const std::string Extension = std::filesystem::path(Name).extension().string();
  // "clip15.rm" becomes "clip15-<hash>.rm", with "clip15-<hash>.lock" beside it.
  const std::filesystem::path Path = Folder / (Stem + Extension);

  // Held until return, so a second process asking for the same fixture waits here, then finds the
  // file made.
  const TFixtureLock Lock((Folder / (Stem + ".lock")).string());
  if (std::filesystem::exists(Path)) return Path.string();
  // Made under another name and renamed when complete: whoever finds the file finds all of it.
  const std::filesystem::path Part = Folder / (Stem + ".part-" + std::to_string(getpid()) + Extension);
  Make(Part.string());
  std::error_code Error;
  // A fatal failure in Make, such as RunFFmpeg's assertion, means the part may be incomplete, so
  // it is removed instead of kept.
  if (::testing::Test::HasFatalFailure())
    std::filesystem::remove(Part, Error);
  else
    std::filesystem::rename(Part, Path, Error);
  // A failed remove or a failed rename is reported here; the path is returned all the same.
  if (Error) ADD_FAILURE() << "cannot keep the fixture " << Path << ": " << Error.message();
  return Path.string();
}

}  // namespace

std::string FFmpegFixture(const std::string& Name, const std::string& Arguments) {
  // The key joins the program's identity and the arguments, so a change to either makes a new
  // file; the output path goes last, quoted.
  return SharedFixture(Name, FFmpegIdentity() + "\n" + Arguments,
                       [&](const std::string& Path) { RunFFmpeg(Arguments + " " + ShellQuoted(Path)); });
}

std::string GeneratedClip15Fps() {
  return FFmpegFixture("clip15.rm",
                       "-f lavfi -i testsrc2=size=320x240:rate=15 -f lavfi -i "
                       "sine=frequency=440:sample_rate=44100 -t 6 -c:v rv20 -b:v 600k -c:a ac3 -ac 2");
}

std::string GeneratedClip640x480() {
  return FFmpegFixture("device640x480.rm",
                       "-f lavfi -i testsrc2=size=640x480:rate=25 -f lavfi -i sine=frequency=440:sample_rate=44100 "
                       "-t 2 -c:v rv20 -b:v 1500k -c:a ac3 -ac 2");
}

std::vector<std::string> AwkwardFileNames() {
  std::string Deep;
  // Each folder is 44 bytes with its slash (19 Cyrillic letters of two bytes, four spaces, a
  // digit), so the six come to 264 and the whole path to 480, while each single name stays under
  // 255.
  for (int Level = 1; Level <= 6; ++Level) Deep += "Папка с длинным именем " + std::to_string(Level) + "/";
  std::string LongName;
  for (int Part = 0; Part < 18; ++Part) LongName += "長い名前";  // 216 bytes
  return {"Café crème", "Straße", "Лекция 1", "講義ノート", "it's \"quoted\"", "-dash first", Deep + LongName};
}

std::string BytesFixture(const std::string& Name, const std::string& Bytes) {
  // The bytes are the key, so equal content gives one shared file whichever test asks for it.
  return SharedFixture(Name, Bytes, [&](const std::string& Path) { WriteFile(Path, Bytes); });
}

void WriteFile(const std::string& Path, const std::string& Bytes) {
  std::ofstream Stream(Path, std::ios::binary);
  Stream << Bytes;
}

TCommandResult RunCommand(const std::string& Command) {
  TCommandResult Result;
  // timeout(1) ends the command when the time is up, and kills what still runs a little later.
  const auto Start = std::chrono::steady_clock::now();
  // The command runs under /bin/sh -c as one quoted word, so its pipes and redirections all fall
  // under the limit; timeout sends TERM after CommandTimeoutSeconds and KILL 10 seconds later.
  const std::string Limited =
      "timeout --kill-after=10 " + std::to_string(CommandTimeoutSeconds) + " /bin/sh -c " + ShellQuoted(Command);
  FILE* Pipe = popen(Limited.c_str(), "r");
  // Without a pipe the result keeps ExitStatus -1 and empty output.
  if (!Pipe) return Result;
  char Buffer[4096];
  std::size_t Count;
  while ((Count = std::fread(Buffer, 1, sizeof Buffer, Pipe)) > 0) Result.Output.append(Buffer, Count);
  const int Status = pclose(Pipe);
  // A command ended by a signal gets -1 instead of an exit status.
  Result.ExitStatus = WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
  // The elapsed time, not the status, is what tells that the limit was reached.
  if (std::chrono::steady_clock::now() - Start >= std::chrono::seconds(CommandTimeoutSeconds))
    ADD_FAILURE() << "still running after " << CommandTimeoutSeconds << " s, stopped: " << Command;
  return Result;
}

std::vector<std::string> Split(const std::string& Text, char Separator) {
  std::vector<std::string> Parts;
  std::string Part;
  std::istringstream Stream(Text);
  while (std::getline(Stream, Part, Separator)) Parts.push_back(Part);
  return Parts;
}

int ClosedLocalPort() {
  // The system hands out a free port; closing the socket without listening leaves nobody there.
  const int Socket = socket(AF_INET, SOCK_STREAM, 0);
  // The zeroed address asks for port 0, so bind takes any free port, which getsockname then reads
  // back.
  sockaddr_in Address{};
  Address.sin_family = AF_INET;
  Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t Length = sizeof Address;
  if (Socket < 0 || bind(Socket, reinterpret_cast<sockaddr*>(&Address), sizeof Address) != 0 ||
      getsockname(Socket, reinterpret_cast<sockaddr*>(&Address), &Length) != 0) {
    ADD_FAILURE() << "no local port";
    if (Socket >= 0) close(Socket);
    return 9;  // discard: nobody listens there on a test machine either
  }
  close(Socket);
  return ntohs(Address.sin_port);
}

void LoadLibrariesForTest() { ASSERT_TRUE(LoadAVLibraries()) << AVLibrariesError(); }

std::string ShellQuoted(const std::string& Path) {
  std::string Quoted = "'";
  // Each single quote closes the quoted run, adds an escaped quote and reopens it: it's becomes
  // 'it'\''s'.
  for (char C : Path) Quoted += C == '\'' ? std::string("'\\''") : std::string(1, C);
  return Quoted + "'";
}

std::string ConvertInProcess(const std::string& CommandLine) {
  // When the libraries fail to load, their error text is the result, so the caller sees a failure.
  if (!LoadAVLibraries()) return AVLibrariesError();
  std::vector<std::string> Args;
  // Runs of spaces give empty words, which are dropped.
  for (const std::string& Word : Split(CommandLine, ' '))
    if (!Word.empty()) Args.push_back(Word);
  // Keeps the libraries' own messages out of the test output.
  av_log_set_level(AV_LOG_QUIET);
  TCustomFFmpeg Engine;
  Engine.ResetEngine();
  return ConvertWith(Engine, Args);
}

std::string ConvertWith(TCustomFFmpeg& Engine, const std::vector<std::string>& Args) {
  try {
    ApplyCommandLine(Engine, Args);
  } catch (const FFMpegException& Error) {
    // A command line the engine refuses ends here with its message, before any run.
    return Error.what();
  }
  Engine.StartEngine(false, tpNormal);
  // Success is only a finished run with no error; a run that stopped without a message reports
  // "not finished".
  if (Engine.Finished && !Engine.ErrorOccurred) return "";
  return Engine.ErrorMessage.empty() ? "not finished" : Engine.ErrorMessage;
}
