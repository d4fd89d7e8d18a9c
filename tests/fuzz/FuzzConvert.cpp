// A whole short conversion of any input: the bytes are written to a memory file named like a
// RealMedia file and converted on this thread by the engine's command line. The output is kept small
// and short (2 seconds, tiny pictures, fixed rates) so that one input stays fast, and must stay so.
// Which output is made follows from the input's size, so mutations reach every one of them and a kept
// input always makes the same.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "CommandLine.h"
#include "FuzzSupport.h"

namespace {

const std::vector<std::string> Outputs[] = {
    {"-vcodec", "mpeg4", "-s", "64x48", "-r", "25", "-acodec", "mp2", "-ac", "2", "out.avi"},
    {"-vcodec", "flv", "-s", "64x48", "-r", "25", "-acodec", "libmp3lame", "-ar", "22050", "-ac", "2", "out.flv"},
    {"-vcodec", "h263", "-s", "128x96", "-r", "25", "-acodec", "libamr_nb", "-ar", "8000", "-ac", "1", "out.3gp"},
    {"-vcodec", "mpeg1video", "-s", "64x48", "-r", "25", "-acodec", "mp2", "-ac", "2", "out.mpg"},
    {"-vn", "-acodec", "pcm_s16le", "-ar", "22050", "-ac", "2", "out.wav"},
};

// Two seconds of these pictures and sounds take a few hundred kilobytes; many megabytes mean the
// engine wrote past the recording time.
constexpr std::uintmax_t MaxOutputBytes = 4 << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, std::size_t Size) {
  FuzzSetUp();
  EmptyFuzzScratchFolder();
  const std::string Folder = FuzzScratchFolder();
  WriteFuzzFile(Folder + "/in.rm", Data, Size);

  std::vector<std::string> Arguments = {"-i", Folder + "/in.rm", "-t", "2"};
  for (const std::string& Word : Outputs[Size % std::size(Outputs)])
    Arguments.push_back(Word.rfind("out.", 0) == 0 ? Folder + "/" + Word : Word);
  const std::string Output = Arguments.back();

  TCustomFFmpeg Engine;
  Engine.ResetEngine();
  try {
    ApplyCommandLine(Engine, Arguments);
  } catch (const FFMpegException&) {
    return 0;  // not media, or nothing to convert: said with the engine's message
  }
  Engine.StartEngine(false, tpNormal);
  std::error_code Error;
  const std::uintmax_t Written = std::filesystem::file_size(Output, Error);
  if (!Error && Written > MaxOutputBytes) {
    std::fprintf(stderr, "a 2-second output took %ju bytes\n", Written);
    std::abort();
  }
  return 0;
}
