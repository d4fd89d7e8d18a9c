#include "AddFiles.h"

TFileRow ProbeFileRow(TAVProbe& Probe, const std::string& Path, const std::string& OutputExtension) {
  TFileRow Row;
  Row.FileName = Path;
  Row.Checked = true;
  if (Probe.LoadFile(Path)) {
    Row.VideoSize = Probe.VideoSizeText();
    Row.FrameRate = Probe.FrameRateText();
    Row.Duration = Probe.DurationText();
    TAVFileInfo Info{};
    Probe.GetFileInfo(Info);
    if (Info.Duration > 0 && Info.Duration != AV_NOPTS_VALUE) Row.DurationMicroseconds = Info.Duration;
    Row.Tags = FileTagsOf(Info);
    Row.Output = OutputExtension;
    // A picture or sound that cannot be decoded here: the row still converts what it can, and says
    // why the rest would fail.
    for (const TUndecodableStream& Undecodable : Probe.UndecodableStreams) Row.Log.push_back(Undecodable.Reason);
    Row.FailReason = Probe.UndecodableText();
  } else {
    Row.Progress = "Error";
    Row.FailReason = Probe.LastError;
    Row.Log.push_back(Probe.LastError);
  }
  return Row;
}
