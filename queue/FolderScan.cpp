/*
 * Walks a folder tree and collects the files whose extension marks them as RealMedia, returning
 * their paths sorted.
 */
#include "FolderScan.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "TextHelpers.h"

bool IsRealMediaPath(const std::string& Path) {
  const std::string Extension = LowerCase(std::filesystem::path(Path).extension().string());
  return Extension == ".rm" || Extension == ".rmvb" || Extension == ".ram" || Extension == ".ra";
}

std::vector<std::string> FindRealMediaFiles(const std::string& Folder, const std::function<bool()>& Cancelled) {
  namespace fs = std::filesystem;
  std::vector<std::string> Found;
  std::error_code Error;
  fs::recursive_directory_iterator Entry(Folder, fs::directory_options::skip_permission_denied, Error);
  // Any error, whether in opening the folder or in stepping to the next entry, ends the walk with
  // what was found so far. skip_permission_denied keeps unreadable subfolders from raising such an
  // error.
  for (; !Error && Entry != fs::recursive_directory_iterator(); Entry.increment(Error)) {
    if (Cancelled && Cancelled()) break;
    std::error_code TypeError;
    // The error_code form makes an entry whose type cannot be read count as no regular file
    // instead of throwing.
    if (Entry->is_regular_file(TypeError) && IsRealMediaPath(Entry->path().string()))
      Found.push_back(Entry->path().string());
  }
  std::sort(Found.begin(), Found.end());
  return Found;
}
