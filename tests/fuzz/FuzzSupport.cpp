/*
 * Implements the shared fuzz helpers. The scratch folder is made on first use, under /dev/shm when
 * that is a folder and otherwise under the system temporary folder, and a static object's
 * destructor removes it. The codec libraries are loaded once through a function-local static.
 * TFuzzReader only moves forward through the input, so each call to Text or Number takes the bytes
 * after the previous call's.
 */
#include "FuzzSupport.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "AVLibraries.h"

extern "C" {
#include <libavutil/log.h>
}

namespace {

std::string MakeScratchFolder() {
  std::error_code Error;
  std::filesystem::path Root = "/dev/shm";
  if (!std::filesystem::is_directory(Root, Error)) Root = std::filesystem::temp_directory_path();
  std::string Pattern = (Root / "vantaro-fuzz-XXXXXX").string();
  // mkdtemp replaces the trailing XXXXXX in place, so on success Pattern already holds the created
  // folder's name.
  if (!mkdtemp(Pattern.data())) {
    std::perror("vantaro fuzz: cannot make a scratch folder");
    std::abort();
  }
  return Pattern;
}

// Removes the scratch folder when the process ends normally (a crash leaves it for inspection).
struct TScratch {
  std::string Folder = MakeScratchFolder();
  ~TScratch() {
    std::error_code Ignored;
    std::filesystem::remove_all(Folder, Ignored);
  }
};

// The function-local static makes the folder on the first call only, and its destructor runs at
// normal process exit.
TScratch& Scratch() {
  static TScratch Instance;
  return Instance;
}

}  // namespace

void FuzzSetUp() {
  // The lambda runs on the first call only; later calls just read Loaded.
  static const bool Loaded = [] {
    if (!LoadAVLibraries()) {
      std::fprintf(stderr, "vantaro fuzz: %s\n", AVLibrariesError().c_str());
      std::abort();
    }
    av_log_set_level(AV_LOG_QUIET);
    RefreshAVLibraryLogThreshold();
    return true;
  }();
  (void)Loaded;
}

const std::string& FuzzScratchFolder() { return Scratch().Folder; }

void EmptyFuzzScratchFolder() {
  std::error_code Error;
  // Errors are collected and ignored: a folder that cannot be listed ends the loop at once, and an
  // entry that cannot be removed is left.
  for (const auto& Entry : std::filesystem::directory_iterator(FuzzScratchFolder(), Error))
    std::filesystem::remove_all(Entry.path(), Error);
}

void WriteFuzzFile(const std::string& Path, const uint8_t* Data, std::size_t Size) {
  FILE* File = std::fopen(Path.c_str(), "wb");
  // With Size 0 the write is skipped and an empty file is still created; fclose is checked because
  // a buffered write can fail only when it is flushed.
  if (!File || (Size > 0 && std::fwrite(Data, 1, Size, File) != Size) || std::fclose(File) != 0) {
    std::perror(("vantaro fuzz: cannot write " + Path).c_str());
    std::abort();
  }
}

// For the bytes "ab\0cd", the first call returns "ab" and moves to 3, past the NUL. The second
// returns "cd" and moves to 5, the end, since no NUL follows. Any later call returns "".
std::string TFuzzReader::Text() {
  if (FPosition >= FSize) return {};
  const uint8_t* Start = FData + FPosition;
  const void* Nul = std::memchr(Start, 0, FSize - FPosition);
  const std::size_t Length =
      Nul ? static_cast<std::size_t>(static_cast<const uint8_t*>(Nul) - Start) : FSize - FPosition;
  FPosition += Length + (Nul ? 1 : 0);
  return std::string(reinterpret_cast<const char*>(Start), Length);
}

// Bytes are little-endian, and missing high bytes stay 0: a lone byte 05 gives 5, while 01 00 00
// 80 gives 0x80000001, which is -2147483647 as int32_t.
int32_t TFuzzReader::Number() {
  uint32_t Value = 0;
  for (int I = 0; I < 4 && FPosition < FSize; ++I) Value |= uint32_t{FData[FPosition++]} << (8 * I);
  return static_cast<int32_t>(Value);
}
