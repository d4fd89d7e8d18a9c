/*
 * Rewrites or re-addresses 8-bit picture planes in place without any state of its own. Each
 * plane's subsampling comes from PlanarYuvShape, which is only sound once IsPlanarYuv8 has
 * accepted the format. DeinterlacePicture copies the even rows and filters the odd ones. CropView
 * only moves plane pointers. PadPicture fills the borders and optionally copies an inner picture
 * between them.
 */
#include "PictureOps.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavutil/error.h>
#include <libavutil/pixdesc.h>
}

namespace {

// Per-plane subsampling shifts; plane 0 (luma) always keeps shift 0.
struct TPlaneShape {
  int Count = 0;  // planes in use
  int ShiftX[4] = {}, ShiftY[4] = {};
};

// Assumes component C lives in plane C, which IsPlanarYuv8 has checked; a grey format gives Count
// 1.
TPlaneShape PlanarYuvShape(const AVPixFmtDescriptor* Desc) {
  TPlaneShape Shape;
  Shape.Count = Desc->nb_components;
  for (int P = 1; P < Shape.Count; ++P) {
    Shape.ShiftX[P] = Desc->log2_chroma_w;
    Shape.ShiftY[P] = Desc->log2_chroma_h;
  }
  return Shape;
}

// One rebuilt line from the rows -2 .. +2 around it.
void DeinterlaceLine(uint8_t* Out, const uint8_t* const Rows[5], int Width) {
  // The taps sum to 8, so adding 4 before the shift by 3 rounds to nearest: rows 10,20,30,40,50
  // give 240, and (240+4)>>3 = 30. The negative taps can leave the 0..255 range (255,0,0,0,255
  // gives -510), hence the clamp.
  for (int X = 0; X < Width; ++X) {
    const int Sum = -Rows[0][X] + 4 * Rows[1][X] + 2 * Rows[2][X] + 4 * Rows[3][X] - Rows[4][X];
    Out[X] = static_cast<uint8_t>(std::clamp((Sum + 4) >> 3, 0, 255));
  }
}

}  // namespace

bool IsPlanarYuv8(AVPixelFormat Format) {
  const AVPixFmtDescriptor* Desc = av_pix_fmt_desc_get(Format);
  if (!Desc) return false;
  const uint64_t Excluded = AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_HWACCEL |
                            AV_PIX_FMT_FLAG_BITSTREAM | AV_PIX_FMT_FLAG_ALPHA | AV_PIX_FMT_FLAG_BAYER;
  if (Desc->flags & Excluded) return false;
  if (Desc->nb_components != 1 && Desc->nb_components != 3) return false;
  if (Desc->nb_components == 3 && !(Desc->flags & AV_PIX_FMT_FLAG_PLANAR)) return false;
  for (int C = 0; C < Desc->nb_components; ++C)
    if (Desc->comp[C].depth != 8 || Desc->comp[C].step != 1 || Desc->comp[C].plane != C) return false;
  return true;
}

int DeinterlacePicture(TPicturePlanes& Target, const TPicturePlanes& Source, AVPixelFormat Format, int Width,
                       int Height) {
  // Only an identical first plane pointer is caught as Target being Source.
  if (!IsPlanarYuv8(Format) || Width <= 0 || Height <= 0 || Target.Data[0] == Source.Data[0]) return AVERROR(EINVAL);
  const TPlaneShape Shape = PlanarYuvShape(av_pix_fmt_desc_get(Format));
  for (int P = 0; P < Shape.Count; ++P) {
    // Chroma sizes round up: a width of 5 with shift 1 gives 3 chroma columns.
    const int W = AV_CEIL_RSHIFT(Width, Shape.ShiftX[P]);
    const int H = AV_CEIL_RSHIFT(Height, Shape.ShiftY[P]);
    auto Row = [&](int Y) { return Source.Data[P] + static_cast<std::ptrdiff_t>(Y) * Source.LineSize[P]; };
    for (int Y = 0; Y < H; ++Y) {
      uint8_t* Out = Target.Data[P] + static_cast<std::ptrdiff_t>(Y) * Target.LineSize[P];
      // Even rows belong to the kept top field and are copied unchanged.
      if ((Y & 1) == 0) {
        std::memcpy(Out, Row(Y), static_cast<std::size_t>(W));
        continue;
      }
      // At the picture's edges a missing row is replaced by the nearest row of the same field, so
      // the two fields never mix there.
      const uint8_t* const Rows[5] = {Row(Y >= 2 ? Y - 2 : Y), Row(Y - 1), Row(Y), Row(Y + 1 < H ? Y + 1 : Y - 1),
                                      Row(Y + 2 < H ? Y + 2 : Y)};
      DeinterlaceLine(Out, Rows, W);
    }
  }
  return 0;
}

int CropView(TPicturePlanes& View, const TPicturePlanes& Source, AVPixelFormat Format, int Top, int Left) {
  const AVPixFmtDescriptor* Desc = av_pix_fmt_desc_get(Format);
  if (!Desc || (Desc->flags & (AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_BITSTREAM | AV_PIX_FMT_FLAG_PAL)) || Top < 0 ||
      Left < 0)
    return AVERROR(EINVAL);
  // Offsets must land on whole chroma samples: with 4:2:0, Top = 3 is rejected and Top = 4 moves
  // chroma down by 2 rows.
  if ((Top & ((1 << Desc->log2_chroma_h) - 1)) || (Left & ((1 << Desc->log2_chroma_w) - 1))) return AVERROR(EINVAL);
  View = TPicturePlanes{};
  // With packed pixels, the column offset is Left times the bytes per pixel, taken from the bit
  // count.
  if (!(Desc->flags & AV_PIX_FMT_FLAG_PLANAR)) {  // one plane of packed pixels
    View.Data[0] = Source.Data[0] + static_cast<std::ptrdiff_t>(Top) * Source.LineSize[0] +
                   static_cast<std::ptrdiff_t>(Left) * av_get_bits_per_pixel(Desc) / 8;
    View.LineSize[0] = Source.LineSize[0];
    return 0;
  }
  for (int C = 0; C < Desc->nb_components; ++C) {
    const AVComponentDescriptor& Component = Desc->comp[C];
    // Only components 1 and 2 of a non-RGB format are subsampled; an alpha component keeps
    // full-resolution offsets.
    const bool Subsampled = (C == 1 || C == 2) && !(Desc->flags & AV_PIX_FMT_FLAG_RGB);
    const int Row = Subsampled ? Top >> Desc->log2_chroma_h : Top;
    const int Column = Subsampled ? Left >> Desc->log2_chroma_w : Left;
    View.Data[Component.plane] = Source.Data[Component.plane] +
                                 static_cast<std::ptrdiff_t>(Row) * Source.LineSize[Component.plane] +
                                 static_cast<std::ptrdiff_t>(Column) * Component.step;
    View.LineSize[Component.plane] = Source.LineSize[Component.plane];
  }
  return 0;
}

int PadPicture(TPicturePlanes& Picture, const TPicturePlanes* Inner, AVPixelFormat Format, int Width, int Height,
               int Top, int Bottom, int Left, int Right, const int Color[3]) {
  // The borders must leave at least one row and one column inside.
  if (!IsPlanarYuv8(Format) || Top < 0 || Bottom < 0 || Left < 0 || Right < 0 || Top + Bottom >= Height ||
      Left + Right >= Width)
    return AVERROR(EINVAL);
  const TPlaneShape Shape = PlanarYuvShape(av_pix_fmt_desc_get(Format));
  for (int P = 0; P < Shape.Count; ++P) {
    const int SX = Shape.ShiftX[P], SY = Shape.ShiftY[P];
    // The whole-sample rule only bites on the chroma planes, since plane 0 has shift 0.
    if (((Top | Bottom) & ((1 << SY) - 1)) || ((Left | Right) & ((1 << SX) - 1))) return AVERROR(EINVAL);
    const int W = AV_CEIL_RSHIFT(Width, SX), H = AV_CEIL_RSHIFT(Height, SY);
    const int T = Top >> SY, B = Bottom >> SY, L = Left >> SX, R = Right >> SX;
    const uint8_t Fill = static_cast<uint8_t>(Color[P]);
    for (int Y = 0; Y < H; ++Y) {
      uint8_t* Line = Picture.Data[P] + static_cast<std::ptrdiff_t>(Y) * Picture.LineSize[P];
      // Rows lying wholly in the top or bottom border are filled across their full width.
      if (Y < T || Y >= H - B) {
        std::memset(Line, Fill, static_cast<std::size_t>(W));
        continue;
      }
      std::memset(Line, Fill, static_cast<std::size_t>(L));
      std::memset(Line + W - R, Fill, static_cast<std::size_t>(R));
      if (Inner) {
        // Inner rows start at Inner's row 0. For 4:2:0 chroma with Width 720 and Left = Right = 8,
        // W is 360 and L = R = 4, so 352 bytes are copied per row.
        const uint8_t* From = Inner->Data[P] + static_cast<std::ptrdiff_t>(Y - T) * Inner->LineSize[P];
        std::memcpy(Line + L, From, static_cast<std::size_t>(W - L - R));
      }
    }
  }
  return 0;
}
