#pragma once
// Picture operations of the video path that work on plane pointers without copying where they can:
// deinterlacing, crop views and padding.

#include <cstdint>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

// Planes and line sizes of a picture, as the decoder and the encoder hand them over.
struct TPicturePlanes {
  uint8_t* Data[4] = {};
  int LineSize[4] = {};
};

// True for the 8-bit planar YUV (and grey) formats that deinterlacing and padding support.
bool IsPlanarYuv8(AVPixelFormat Format);

// Deinterlaces Source into Target (both Width x Height in Format): the lines of the top field are
// kept and each line of the bottom field is rebuilt by the vertical low-pass (-1 4 2 4 -1)/8 over
// its neighbours. Target must not overlap Source (a rebuilt line reads the original lines around it).
// Returns 0, or a negative value for a format that is not planar YUV or a Target that is Source.
int DeinterlacePicture(TPicturePlanes& Target, const TPicturePlanes& Source, AVPixelFormat Format, int Width,
                       int Height);

// Makes View show Source moved down by Top rows and right by Left columns (no pixels are copied).
// Returns 0, or a negative value when the format cannot be addressed that way or the offsets do
// not fall on whole chroma samples.
int CropView(TPicturePlanes& View, const TPicturePlanes& Source, AVPixelFormat Format, int Top, int Left);

// Fills the borders of Picture (Width x Height in Format) with Color (Y, U, V). With Inner set, its
// (Width - Left - Right) x (Height - Top - Bottom) pixels are copied into the area inside the
// borders; without it the inner area is left as it is. Returns 0, or a negative value for a format
// that is not planar YUV or pads that do not fall on whole chroma samples.
int PadPicture(TPicturePlanes& Picture, const TPicturePlanes* Inner, AVPixelFormat Format, int Width, int Height,
               int Top, int Bottom, int Left, int Right, const int Color[3]);
