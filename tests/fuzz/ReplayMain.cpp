// Runs a fuzz target's body over kept inputs without libFuzzer: every file named on the command line,
// and every file in a named folder (in name order). A fault shows as a crash or a sanitizer report
// after the name of the input that caused it; an input that made the process take more than 1 GB
// fails the run too (a few bytes must not claim the machine's memory).

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, std::size_t Size);

namespace {

int Replay(const std::filesystem::path& Path) {
  std::ifstream Stream(Path, std::ios::binary);
  if (!Stream) {
    std::fprintf(stderr, "cannot read %s\n", Path.c_str());
    return 1;
  }
  const std::vector<char> Bytes{std::istreambuf_iterator<char>(Stream), {}};
  std::fprintf(stderr, "replaying %s (%zu bytes)\n", Path.c_str(), Bytes.size());
  LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(Bytes.data()), Bytes.size());
  return 0;
}

}  // namespace

int main(int Count, char** Arguments) {
  int Failures = 0, Replayed = 0;
  for (int I = 1; I < Count; ++I) {
    const std::filesystem::path Path = Arguments[I];
    std::vector<std::filesystem::path> Files;
    if (std::filesystem::is_directory(Path)) {
      for (const auto& Entry : std::filesystem::directory_iterator(Path))
        if (Entry.is_regular_file()) Files.push_back(Entry.path());
      std::sort(Files.begin(), Files.end());
    } else {
      Files.push_back(Path);
    }
    for (const auto& File : Files) {
      Failures += Replay(File);
      ++Replayed;
    }
  }
  std::fprintf(stderr, "%d inputs replayed\n", Replayed);
  rusage Usage{};
  getrusage(RUSAGE_SELF, &Usage);
  constexpr long MaxResidentKilobytes = 1L << 20;
  if (Usage.ru_maxrss > MaxResidentKilobytes) {
    std::fprintf(stderr, "the inputs took %ld MB of memory\n", Usage.ru_maxrss >> 10);
    ++Failures;
  }
  return Failures == 0 && Replayed > 0 ? 0 : 1;
}
