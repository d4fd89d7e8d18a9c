#pragma once
// What a RealMedia file's own header says of its picture streams. FFmpeg's reader keeps a picture
// stream of a FourCC it does not know as a data stream and drops its size and rate; the header still
// has them.

#include <cstdint>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/rational.h>
}

struct TRealVideoHeader {
  int32_t StreamNumber = -1;  // the stream's number in the file: FFmpeg's AVStream::id
  uint32_t FourCC = 0;        // as FFmpeg keeps a codec tag: the first letter in the low byte
  int32_t Width = 0, Height = 0;
  AVRational FrameRate{0, 1};  // 0/1 when the header says none
};

// The picture streams the header of the RealMedia file at Path describes, in header order. Empty
// for anything that is not a readable regular RealMedia file, and for a header that is cut or
// makes no sense: whatever is found up to that point is kept.
std::vector<TRealVideoHeader> ReadRealVideoHeaders(const std::string& Path);
