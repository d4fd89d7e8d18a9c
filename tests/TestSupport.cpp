#include "TestSupport.h"

#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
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
  if (!mkdtemp(Pattern.data())) throw std::runtime_error("cannot make a temporary folder");
  FPath = Pattern;
}

TTempDir::~TTempDir() {
  std::error_code Ignored;
  std::filesystem::remove_all(FPath, Ignored);
}

void RunFFmpeg(const std::string& Arguments) {
  const std::string Command = "ffmpeg -nostdin -hide_banner -loglevel error -y " + Arguments + " 2>&1";
  const TCommandResult Result = RunCommand(Command);
  ASSERT_EQ(Result.ExitStatus, 0) << Command << "\n" << Result.Output;
}

void WriteFile(const std::string& Path, const std::string& Bytes) {
  std::ofstream Stream(Path, std::ios::binary);
  Stream << Bytes;
}

TCommandResult RunCommand(const std::string& Command) {
  TCommandResult Result;
  FILE* Pipe = popen(Command.c_str(), "r");
  if (!Pipe) return Result;
  char Buffer[4096];
  std::size_t Count;
  while ((Count = std::fread(Buffer, 1, sizeof Buffer, Pipe)) > 0) Result.Output.append(Buffer, Count);
  const int Status = pclose(Pipe);
  Result.ExitStatus = WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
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
  for (char C : Path) Quoted += C == '\'' ? std::string("'\\''") : std::string(1, C);
  return Quoted + "'";
}

std::string ConvertInProcess(const std::string& CommandLine) {
  if (!LoadAVLibraries()) return AVLibrariesError();
  std::vector<std::string> Args;
  for (const std::string& Word : Split(CommandLine, ' '))
    if (!Word.empty()) Args.push_back(Word);
  av_log_set_level(AV_LOG_QUIET);
  TCustomFFmpeg Engine;
  Engine.ResetEngine();
  return ConvertWith(Engine, Args);
}

std::string ConvertWith(TCustomFFmpeg& Engine, const std::vector<std::string>& Args) {
  try {
    ApplyCommandLine(Engine, Args);
  } catch (const FFMpegException& Error) {
    return Error.what();
  }
  Engine.StartEngine(false, tpNormal);
  if (Engine.Finished && !Engine.ErrorOccurred) return "";
  return Engine.ErrorMessage.empty() ? "not finished" : Engine.ErrorMessage;
}
