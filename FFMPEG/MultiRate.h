#pragma once
// Multi-rate RealMedia files: a file made for streaming carries several encodings of the same picture
// and sound at different rates, and the server sends the one the listener's line can take. FFmpeg's
// reader gives every encoding as a stream of its own; a conversion takes the best one of each kind,
// so that a file converts to the picture and sound its makers had, not to a thin copy for modems.

#include <string>

extern "C" {
#include <libavformat/avformat.h>
}

// The index of the best encoding of Type in Context (a picture: the largest, then the highest bit
// rate; sound: the most channels, then the highest sample rate; the first of equals), or -1 when
// Context holds no stream of Type in several encodings: an ordinary file. A file has one stream of a
// kind in practice; should it have several, their encodings are all weighed together.
int BestEncoding(const AVFormatContext* Context, AVMediaType Type);

// True when stream Index of Context is one encoding of a multi-rate stream but not the best one.
bool IsLesserEncoding(const AVFormatContext* Context, int Index);

// The log line that says which encoding a conversion of input file FileIndex took for stream Index,
// or "" when that stream is not the best of a multi-rate stream.
std::string TakenEncodingText(const AVFormatContext* Context, int FileIndex, int Index);
