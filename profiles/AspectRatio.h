#pragma once
// The display aspect ratio the conversion queue asks for.

#include <string>

#include "TaskOptions.h"

// The source's aspect ratio from the file list's "Video Size" cell ("640x480" gives "1.3333"),
// rounded to four decimals and written with the user's decimal separator, which the engine's aspect
// option reads. An empty cell counts as 640x480; a cell that is not two positive whole numbers
// joined by "x" (an audio-only source, a zero height) gives 4:3 as "1.3333".
std::string AspectRatioText(const std::string& VideoSizeCell);

// Sets FrameAspectRatio by the chosen index of the aspect list: 0 "Original" (the source's ratio),
// 1 "4:3", 2 "16:9"; with nothing chosen it keeps what the builder wrote.
void ApplyAspectRatio(TOutputOptions& OutputOptions, int AspectIndex, const std::string& VideoSizeCell);
