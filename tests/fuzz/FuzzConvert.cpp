// A whole short conversion of any input: the bytes are written to a memory file named like a
// RealMedia file and converted on this thread by the engine's command line. The output is kept small
// and short (2 seconds, tiny pictures) so that one input stays fast; which output is made follows
// from the input's size, so mutations reach every one of them and a kept input always makes the same.

#include <vector>

#include "CommandLine.h"
#include "FuzzSupport.h"

namespace {

const std::vector<std::string> Outputs[] = {
    {"-vcodec", "mpeg4", "-s", "64x48", "-acodec", "mp2", "out.avi"},
    {"-vcodec", "flv", "-s", "64x48", "-acodec", "libmp3lame", "-ar", "22050", "out.flv"},
    {"-vcodec", "h263", "-s", "128x96", "-acodec", "libamr_nb", "-ar", "8000", "-ac", "1", "out.3gp"},
    {"-vcodec", "mpeg1video", "-s", "64x48", "-r", "25", "-acodec", "mp2", "out.mpg"},
    {"-vn", "-acodec", "pcm_s16le", "out.wav"},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, std::size_t Size) {
  FuzzSetUp();
  EmptyFuzzScratchFolder();
  const std::string Folder = FuzzScratchFolder();
  WriteFuzzFile(Folder + "/in.rm", Data, Size);

  std::vector<std::string> Arguments = {"-i", Folder + "/in.rm", "-t", "2"};
  for (const std::string& Word : Outputs[Size % std::size(Outputs)])
    Arguments.push_back(Word.rfind("out.", 0) == 0 ? Folder + "/" + Word : Word);

  TCustomFFmpeg Engine;
  Engine.ResetEngine();
  try {
    ApplyCommandLine(Engine, Arguments);
  } catch (const FFMpegException&) {
    return 0;  // not media, or nothing to convert: said with the engine's message
  }
  Engine.StartEngine(false, tpNormal);
  return 0;
}
