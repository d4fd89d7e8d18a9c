// A frame-hook module that paints every planar YUV 4:2:0 picture white and writes what it was told
// to a record file named by its first argument:
//   "configure N" and "arg TEXT" for each of the N arguments,
//   "process PTS WIDTH HEIGHT FORMAT" for each picture,
//   "release FRAMES" when it is let go.
#include <cstdio>
#include <cstring>

#include "HookColour.h"
#include "VantaroHook.h"

namespace {

struct TRecord {
  std::FILE* File = nullptr;
  long Frames = 0;
};

void Fill(uint8_t* Plane, int LineSize, int Width, int Height, int Value) {
  for (int Row = 0; Row < Height; ++Row) std::memset(Plane + Row * LineSize, Value, static_cast<size_t>(Width));
}

}  // namespace

int Configure(void** Context, int Argc, char* Argv[]) {
  if (Argc < 2) return 1;
  std::FILE* File = std::fopen(Argv[1], "w");
  if (!File) return 1;
  std::fprintf(File, "configure %d\n", Argc);
  for (int I = 0; I < Argc; ++I) std::fprintf(File, "arg %s\n", Argv[I]);
  *Context = new TRecord{File, 0};
  return 0;
}

void Process(void* Context, VantaroPicture* Picture, int PixelFormat, int Width, int Height, int64_t Pts) {
  TRecord* Record = static_cast<TRecord*>(Context);
  ++Record->Frames;
  std::fprintf(Record->File, "process %lld %d %d %d\n", static_cast<long long>(Pts), Width, Height, PixelFormat);
  const int Yuv420p = 0;  // FFmpeg's AV_PIX_FMT_YUV420P
  if (PixelFormat != Yuv420p) return;
  Fill(Picture->data[0], Picture->linesize[0], Width, Height, HookPaintLuma());
  Fill(Picture->data[1], Picture->linesize[1], (Width + 1) / 2, (Height + 1) / 2, 128);
  Fill(Picture->data[2], Picture->linesize[2], (Width + 1) / 2, (Height + 1) / 2, 128);
}

void Release(void* Context) {
  TRecord* Record = static_cast<TRecord*>(Context);
  std::fprintf(Record->File, "release %ld\n", Record->Frames);
  std::fclose(Record->File);
  delete Record;
}
