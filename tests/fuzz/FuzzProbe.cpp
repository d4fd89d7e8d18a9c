// Opening and probing bytes held in memory: the container library reads them through a custom I/O
// context, and the probe's readers (what the file list shows) run on whatever it made of them.

#include <cstring>

#include "AVProbe.h"
#include "FuzzSupport.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavformat/avio.h>
}

namespace {

struct TMemoryInput {
  const uint8_t* Data;
  int64_t Size;
  int64_t Position = 0;
};

int ReadMemory(void* Opaque, uint8_t* Buffer, int Wanted) {
  TMemoryInput& Input = *static_cast<TMemoryInput*>(Opaque);
  const int64_t Left = Input.Size - Input.Position;
  if (Left <= 0) return AVERROR_EOF;
  const int Count = static_cast<int>(std::min<int64_t>(Wanted, Left));
  std::memcpy(Buffer, Input.Data + Input.Position, static_cast<std::size_t>(Count));
  Input.Position += Count;
  return Count;
}

int64_t SeekMemory(void* Opaque, int64_t Offset, int Whence) {
  TMemoryInput& Input = *static_cast<TMemoryInput*>(Opaque);
  if (Whence & AVSEEK_SIZE) return Input.Size;
  int64_t Target;
  switch (Whence & ~AVSEEK_FORCE) {
    case SEEK_SET:
      Target = Offset;
      break;
    case SEEK_CUR:
      Target = Input.Position + Offset;
      break;
    case SEEK_END:
      Target = Input.Size + Offset;
      break;
    default:
      return AVERROR(EINVAL);
  }
  if (Target < 0 || Target > Input.Size) return AVERROR(EINVAL);
  Input.Position = Target;
  return Target;
}

// What the file list reads of an open file, and the readers' answers for streams that are not video
// or not there.
void ReadEverything(TAVProbe& Probe) {
  Probe.RefreshStreamInfo();
  TAVFileInfo File;
  Probe.GetFileInfo(File);
  TAVVideoInfo Video;
  for (int Stream = -1; Stream <= Probe.StreamCount; ++Stream) Probe.GetVideoInfo(Stream, Video);
  Probe.VideoSizeText();
  Probe.FrameRateText();
  Probe.DurationText();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, std::size_t Size) {
  FuzzSetUp();
  TMemoryInput Input{Data, static_cast<int64_t>(Size)};
  constexpr int BufferSize = 4096;
  auto* Buffer = static_cast<uint8_t*>(av_malloc(BufferSize));
  AVIOContext* IO = avio_alloc_context(Buffer, BufferSize, 0, &Input, ReadMemory, nullptr, SeekMemory);
  AVFormatContext* Context = avformat_alloc_context();
  if (!Buffer || !IO || !Context) std::abort();
  Context->pb = IO;

  // On failure the library frees the context (not the I/O context, which stays ours).
  if (avformat_open_input(&Context, "", nullptr, nullptr) >= 0) {
    TAVProbe Probe;
    Probe.FormatContext = Context;
    if (avformat_find_stream_info(Context, nullptr) >= 0) ReadEverything(Probe);
    Probe.CloseFile();
    ReadEverything(Probe);  // and once more with nothing open
  }
  av_freep(&IO->buffer);
  avio_context_free(&IO);
  return 0;
}
