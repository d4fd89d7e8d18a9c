#include "OutputPath.h"

#include <filesystem>
#include <system_error>

#include "TextHelpers.h"

namespace {

// Path without the extension of its last component; a leading dot (a hidden file's name) is not an
// extension and a dot in a folder name is not either.
std::string WithoutExtension(const std::string& Path) {
  const std::size_t NameStart = Path.rfind('/') == std::string::npos ? 0 : Path.rfind('/') + 1;
  const std::size_t Dot = Path.rfind('.');
  return Dot != std::string::npos && Dot > NameStart ? Path.substr(0, Dot) : Path;
}

std::string FileNamePart(const std::string& Path) {
  const std::size_t Slash = Path.rfind('/');
  return Slash == std::string::npos ? Path : Path.substr(Slash + 1);
}

// A name is taken when anything is there, a dangling link included (writing would follow it). A
// path that cannot be examined counts as free: opening it will fail and say why.
bool IsTaken(const std::string& Path) {
  std::error_code Error;
  return std::filesystem::exists(std::filesystem::symlink_status(Path, Error));
}

bool IsSameFile(const std::string& A, const std::string& B) {
  std::error_code Error;
  return std::filesystem::equivalent(A, B, Error);
}

}  // namespace

std::string NumberedOutputName(const std::string& Path, long long Number) {
  const std::string Base = WithoutExtension(Path);
  return Base + "-" + std::to_string(Number) + Path.substr(Base.size());
}

std::string UniqueOutputName(const std::string& Path, const std::string& Extension) {
  const std::string First = WithoutExtension(Path) + Extension;
  std::string Candidate = First;
  for (long long N = 1; IsTaken(Candidate); ++N) Candidate = NumberedOutputName(First, N);
  return Candidate;
}

std::string OutputFilePath(const std::string& InputPath, const std::string& OutputFolder,
                           const std::string& OutputExtension, bool Overwrite) {
  const std::string Input = Trim(InputPath);
  // The folder is the one the queue checked for existence, so it is trimmed the same way.
  const std::string InFolder = Trim(OutputFolder) + "/" + FileNamePart(Input);
  const std::string Extension = "." + LowerCase(OutputExtension);
  const std::string Direct = WithoutExtension(InFolder) + Extension;
  // Overwriting the file being read would destroy it before it is converted.
  if (Overwrite && !IsSameFile(Direct, Input)) return Direct;
  return UniqueOutputName(InFolder, Extension);
}
