// Preloaded into vantaro-cli by the tests: damages the bytes that reach an output's temporary file
// ("NAME.vantaro-XXXXXX"), as a failing disk or a faulty writer would, and leaves every other write
// alone. Set by the environment:
//   VANTARO_DAMAGE_AT=OFFSET  the 4096 bytes from OFFSET of the file are inverted as they are written
//   VANTARO_DAMAGE_TAG=moov   the 256 bytes after the first "moov" (any four letters) that a write
//                             carries are inverted: a container's index
// Each damaged write is counted in the file VANTARO_DAMAGE_LOG, when set, one line per write.

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using TWrite = ssize_t (*)(int, const void*, size_t);

TWrite RealWrite() {
  static const TWrite Real = reinterpret_cast<TWrite>(dlsym(RTLD_NEXT, "write"));
  return Real;
}

bool IsTemporaryOutput(int Fd) {
  char Link[64], Name[4096];
  std::snprintf(Link, sizeof Link, "/proc/self/fd/%d", Fd);
  const ssize_t Length = readlink(Link, Name, sizeof Name - 1);
  if (Length <= 0) return false;
  Name[Length] = '\0';
  return std::strstr(Name, ".vantaro-") != nullptr;
}

void Note(long long Offset) {
  const char* LogName = std::getenv("VANTARO_DAMAGE_LOG");
  if (!LogName) return;
  const int Log = open(LogName, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (Log < 0) return;
  char Line[64];
  const int Length = std::snprintf(Line, sizeof Line, "damaged at %lld\n", Offset);
  RealWrite()(Log, Line, static_cast<size_t>(Length));
  close(Log);
}

// Inverts the part of Bytes (which lands at Start in the file) that the environment names; true when
// it changed something.
bool Damage(std::vector<unsigned char>& Bytes, long long Start) {
  bool Changed = false;
  if (const char* At = std::getenv("VANTARO_DAMAGE_AT")) {
    const long long From = std::atoll(At), To = From + 4096;
    const long long First = std::max(From, Start), Last = std::min<long long>(To, Start + (long long)Bytes.size());
    for (long long Offset = First; Offset < Last; ++Offset) Bytes[static_cast<size_t>(Offset - Start)] ^= 0xFF;
    Changed = First < Last;
  }
  if (const char* Tag = std::getenv("VANTARO_DAMAGE_TAG"); Tag && std::strlen(Tag) == 4) {
    const auto Found = std::search(Bytes.begin(), Bytes.end(), Tag, Tag + 4);
    if (Found != Bytes.end()) {
      const auto From = Found + 4;
      std::for_each(From, From + std::min<std::ptrdiff_t>(256, Bytes.end() - From),
                    [](unsigned char& B) { B ^= 0xFF; });
      Changed = true;
    }
  }
  return Changed;
}

}  // namespace

extern "C" ssize_t write(int Fd, const void* Buffer, size_t Count) {
  if (Count == 0 || Fd <= 2 || !IsTemporaryOutput(Fd)) return RealWrite()(Fd, Buffer, Count);
  const long long Start = lseek(Fd, 0, SEEK_CUR);
  std::vector<unsigned char> Bytes(static_cast<const unsigned char*>(Buffer),
                                   static_cast<const unsigned char*>(Buffer) + Count);
  if (Start < 0 || !Damage(Bytes, Start)) return RealWrite()(Fd, Buffer, Count);
  Note(Start);
  return RealWrite()(Fd, Bytes.data(), Count);
}
