/*
 * Builds the fault fixtures: a tmpfs mounted for an object's lifetime, a loopback listener on a
 * port the kernel picks, and readers for a file's bytes, its FNV-1a checksum and the temporary
 * names a conversion left.
 */
#include "FaultSupport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

TTestMount::TTestMount(const std::filesystem::path& Folder, const std::string& Options, bool ReadOnly)
    : FFolder(Folder) {
  std::filesystem::create_directories(Folder);
  // Mounting needs privilege; when it fails, the errno text is kept in FReason and FMounted stays
  // false, so the destructor does not unmount.
  if (mount("tmpfs", Folder.c_str(), "tmpfs", ReadOnly ? MS_RDONLY : 0, Options.c_str()) == 0)
    FMounted = true;
  else
    FReason = "cannot mount a tmpfs on " + Folder.string() + ": " + std::strerror(errno);
}

TTestMount::~TTestMount() {
  // MNT_DETACH unmounts lazily, so it succeeds even while files on the mount are still open.
  if (FMounted) umount2(FFolder.c_str(), MNT_DETACH);
}

TSilentServer::TSilentServer() {
  FSocket = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in Address{};
  Address.sin_family = AF_INET;
  Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The zeroed port asks the kernel for any free one; getsockname below reads back which it chose.
  bind(FSocket, reinterpret_cast<sockaddr*>(&Address), sizeof Address);
  // The kernel completes connections into this backlog without accept, so clients connect and then
  // hear nothing.
  listen(FSocket, 8);
  socklen_t Length = sizeof Address;
  getsockname(FSocket, reinterpret_cast<sockaddr*>(&Address), &Length);
  FPort = ntohs(Address.sin_port);
}

TSilentServer::~TSilentServer() { close(FSocket); }

std::string FileBytes(const std::string& Path) {
  std::ifstream Stream(Path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(Stream), {});
}

std::string FileChecksum(const std::string& Path) {
  std::ifstream Stream(Path, std::ios::binary);
  if (!Stream) return "missing";
  // The 64-bit FNV offset basis; each byte is xored in before the multiply by the FNV prime, which
  // is the 1a order.
  uint64_t Hash = 14695981039346656037ull;
  char Buffer[65536];
  // The gcount test catches the last partial block, where read fails yet bytes were read.
  while (Stream.read(Buffer, sizeof Buffer) || Stream.gcount() > 0) {
    for (std::streamsize I = 0; I < Stream.gcount(); ++I) {
      Hash ^= static_cast<unsigned char>(Buffer[I]);
      Hash *= 1099511628211ull;
    }
  }
  char Text[17];
  std::snprintf(Text, sizeof Text, "%016llx", static_cast<unsigned long long>(Hash));
  return Text;
}

std::string LeftTemporaryFiles(const std::filesystem::path& Folder) {
  std::string Names;
  std::error_code Error;
  // With an error code, a missing or unreadable folder yields no entries and so an empty string.
  for (const auto& Entry : std::filesystem::directory_iterator(Folder, Error))
    if (Entry.path().filename().string().find(".vantaro-") != std::string::npos)
      Names += Entry.path().filename().string() + " ";
  return Names;
}
