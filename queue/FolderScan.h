#pragma once
// Finding the RealMedia files in a folder tree, for adding whole folders at once.

#include <functional>
#include <string>
#include <vector>

// True for the extensions the program reads: .rm, .rmvb, .ram and .ra, in any letter case.
bool IsRealMediaPath(const std::string& Path);

// The RealMedia files in Folder and all its subfolders, sorted by path. Folders that cannot be read
// are passed over; links to folders are not followed, so a link cycle cannot trap the scan.
// Cancelled is asked between entries: when it returns true the scan ends and returns what it found.
std::vector<std::string> FindRealMediaFiles(const std::string& Folder,
                                            const std::function<bool()>& Cancelled = nullptr);
