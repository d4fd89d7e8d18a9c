#pragma once
// What the fuzz targets share: the codec libraries loaded once and silent, a private scratch folder
// in memory, and a reader that cuts a fuzz input into texts and numbers.

#include <cstddef>
#include <cstdint>
#include <string>

// Loads the codec libraries once and silences their log; aborts when they cannot be loaded.
void FuzzSetUp();

// A folder of this process on a memory file system (removed when the process ends), for the files a
// target has to write; empty of the previous input's files when asked for again.
const std::string& FuzzScratchFolder();
void EmptyFuzzScratchFolder();

// Writes Size bytes at Data into Path; aborts when it cannot.
void WriteFuzzFile(const std::string& Path, const uint8_t* Data, std::size_t Size);

// Reads a fuzz input front to back. Texts end at a NUL byte (or the end), numbers take four bytes;
// past the end, texts are empty and numbers 0.
class TFuzzReader {
 public:
  TFuzzReader(const uint8_t* Data, std::size_t Size) : FData(Data), FSize(Size) {}
  std::string Text();
  int32_t Number();
  bool AtEnd() const { return FPosition >= FSize; }

 private:
  const uint8_t* FData;
  std::size_t FSize;
  std::size_t FPosition = 0;
};
