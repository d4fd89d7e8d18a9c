// The engine's option reading on any names and values: a task's two records, with their extra
// "name=value" lines and hook ranges, are applied around the opening of a small input and the
// creation of an output, as the conversion component applies them. Options are typed by people
// and read from settings files; the engine answers a bad one with its own message (FFMpegException),
// never with a crash or another exception.

#include <algorithm>
#include <cstdlib>

#include "FFmpegTask.h"
#include "FuzzSupport.h"

namespace {

const char* const Extensions[] = {".avi", ".mp4", ".flv", ".mpg", ".3gp", ".wav", ".mp3", ".wmv", ".mov", ".vob"};

TInputOptions ReadInputOptions(TFuzzReader& Reader) {
  TInputOptions Options;
  Options.ExtOptions = Reader.Text();
  Options.FileFormat = Reader.Text();
  return Options;
}

TOutputOptions ReadOutputOptions(TFuzzReader& Reader) {
  TOutputOptions Options;
  Options.ExtOptions = Reader.Text();
  Options.HookRangesText = Reader.Text();
  Options.FileFormat = Reader.Text();
  Options.AudioCodec = Reader.Text();
  Options.VideoCodec = Reader.Text();
  Options.FrameRate = Reader.Text();
  Options.FrameSize = Reader.Text();
  Options.FrameAspectRatio = Reader.Text();
  Options.AudioTag = Reader.Text();
  Options.VideoTag = Reader.Text();
  Options.AudioLanguageCode = Reader.Text();
  SetFixedText(Options.MetaTitle, Reader.Text());
  SetFixedText(Options.MetaGenre, Reader.Text());
  int32_t* const Numbers[] = {
      &Options.PacketSize,      &Options.MuxRate,      &Options.AudioVolume,    &Options.AudioChannels,
      &Options.AudioSampleRate, &Options.AudioBitrate, &Options.AudioSync,      &Options.CropTop,
      &Options.CropBottom,      &Options.CropLeft,     &Options.CropRight,      &Options.PaddingTop,
      &Options.PaddingBottom,   &Options.PaddingLeft,  &Options.PaddingRight,   &Options.PaddingColor,
      &Options.GOPSize,         &Options.VideoBitrate, &Options.VideoMaxRate,   &Options.VideoMinRate,
      &Options.VideoBufferSize, &Options.VideoSync,    &Options.RecordDuration, &Options.MetaYear,
      &Options.MetaTrack,       &Options.TargetType,   &Options.TargetNorm,     &Options.TargetFallbackNorm};
  // Unset numbers keep the record's defaults, so short inputs reach the interesting fields early.
  for (int32_t* Number : Numbers)
    if (!Reader.AtEnd()) *Number = Reader.Number();
  const int32_t Switches = Reader.Number();
  Options.DisableAudio = Switches & 1;
  Options.DisableVideo = Switches & 2;
  Options.DisableSubtitle = Switches & 4;
  Options.CopyTimestamps = Switches & 8;
  Options.UseCustomHook = Switches & 16;
  Options.UseBeforeHook = Switches & 32;
  if (Switches & 64) Options.Timestamp = Reader.Number() / 100.0;
  Options.MuxDelay = static_cast<float>(Reader.Number()) / 1000.0f;
  return Options;
}

void CheckHookRanges(const std::string& Text) {
  const THookRanges Ranges = ParseHookRanges(Text);
  for (std::size_t I = 0; I < Ranges.size(); ++I) {
    if (Ranges[I].second < Ranges[I].first || Ranges[I].second < 0) std::abort();
    if (I > 0 && Ranges[I].second < Ranges[I - 1].second) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, std::size_t Size) {
  FuzzSetUp();
  TFuzzReader Reader(Data, Size);
  const TInputOptions Input = ReadInputOptions(Reader);
  const TOutputOptions Output = ReadOutputOptions(Reader);
  const std::string Extension = Extensions[static_cast<uint32_t>(Reader.Number()) % std::size(Extensions)];
  CheckHookRanges(Output.HookRangesText);

  EmptyFuzzScratchFolder();
  TCustomFFmpeg Engine;
  Engine.ResetEngine();
  try {
    ApplyInputOptions(Engine, Input);
    if (!Engine.OpenInputFile(VANTARO_FUZZ_INPUT)) return 0;
    ApplyOutputOptions(Engine, Output);
    Engine.OpenOutputFile(FuzzScratchFolder() + "/out" + Extension);
  } catch (const FFMpegException&) {
  }
  return 0;
}
