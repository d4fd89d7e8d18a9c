// Frame-hook modules: splitting the option's text, the process-wide table of loaded libraries, and
// each engine's list of configured modules.

#include "FrameHooks.h"

#include <dlfcn.h>
#include <elf.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <new>

extern "C" {
#include <libavutil/log.h>
}

namespace {

struct TLibraryClose {
  void operator()(void* Handle) const { dlclose(Handle); }
};
using TLibraryPtr = std::unique_ptr<void, TLibraryClose>;

template <typename T>
bool ReadAt(std::ifstream& File, uint64_t Offset, T& Value) {
  File.seekg(static_cast<std::streamoff>(Offset));
  return static_cast<bool>(File.read(reinterpret_cast<char*>(&Value), sizeof(T)));
}

// The names of the libraries an ELF shared object asks for (its DT_NEEDED entries), read from the
// file; empty when it is not a 64-bit ELF object or is damaged.
std::vector<std::string> NeededLibraries(const std::string& Path) {
  std::vector<std::string> Names;
  std::ifstream File(Path, std::ios::binary);
  Elf64_Ehdr Header;
  if (!ReadAt(File, 0, Header) || std::memcmp(Header.e_ident, ELFMAG, SELFMAG) != 0 ||
      Header.e_ident[EI_CLASS] != ELFCLASS64 || Header.e_phentsize != sizeof(Elf64_Phdr))
    return Names;
  std::vector<Elf64_Phdr> Segments(Header.e_phnum);
  for (size_t I = 0; I < Segments.size(); ++I)
    if (!ReadAt(File, Header.e_phoff + I * sizeof(Elf64_Phdr), Segments[I])) return Names;
  // Addresses in the dynamic section are where the loader maps them; this finds them in the file.
  const auto FileOffset = [&](uint64_t Address, uint64_t& Offset) {
    for (const Elf64_Phdr& Segment : Segments)
      if (Segment.p_type == PT_LOAD && Address >= Segment.p_vaddr && Address - Segment.p_vaddr < Segment.p_filesz) {
        Offset = Address - Segment.p_vaddr + Segment.p_offset;
        return true;
      }
    return false;
  };
  uint64_t StringTable = 0, StringTableSize = 0;
  std::vector<uint64_t> Needed;
  for (const Elf64_Phdr& Segment : Segments) {
    if (Segment.p_type != PT_DYNAMIC) continue;
    const uint64_t Count = std::min<uint64_t>(Segment.p_filesz / sizeof(Elf64_Dyn), 4096);
    for (uint64_t I = 0; I < Count; ++I) {
      Elf64_Dyn Entry;
      if (!ReadAt(File, Segment.p_offset + I * sizeof(Elf64_Dyn), Entry) || Entry.d_tag == DT_NULL) break;
      if (Entry.d_tag == DT_NEEDED) Needed.push_back(Entry.d_un.d_val);
      if (Entry.d_tag == DT_STRTAB) StringTable = Entry.d_un.d_ptr;
      if (Entry.d_tag == DT_STRSZ) StringTableSize = Entry.d_un.d_val;
    }
  }
  uint64_t Offset = 0;
  if (Needed.empty() || StringTableSize == 0 || StringTableSize > (1 << 20) || !FileOffset(StringTable, Offset))
    return Names;
  std::string Strings(StringTableSize, '\0');
  File.seekg(static_cast<std::streamoff>(Offset));
  if (!File.read(Strings.data(), static_cast<std::streamsize>(Strings.size()))) return Names;
  for (uint64_t At : Needed)
    if (At < Strings.size()) Names.emplace_back(Strings.c_str() + At);
  return Names;
}

// Every module library the process has loaded, by the name it was given as, and the libraries
// loaded from modules' folders for them. They stay loaded until the program ends.
class TModuleLibraries {
 public:
  // The loaded library Given names, loading it when it is new; null with Error set when it cannot
  // be.
  void* Find(const std::string& Given, std::string& Error) {
    const std::string Name = InCurrentFolder(Given);
    std::lock_guard<std::mutex> Guard(FLock);
    const auto Known = FModules.find(Name);
    if (Known != FModules.end()) return Known->second.get();
    const std::filesystem::path Folder = std::filesystem::path(Name).parent_path();
    if (!Folder.empty()) {
      // Opening a named pipe or a device would wait for a writer that may never come.
      std::error_code Failed;
      if (std::filesystem::exists(Name, Failed) && !std::filesystem::is_regular_file(Name, Failed)) {
        Error = Name + ": not a regular file";
        return nullptr;
      }
      LoadNeededFrom(Folder, Name, 0);
    }
    TLibraryPtr Library(dlopen(Name.c_str(), RTLD_NOW | RTLD_LOCAL));
    if (!Library) {
      const char* Text = dlerror();
      Error = Text ? Text : "cannot load " + Name;
      return nullptr;
    }
    return FModules.emplace(Name, std::move(Library)).first->second.get();
  }

 private:
  // The system's loader searches only its library path for a name without a slash, but a user who
  // names a module without a folder is usually standing in it: such a name means the file in the
  // current folder when there is one there, as a relative path would, and the library path only
  // otherwise.
  static std::string InCurrentFolder(const std::string& Name) {
    if (Name.find('/') != std::string::npos) return Name;
    std::error_code Failed;
    const std::string Local = "./" + Name;
    return std::filesystem::exists(Local, Failed) ? Local : Name;
  }

  // The system's loader looks for what a library needs in its own paths, never in the library's
  // folder (unless the library says so itself), and its search path cannot be changed once the
  // program runs. So what Library needs and its Folder holds is loaded from there first: the loader
  // then finds it already loaded under its own name.
  void LoadNeededFrom(const std::filesystem::path& Folder, const std::string& Library, int Depth) {
    if (Depth > 8) return;
    for (const std::string& Needed : NeededLibraries(Library)) {
      if (Needed.find('/') != std::string::npos) continue;
      const std::string Path = (Folder / Needed).string();
      std::error_code Failed;
      if (FDependencies.count(Path) || !std::filesystem::is_regular_file(Path, Failed)) continue;
      LoadNeededFrom(Folder, Path, Depth + 1);
      TLibraryPtr Dependency(dlopen(Path.c_str(), RTLD_NOW | RTLD_LOCAL));
      if (Dependency) FDependencies.emplace(Path, std::move(Dependency));
    }
  }

  std::mutex FLock;
  // Modules go first, then what they needed.
  std::map<std::string, TLibraryPtr> FDependencies;
  std::map<std::string, TLibraryPtr> FModules;
};

TModuleLibraries& ModuleLibraries() {
  static TModuleLibraries Libraries;
  return Libraries;
}

template <typename T>
T Resolve(void* Library, const char* Name) {
  return reinterpret_cast<T>(dlsym(Library, Name));
}

}  // namespace

std::vector<std::string> SplitHookArguments(const std::string& Text) {
  const char Separator = Text.find('|') != std::string::npos ? '|' : ' ';
  std::vector<std::string> Pieces;
  size_t Start = 0;
  while (Start <= Text.size() && Pieces.size() < MaxHookArguments) {
    size_t End = Text.find(Separator, Start);
    if (End == std::string::npos) End = Text.size();
    if (End > Start) Pieces.push_back(Text.substr(Start, End - Start));
    Start = End + 1;
  }
  return Pieces;
}

int32_t TFrameHookList::Add(std::vector<std::string> Arguments) {
  if (Arguments.empty()) return -2;
  const std::string& Name = Arguments[0];
  std::string Error;
  void* Library = ModuleLibraries().Find(Name, Error);
  if (!Library) {
    av_log(nullptr, AV_LOG_PANIC, "%s\n", Error.c_str());
    return -1;
  }
  std::unique_ptr<TEntry> Entry(new (std::nothrow) TEntry);
  if (!Entry) return -12;
  Entry->Configure = Resolve<VantaroConfigureFunc>(Library, "Configure");
  Entry->Process = Resolve<VantaroProcessFunc>(Library, "Process");
  Entry->Release = Resolve<VantaroReleaseFunc>(Library, "Release");
  if (!Entry->Process) {
    av_log(nullptr, AV_LOG_PANIC, "Failed to find Process entrypoint in %s\n", Name.c_str());
    return -2;
  }
  if (!Entry->Configure && Arguments.size() > 1) {
    av_log(nullptr, AV_LOG_PANIC, "Failed to find Configure entrypoint in %s\n", Name.c_str());
    return -2;
  }
  Entry->Arguments = std::move(Arguments);
  for (std::string& Argument : Entry->Arguments) Entry->Argv.push_back(Argument.data());
  Entry->Argv.push_back(nullptr);
  if (Entry->Configure) {
    const int Argc = static_cast<int>(Entry->Arguments.size());
    if (Entry->Configure(&Entry->Context, Argc, Entry->Argv.data()) != 0) {
      av_log(nullptr, AV_LOG_PANIC, "Failed to Configure %s\n", Entry->Arguments[0].c_str());
      return -22;
    }
  }
  FEntries.push_back(std::move(Entry));
  return 0;
}

void TFrameHookList::Process(VantaroPicture& Picture, int PixelFormat, int Width, int Height, int64_t Pts) const {
  for (const auto& Entry : FEntries) Entry->Process(Entry->Context, &Picture, PixelFormat, Width, Height, Pts);
}

void TFrameHookList::Release() {
  for (const auto& Entry : FEntries)
    if (Entry->Release) Entry->Release(Entry->Context);
  FEntries.clear();
}
