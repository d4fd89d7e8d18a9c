#include "MediaSource.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/stat.h>

extern "C" {
#include <libavutil/time.h>
}

namespace {

constexpr std::size_t MaxPointerFileSize = 64 * 1024;  // a .ram file is a few lines of text

bool EndsWithNoCase(const std::string& Text, const std::string& Suffix) {
  if (Text.size() < Suffix.size()) return false;
  return std::equal(Suffix.rbegin(), Suffix.rend(), Text.rbegin(),
                    [](char A, char B) { return A == std::tolower(static_cast<unsigned char>(B)); });
}

bool StartsWithNoCase(const std::string& Text, const std::string& Prefix) {
  if (Text.size() < Prefix.size()) return false;
  return std::equal(Prefix.begin(), Prefix.end(), Text.begin(),
                    [](char A, char B) { return A == std::tolower(static_cast<unsigned char>(B)); });
}

std::string Trim(const std::string& Text) {
  std::size_t Begin = 0, End = Text.size();
  if (Text.compare(0, 3, "\xEF\xBB\xBF") == 0) Begin = 3;  // UTF-8 byte order mark
  while (Begin < End && std::isspace(static_cast<unsigned char>(Text[Begin]))) ++Begin;
  while (End > Begin && std::isspace(static_cast<unsigned char>(Text[End - 1]))) --End;
  return Text.substr(Begin, End - Begin);
}

int HexValue(char C) {
  if (C >= '0' && C <= '9') return C - '0';
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  return -1;
}

std::string PercentDecode(const std::string& Text) {
  std::string Out;
  for (std::size_t I = 0; I < Text.size(); ++I) {
    if (Text[I] == '%' && I + 2 < Text.size()) {
      const int High = HexValue(Text[I + 1]), Low = HexValue(Text[I + 2]);
      if (High >= 0 && Low >= 0) {
        Out += static_cast<char>(High * 16 + Low);
        I += 2;
        continue;
      }
    }
    Out += Text[I];
  }
  return Out;
}

bool HasScheme(const std::string& Address) {
  const std::size_t Colon = Address.find("://");
  if (Colon == std::string::npos || Colon == 0) return false;
  return std::all_of(Address.begin(), Address.begin() + static_cast<std::ptrdiff_t>(Colon), [](char C) {
    return std::isalnum(static_cast<unsigned char>(C)) || C == '+' || C == '-' || C == '.';
  });
}

// The local path an entry of a pointer file names, or empty when it names a network resource.
std::string LocalPathOf(const std::string& Entry, const std::filesystem::path& Folder) {
  std::string Path;
  if (StartsWithNoCase(Entry, "file://")) {
    Path = Entry.substr(7);
    if (StartsWithNoCase(Path, "localhost/")) Path = Path.substr(9);
    Path = PercentDecode(Path);
  } else if (!HasScheme(Entry)) {
    Path = Entry;
  } else {
    return {};
  }
  std::filesystem::path Local(Path);
  if (Local.is_relative()) Local = Folder / Local;
  return Local.string();
}

}  // namespace

bool IsNetworkAddress(const std::string& Address) {
  return HasScheme(Address) && !StartsWithNoCase(Address, "file://");
}

int NotAFileCode(const std::string& Address) {
  if (IsNetworkAddress(Address)) return 0;
  std::string Path = Address;
  if (StartsWithNoCase(Path, "file:")) Path = Path.substr(5);
  struct stat Entry {};
  if (stat(Path.c_str(), &Entry) != 0 || S_ISREG(Entry.st_mode)) return 0;
  if (S_ISFIFO(Entry.st_mode)) return NotAFileFifo;
  if (S_ISSOCK(Entry.st_mode)) return NotAFileSocket;
  if (S_ISDIR(Entry.st_mode)) return NotAFileFolder;
  return NotAFileDevice;
}

const char* NotAFileKind(int Code) {
  switch (Code) {
    case NotAFileFifo:
      return "a named pipe (FIFO)";
    case NotAFileSocket:
      return "a socket";
    case NotAFileDevice:
      return "a device";
    case NotAFileFolder:
      return "a folder";
    default:
      return nullptr;
  }
}

std::string ResolveMediaAddress(const std::string& FileName) {
  if (!EndsWithNoCase(FileName, ".ram") || IsNetworkAddress(FileName)) return FileName;
  std::error_code Error;
  if (!std::filesystem::is_regular_file(FileName, Error)) return FileName;
  std::ifstream Stream(FileName, std::ios::binary);
  if (!Stream) return FileName;
  std::string Text(MaxPointerFileSize, '\0');
  Stream.read(Text.data(), static_cast<std::streamsize>(Text.size()));
  Text.resize(static_cast<std::size_t>(Stream.gcount()));

  const std::filesystem::path Folder = std::filesystem::path(FileName).parent_path();
  std::string FirstNetworkUrl;
  std::istringstream Lines(Text);
  std::string Line;
  while (std::getline(Lines, Line)) {
    const std::string Entry = Trim(Line);
    if (Entry.empty() || Entry[0] == '#') continue;
    const std::string Local = LocalPathOf(Entry, Folder);
    // No path holds a NUL ("%00" included): the libraries would open the file named by what precedes it.
    if (Entry.find('\0') != std::string::npos || Local.find('\0') != std::string::npos) continue;
    if (!Local.empty()) return Local;
    if (FirstNetworkUrl.empty()) FirstNetworkUrl = Entry;
  }
  return FirstNetworkUrl.empty() ? FileName : FirstNetworkUrl;
}

void TOpenDeadline::Arm(int64_t Microseconds) {
  FDeadline.store(av_gettime_relative() + Microseconds, std::memory_order_relaxed);
}

void TOpenDeadline::Disarm() { FDeadline.store(0, std::memory_order_relaxed); }

bool TOpenDeadline::Expired() const {
  const int64_t Deadline = FDeadline.load(std::memory_order_relaxed);
  return Deadline != 0 && av_gettime_relative() >= Deadline;
}

AVIOInterruptCB TOpenDeadline::Callback() { return AVIOInterruptCB{&TOpenDeadline::Check, this}; }

int TOpenDeadline::Check(void* Opaque) { return static_cast<TOpenDeadline*>(Opaque)->Expired() ? 1 : 0; }

namespace {

// Whether any demuxer claims the start of a local file.
bool AnyDemuxerRecognises(const std::string& Address, AVIOInterruptCB Interrupt) {
  AVIOContext* IO = nullptr;
  if (avio_open2(&IO, Address.c_str(), AVIO_FLAG_READ, &Interrupt, nullptr) < 0) return true;
  const AVInputFormat* Found = nullptr;
  const int Result = av_probe_input_buffer2(IO, &Found, Address.c_str(), nullptr, 0, 0);
  avio_closep(&IO);
  return Result >= 0 && Found != nullptr;
}

// Whether Address is a regular file that starts as a RealMedia file does. A pipe or a device is
// never looked at: what is read from it would be gone for the reader proper.
bool IsRealMediaFile(const std::string& Address) {
  std::error_code Error;
  if (!std::filesystem::is_regular_file(Address, Error)) return false;
  std::ifstream File(Address, std::ios::binary);
  char Tag[4] = {};
  return File.read(Tag, sizeof Tag) && std::memcmp(Tag, ".RMF", 4) == 0;
}

}  // namespace

int OpenMediaInput(AVFormatContext*& Context, const std::string& Address, const AVInputFormat* Format,
                   AVDictionary** Options, TOpenDeadline& Deadline, int64_t NetworkTimeoutUs) {
  Context = avformat_alloc_context();
  if (!Context) return AVERROR(ENOMEM);
  return OpenPreparedMediaInput(Context, Address, Format, Options, Deadline, NetworkTimeoutUs);
}

int OpenPreparedMediaInput(AVFormatContext*& Context, const std::string& Address, const AVInputFormat* Format,
                           AVDictionary** Options, TOpenDeadline& Deadline, int64_t NetworkTimeoutUs) {
  if (const int NotAFile = NotAFileCode(Address)) {
    avformat_free_context(Context);
    Context = nullptr;
    return NotAFile;
  }
  const bool Network = IsNetworkAddress(Address);
  Context->interrupt_callback = Deadline.Callback();
  if (Network)
    Deadline.Arm(NetworkTimeoutUs);
  else
    Deadline.Disarm();
  // A RealMedia file's header says where its index lies, at the end. In a file cut short (an
  // interrupted download, a full disk) that place is past the end, and the library's reader then
  // finds no packet at all. The index only serves seeking, which works without it.
  if (!Network && (!Format || std::strcmp(Format->name, "rm") == 0) && IsRealMediaFile(Address))
    Context->flags |= AVFMT_FLAG_IGNIDX;
  // On failure avformat_open_input frees the context itself and sets it to null.
  int Result = avformat_open_input(&Context, Address.c_str(), Format, Options);
  if (Result == AVERROR_INVALIDDATA && !Format && !Network && !AnyDemuxerRecognises(Address, Deadline.Callback()))
    Result = AVERROR(EILSEQ);
  return Result;
}
