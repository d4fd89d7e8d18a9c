#include "AddFiles.h"

TFileRow ProbeFileRow(TAVProbe& Probe, const std::string& Path, const std::string& OutputExtension) {
  TFileRow Row;
  Row.FileName = Path;
  Row.Checked = true;
  if (Probe.LoadFile(Path)) {
    Row.VideoSize = Probe.VideoSizeText();
    Row.FrameRate = Probe.FrameRateText();
    Row.Duration = Probe.DurationText();
    Row.Output = OutputExtension;
  } else {
    Row.Progress = "Error";
    Row.FailReason = Probe.LastError;
  }
  return Row;
}
