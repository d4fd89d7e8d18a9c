// The .ram pointer reader on any bytes: a pointer file's text decides which address is opened, and
// it comes from wherever the user's files came from.

#include <cstdlib>
#include <filesystem>

#include "AVProbe.h"
#include "FuzzSupport.h"
#include "MediaSource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, std::size_t Size) {
  const std::filesystem::path Folder = std::filesystem::path(FuzzScratchFolder()) / "pointers";
  std::filesystem::create_directories(Folder);
  const std::string Pointer = (Folder / "clip.RAM").string();
  WriteFuzzFile(Pointer, Data, Size);

  const std::string Address = ResolveMediaAddress(Pointer);
  // No path or address holds a NUL byte: the libraries would read such an address only up to it and
  // open another file than the one named.
  if (Address.empty() || Address.find('\0') != std::string::npos) std::abort();
  IsNetworkAddress(Address);
  OpenErrorText(Address, AVERROR_INVALIDDATA);
  return 0;
}
