/*
 * Hands each word of Args to the engine in order, as an input, an option or an output, and throws
 * at the first failure. The check for a missing input or output runs only after every word is
 * read.
 */
#include "CommandLine.h"

void ApplyCommandLine(TCustomFFmpeg& Engine, const std::vector<std::string>& Args,
                      const std::function<void()>& BeforeEach) {
  for (std::size_t I = 0; I < Args.size(); ++I) {
    if (BeforeEach) BeforeEach();
    const std::string& Arg = Args[I];
    // A lone "-" fails the length test, so it is taken as an output name like any plain word.
    if (Arg.size() < 2 || Arg[0] != '-') {
      if (!Engine.OpenOutputFile(Arg)) throw FFMpegException(Engine.LastErrorText);
      continue;
    }
    const std::string Name = Arg.substr(1);
    std::string Value;
    if (!IsValuelessOption(Name)) {
      if (I + 1 >= Args.size()) throw FFMpegException("Missing argument for option '" + Name + "'");
      // The value is consumed here, so the loop's increment steps past it.
      Value = Args[++I];
    }
    if (Name == "i") {
      if (!Engine.OpenInputFile(Value)) throw FFMpegException(Engine.LastErrorText);
    } else {
      Engine.SetOption(Name, Value);
    }
  }
  if (BeforeEach) BeforeEach();
  const std::string Missing = Engine.MissingFilesText();
  if (!Missing.empty()) throw FFMpegException(Missing);
}
