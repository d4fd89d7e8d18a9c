/*
 * Tests the picture operations on small buffers whose bytes are set one by one: deinterlacing, a
 * crop that only moves plane pointers, and padding that fills borders around a copied inner
 * picture. Each test fills planes through At, calls the operation, and reads chosen bytes back
 * against values worked out from the offsets. Success is 0 and a refused format or geometry is
 * negative.
 */
#include <gtest/gtest.h>

#include "PictureOps.h"

extern "C" {
#include <libavutil/imgutils.h>
}

namespace {

// An owned picture of the given size and format.
class TPicture {
 public:
  TPicture(AVPixelFormat Format, int Width, int Height) {
    // All planes share one buffer with 32-byte aligned lines, so LineSize may exceed the width and
    // freeing Data[0] frees every plane.
    av_image_alloc(Planes.Data, Planes.LineSize, Width, Height, Format, 32);
  }
  ~TPicture() { av_freep(&Planes.Data[0]); }
  uint8_t& At(int Plane, int X, int Y) { return Planes.Data[Plane][Y * Planes.LineSize[Plane] + X]; }
  TPicturePlanes Planes;
};

TEST(PictureOps, DeinterlaceRebuildsTheBottomFieldFromTheTopField) {
  const int W = 16, H = 8;
  TPicture Combed(AV_PIX_FMT_YUV420P, W, H), Ramp(AV_PIX_FMT_YUV420P, W, H), Out(AV_PIX_FMT_YUV420P, W, H);
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X) {
      // Even rows 40, odd rows 200: rebuilding odd rows from even ones makes every row 40.
      Combed.At(0, X, Y) = (Y & 1) ? 200 : 40;  // a moving edge caught in two fields
      Ramp.At(0, X, Y) = static_cast<uint8_t>(10 * Y);
    }
  for (int P = 1; P < 3; ++P)
    for (int Y = 0; Y < H / 2; ++Y)
      for (int X = 0; X < W / 2; ++X) Combed.At(P, X, Y) = Ramp.At(P, X, Y) = 128;

  ASSERT_EQ(DeinterlacePicture(Out.Planes, Combed.Planes, AV_PIX_FMT_YUV420P, W, H), 0);
  for (int Y = 0; Y < H; ++Y) EXPECT_EQ(Out.At(0, 3, Y), 40) << "row " << Y;  // the comb is gone
  EXPECT_EQ(Out.At(1, 2, 2), 128);

  // Smooth vertical detail survives.
  ASSERT_EQ(DeinterlacePicture(Out.Planes, Ramp.Planes, AV_PIX_FMT_YUV420P, W, H), 0);
  // Between rows of 20 and 40 the rebuilt row comes out 30, the ramp's own value.
  for (int Y = 2; Y < H - 2; ++Y) EXPECT_EQ(Out.At(0, 5, Y), 10 * Y) << "row " << Y;

  EXPECT_LT(DeinterlacePicture(Ramp.Planes, Ramp.Planes, AV_PIX_FMT_YUV420P, W, H), 0);
  EXPECT_LT(DeinterlacePicture(Out.Planes, Combed.Planes, AV_PIX_FMT_RGB24, W, H), 0);
}

TEST(PictureOps, CropViewMovesThePlanePointers) {
  TPicture Yuv(AV_PIX_FMT_YUV420P, 64, 48), Rgb(AV_PIX_FMT_RGB24, 64, 48), Yuyv(AV_PIX_FMT_YUYV422, 64, 48);
  TPicturePlanes View;
  // Top 8, left 4: luma moves to (4,8) and each 4:2:0 chroma plane to (2,4).
  ASSERT_EQ(CropView(View, Yuv.Planes, AV_PIX_FMT_YUV420P, 8, 4), 0);
  EXPECT_EQ(View.Data[0], &Yuv.At(0, 4, 8));
  EXPECT_EQ(View.Data[1], &Yuv.At(1, 2, 4));
  EXPECT_EQ(View.Data[2], &Yuv.At(2, 2, 4));
  EXPECT_EQ(View.LineSize[1], Yuv.Planes.LineSize[1]);

  ASSERT_EQ(CropView(View, Rgb.Planes, AV_PIX_FMT_RGB24, 3, 5), 0);
  // Three bytes a pixel in RGB24, two in YUYV422, so left offsets of 5 and 6 become 15 and 12
  // bytes.
  EXPECT_EQ(View.Data[0], Rgb.Planes.Data[0] + 3 * Rgb.Planes.LineSize[0] + 15);
  ASSERT_EQ(CropView(View, Yuyv.Planes, AV_PIX_FMT_YUYV422, 1, 6), 0);
  EXPECT_EQ(View.Data[0], Yuyv.Planes.Data[0] + Yuyv.Planes.LineSize[0] + 12);

  // Offsets that split a chroma sample cannot be shown without copying.
  EXPECT_LT(CropView(View, Yuv.Planes, AV_PIX_FMT_YUV420P, 3, 4), 0);
  EXPECT_LT(CropView(View, Yuyv.Planes, AV_PIX_FMT_YUYV422, 0, 3), 0);
}

TEST(PictureOps, PadFillsTheBordersAndCopiesTheInnerPicture) {
  const int W = 16, H = 12;
  TPicture Frame(AV_PIX_FMT_YUV420P, W, H), Inner(AV_PIX_FMT_YUV420P, W - 8, H - 4);
  for (int P = 0; P < 3; ++P) {
    const int Shift = P ? 1 : 0;
    for (int Y = 0; Y < (H - 4) >> Shift; ++Y)
      for (int X = 0; X < (W - 8) >> Shift; ++X) Inner.At(P, X, Y) = 77;
  }
  const int Black[3] = {16, 128, 128};
  // Top 2, bottom 2, left 4, right 4: the 8 x 8 inner picture lands in columns 4 to 11, rows 2 to
  // 9.
  ASSERT_EQ(PadPicture(Frame.Planes, &Inner.Planes, AV_PIX_FMT_YUV420P, W, H, 2, 2, 4, 4, Black), 0);
  const struct {
    int Plane, X, Y, Value;
  } Expect[] = {{0, 0, 0, 16},  {0, 15, 11, 16}, {0, 3, 5, 16},  {0, 4, 2, 77}, {0, 11, 9, 77},
                {0, 12, 9, 16}, {0, 4, 10, 16},  {1, 1, 0, 128}, {1, 2, 1, 77}, {2, 6, 4, 128}};
  for (const auto& E : Expect) EXPECT_EQ(Frame.At(E.Plane, E.X, E.Y), E.Value) << E.Plane << " " << E.X << "," << E.Y;

  EXPECT_LT(PadPicture(Frame.Planes, nullptr, AV_PIX_FMT_YUV420P, W, H, 1, 2, 4, 4, Black), 0);
  EXPECT_LT(PadPicture(Frame.Planes, nullptr, AV_PIX_FMT_RGB24, W, H, 2, 2, 4, 4, Black), 0);
  // Bands of 6 + 6 rows leave none of the 12 for the inner picture.
  EXPECT_LT(PadPicture(Frame.Planes, nullptr, AV_PIX_FMT_YUV420P, W, H, 6, 6, 0, 0, Black), 0);
}

}  // namespace
