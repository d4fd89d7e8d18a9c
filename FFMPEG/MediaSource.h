#pragma once
// Opening a media input the way every part of the program does: a .ram pointer file is followed to
// the media it names, and opens of network addresses run against a deadline so that a silent server
// cannot hang the caller.

#include <atomic>
#include <cstdint>
#include <string>

extern "C" {
#include <libavformat/avformat.h>
}

// Network opens give up after this long.
constexpr int64_t NetworkOpenTimeoutUs = 10'000'000;

// The address to hand to FFmpeg for FileName. Anything but a readable ".ram" file comes back as it
// is. For a .ram file (one address a line, "#" lines are comments) it is the first entry that names a
// local file (a path, relative to the .ram file's folder, or a file:// URL), else the first network
// URL, else FileName itself, which then fails to open as an unknown format.
std::string ResolveMediaAddress(const std::string& FileName);

// True for an address with a protocol other than file: ("rtsp://...", "http://...").
bool IsNetworkAddress(const std::string& Address);

// The codes an opening fails with when the local path names something that is not a file: opening
// a pipe or a device could block for ever, or take what another reader waits for, so they are
// refused before anything opens them.
constexpr int NotAFileFifo = FFERRTAG('N', 'F', 'I', 'F');
constexpr int NotAFileSocket = FFERRTAG('N', 'S', 'O', 'C');
constexpr int NotAFileDevice = FFERRTAG('N', 'D', 'E', 'V');
constexpr int NotAFileFolder = FFERRTAG('N', 'D', 'I', 'R');
// One of those codes for a local Address that exists and is not a regular file (links followed);
// 0 for a regular file, a missing one and a network address. Only looks at the file system's entry.
int NotAFileCode(const std::string& Address);
// "a named pipe (FIFO)", "a socket", "a device", "a folder" for those codes; null for any other.
const char* NotAFileKind(int Code);

// Deadline for blocking library calls, checked through FFmpeg's interrupt callback. The owner must
// outlive every context whose interrupt_callback points at it.
class TOpenDeadline {
 public:
  void Arm(int64_t Microseconds);  // from now
  void Disarm();
  bool Expired() const;
  AVIOInterruptCB Callback();

 private:
  static int Check(void* Opaque);
  std::atomic<int64_t> FDeadline{0};  // av_gettime_relative() value; 0 when none
};

// Opens Address into a new container context: Context is set on success and left null on failure,
// when the result is FFmpeg's negative error code or one of the NotAFile codes. Network addresses get
// the deadline of NetworkTimeoutUs (left armed so stream analysis is bounded too: disarm it when that
// is done).
// A local file that no demuxer recognises gives AVERROR(EILSEQ) ("Unknown format") instead of the
// library's generic invalid-data code, which the caller keeps for damaged files of a known format.
int OpenMediaInput(AVFormatContext*& Context, const std::string& Address, const AVInputFormat* Format,
                   AVDictionary** Options, TOpenDeadline& Deadline, int64_t NetworkTimeoutUs = NetworkOpenTimeoutUs);
// The same on a context the caller has allocated with avformat_alloc_context and prepared (forced
// codecs, options). On failure the context is freed and Context set to null.
int OpenPreparedMediaInput(AVFormatContext*& Context, const std::string& Address, const AVInputFormat* Format,
                           AVDictionary** Options, TOpenDeadline& Deadline,
                           int64_t NetworkTimeoutUs = NetworkOpenTimeoutUs);
