#pragma once
// The add-files step for one path: the probe opens the file and the row gets its cells, or "Error".

#include <string>

#include "AVProbe.h"
#include "FileList.h"

// The row for Path as the add-files run appends it: checked; video size, frame rate and duration
// from the probe, OutputExtension in "Output" and the file's own tags; or, when the probe cannot open the file, empty
// cells and "Error" in "Progress" with the probe's reason kept as the row's fail reason. A file with
// a picture or sound the probe names as undecodable keeps that as its fail reason and log, with no
// "Error". The probe keeps the file open when it opened.
TFileRow ProbeFileRow(TAVProbe& Probe, const std::string& Path, const std::string& OutputExtension);
