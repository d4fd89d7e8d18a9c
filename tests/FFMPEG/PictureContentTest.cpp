// What a viewer sees after a conversion: a test card of coloured fields goes through each family of
// video codecs and containers and through crop, scale, pad and deinterlacing, and every field must
// come out where it belongs, in its own colour, with the pad bands in theirs. Swapped colour planes,
// a wrong line stride or a band on the wrong side all move or recolour whole fields.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MediaContent.h"
#include "TestSupport.h"

namespace {

// The card: 4 x 4 fields of 80 x 60 pixels. Components stay clear of 0 and 255 so that a field
// can never match a pad band's pure colour, and each field has a colour of its own.
constexpr int CardWidth = 320, CardHeight = 240, Columns = 4, Rows = 4;
constexpr int FieldWidth = CardWidth / Columns, FieldHeight = CardHeight / Rows;
const TRgb FieldColours[Rows * Columns] = {
    {208, 48, 48},   {48, 208, 48},  {48, 48, 208},   {208, 208, 48},  //
    {208, 48, 208},  {48, 208, 208}, {128, 48, 48},   {48, 128, 48},   //
    {48, 48, 128},   {208, 128, 48}, {128, 208, 48},  {48, 128, 208},  //
    {208, 208, 208}, {48, 48, 48},   {128, 128, 128}, {208, 48, 128},
};

// Every field's mean and every band's mean may be this far off in any component: lossy codecs and
// 4:2:0 chroma stay well within it, a misplaced or recoloured field is 80 or more away.
constexpr int Tolerance = 28;

TPicture Card() {
  TPicture Picture;
  Picture.Width = CardWidth;
  Picture.Height = CardHeight;
  Picture.Rgb.resize(CardWidth * CardHeight * 3);
  for (int Y = 0; Y < CardHeight; ++Y)
    for (int X = 0; X < CardWidth; ++X) {
      const TRgb& Colour = FieldColours[(Y / FieldHeight) * Columns + X / FieldWidth];
      uint8_t* Pixel = &Picture.Rgb[(Y * CardWidth + X) * 3];
      Pixel[0] = static_cast<uint8_t>(Colour.R), Pixel[1] = static_cast<uint8_t>(Colour.G),
      Pixel[2] = static_cast<uint8_t>(Colour.B);
    }
  return Picture;
}

// Where the card goes in the output: the part left after cropping is scaled to Width x Height and
// the pad bands are put around it.
struct TLayout {
  int CropTop = 0, CropBottom = 0, CropLeft = 0, CropRight = 0;
  int Width = 0, Height = 0;  // 0: the cropped size
  int PadTop = 0, PadBottom = 0, PadLeft = 0, PadRight = 0;
  TRgb PadColour = {0, 0, 0};

  int CroppedWidth() const { return CardWidth - CropLeft - CropRight; }
  int CroppedHeight() const { return CardHeight - CropTop - CropBottom; }
  int PictureWidth() const { return Width ? Width : CroppedWidth(); }
  int PictureHeight() const { return Height ? Height : CroppedHeight(); }
  int FrameWidth() const { return PadLeft + PictureWidth() + PadRight; }
  int FrameHeight() const { return PadTop + PictureHeight() + PadBottom; }
  // Card column X in the output.
  int OutputX(int X) const { return PadLeft + (X - CropLeft) * PictureWidth() / CroppedWidth(); }
  int OutputY(int Y) const { return PadTop + (Y - CropTop) * PictureHeight() / CroppedHeight(); }
};

struct TRegion {
  std::string Name;
  int X0, Y0, X1, Y1;
  TRgb Colour;
};

// The inner half of each visible field and of each pad band, with the colour it must have. Edges
// are left out: scaling and chroma subsampling blend neighbours there.
std::vector<TRegion> ExpectedRegions(const TLayout& Layout) {
  std::vector<TRegion> Regions;
  const auto Add = [&](const std::string& Name, int X0, int Y0, int X1, int Y1, const TRgb& Colour) {
    const int MarginX = (X1 - X0) / 4, MarginY = (Y1 - Y0) / 4;
    if (X1 - X0 - 2 * MarginX >= 4 && Y1 - Y0 - 2 * MarginY >= 4)
      Regions.push_back({Name, X0 + MarginX, Y0 + MarginY, X1 - MarginX, Y1 - MarginY, Colour});
  };
  for (int Row = 0; Row < Rows; ++Row)
    for (int Column = 0; Column < Columns; ++Column) {
      const int X0 = std::max(Column * FieldWidth, Layout.CropLeft);
      const int X1 = std::min((Column + 1) * FieldWidth, CardWidth - Layout.CropRight);
      const int Y0 = std::max(Row * FieldHeight, Layout.CropTop);
      const int Y1 = std::min((Row + 1) * FieldHeight, CardHeight - Layout.CropBottom);
      if (X1 <= X0 || Y1 <= Y0) continue;
      Add("field " + std::to_string(Row) + "," + std::to_string(Column), Layout.OutputX(X0), Layout.OutputY(Y0),
          Layout.OutputX(X1), Layout.OutputY(Y1), FieldColours[Row * Columns + Column]);
    }
  const int Width = Layout.FrameWidth(), Height = Layout.FrameHeight();
  if (Layout.PadTop) Add("top band", 0, 0, Width, Layout.PadTop, Layout.PadColour);
  if (Layout.PadBottom) Add("bottom band", 0, Height - Layout.PadBottom, Width, Height, Layout.PadColour);
  if (Layout.PadLeft) Add("left band", 0, 0, Layout.PadLeft, Height, Layout.PadColour);
  if (Layout.PadRight) Add("right band", Width - Layout.PadRight, 0, Width, Height, Layout.PadColour);
  return Regions;
}

// A picture shows the layout when its size is right and every region has its colour.
void ExpectShows(const TPicture& Picture, const TLayout& Layout, const std::string& Case) {
  ASSERT_EQ(Picture.Width, Layout.FrameWidth()) << Case;
  ASSERT_EQ(Picture.Height, Layout.FrameHeight()) << Case;
  for (const TRegion& Region : ExpectedRegions(Layout)) {
    const TRgb Seen = Picture.Mean(Region.X0, Region.Y0, Region.X1, Region.Y1);
    EXPECT_LE(ColourDistance(Seen, Region.Colour), Tolerance)
        << Case << ": " << Region.Name << " is " << ColourText(Seen) << ", wanted " << ColourText(Region.Colour);
  }
}

class PictureContent : public ::testing::Test {
 protected:
  // One second of the card as RealVideo 2 at 25 frames a second, close to lossless.
  static std::string Source() {
    const std::string Picture = BytesFixture("card.ppm", PpmBytes(Card()));
    return FFmpegFixture(
        "card.rm", "-loop 1 -framerate 25 -i " + ShellQuoted(Picture) + " -t 1 -pix_fmt yuv420p -c:v rv20 -q:v 2");
  }

  // Converts the card with Options (words separated by spaces) into Name and returns the picture
  // half a second in, past the first key frame.
  TPicture Convert(const std::string& Options, const std::string& Name) {
    EXPECT_EQ(ConvertInProcess("-i " + Source() + " -an " + Options + " " + Dir.File(Name)), "")
        << Options << " -> " << Name;
    return DecodePicture(Dir.File(Name), 0.5);
  }

  TTempDir Dir;
};

TEST_F(PictureContent, TheSourceShowsTheCard) { ExpectShows(DecodePicture(Source(), 0.5), TLayout{}, "source"); }

// One video codec of each container family; the picture keeps its size.
TEST_F(PictureContent, EachCodecFamilyKeepsEveryField) {
  const struct {
    const char* Options;
    const char* Name;
  } Cases[] = {
      {"-vcodec rv10 -b 2000000", "rv10.rm"},
      {"-vcodec mpeg4 -b 2000000", "mpeg4.avi"},
      {"-vcodec libx264 -b 2000000", "x264.mp4"},
      {"-vcodec wmv2 -b 2000000", "wmv2.wmv"},
      {"-vcodec mpeg1video -b 2000000", "mpeg1.mpg"},
      {"-vcodec mpeg2video -b 2000000", "mpeg2.vob"},
      {"-vcodec flv -b 2000000", "flv.flv"},
      {"-vcodec libtheora -b 2000000", "theora.ogg"},
      {"-vcodec mjpeg -pix_fmt yuvj420p -qscale 2", "mjpeg.mov"},
  };
  for (const auto& Case : Cases) ExpectShows(Convert(Case.Options, Case.Name), TLayout{}, Case.Name);
}

// Crop, then scale, then pad: each field lands where the layout puts it and the bands take the pad
// colour (red in the low byte of -padcolor, black without one).
TEST_F(PictureContent, CropScaleAndPadPutEachFieldInPlace) {
  const struct {
    const char* Options;
    TLayout Layout;
  } Cases[] = {
      {"-s 160x120", {.Width = 160, .Height = 120}},
      {"-s 352x288", {.Width = 352, .Height = 288}},
      {"-vcodec h263 -s 176x144", {.Width = 176, .Height = 144}},
      {"-croptop 60 -cropleft 80", {.CropTop = 60, .CropLeft = 80}},
      {"-cropbottom 60 -cropright 80 -s 320x240", {.CropBottom = 60, .CropRight = 80, .Width = 320, .Height = 240}},
      {"-s 320x160 -padtop 40 -padbottom 40", {.Width = 320, .Height = 160, .PadTop = 40, .PadBottom = 40}},
      {"-s 240x240 -padleft 40 -padright 40 -padcolor 16711935",
       {.Width = 240, .Height = 240, .PadLeft = 40, .PadRight = 40, .PadColour = {255, 0, 255}}},
      {"-s 288x208 -padtop 32 -padleft 32 -padcolor 65280",
       {.Width = 288, .Height = 208, .PadTop = 32, .PadLeft = 32, .PadColour = {0, 255, 0}}},
      {"-croptop 60 -s 160x90 -padbottom 30 -padcolor 255",
       {.CropTop = 60, .Width = 160, .Height = 90, .PadBottom = 30, .PadColour = {255, 0, 0}}},
  };
  int Number = 0;
  for (const auto& Case : Cases) {
    const std::string Options = std::string(Case.Options).find("-vcodec") == std::string::npos
                                    ? std::string("-vcodec mpeg4 -b 2000000 ") + Case.Options
                                    : std::string(Case.Options) + " -b 2000000";
    const std::string Name =
        "layout" + std::to_string(Number++) + (Options.find("h263") != std::string::npos ? ".3gp" : ".avi");
    ExpectShows(Convert(Options, Name), Case.Layout, Case.Options);
  }
}

// A progressive picture is left as it is by deinterlacing: fields keep their places and colours.
TEST_F(PictureContent, DeinterlacingKeepsAStillPicture) {
  ExpectShows(Convert("-deinterlace -vcodec mpeg4 -b 2000000", "deinterlaced.avi"), TLayout{}, "-deinterlace");
}

}  // namespace
