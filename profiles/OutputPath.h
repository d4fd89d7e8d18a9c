#pragma once
// Where the conversion queue writes a row's output: the input's name with the output extension, in
// the output folder.

#include <string>

// The output path for InputPath (the row caption) in OutputFolder with the format's OutputExtension
// ("AVI"). With Overwrite an existing file of that name is written over, except the input itself;
// otherwise, and for the input, "-1", "-2" ... are added until the name is free.
std::string OutputFilePath(const std::string& InputPath, const std::string& OutputFolder,
                           const std::string& OutputExtension, bool Overwrite);

// Path with "-Number" before its extension: "clip.avi" and 2 give "clip-2.avi".
std::string NumberedOutputName(const std::string& Path, long long Number);

// Path without its extension, followed by Extension (".avi"); when that exists, the first of
// "-1", "-2" ... before the extension that does not.
std::string UniqueOutputName(const std::string& Path, const std::string& Extension);
