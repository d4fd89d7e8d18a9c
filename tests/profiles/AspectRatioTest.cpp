/*
 * Checks that AspectRatioText turns a video size cell "WxH" into width divided by height, written
 * with at most four decimals and the process-wide decimal separator. Any cell it cannot read as
 * two positive numbers gives the 640x480 ratio. Also checks that ApplyAspectRatio's choice index
 * picks between that source ratio, a fixed ratio, and leaving the field as the builder set it.
 */
#include <gtest/gtest.h>

#include "AspectRatio.h"
#include "NumberFormat.h"

namespace {

// Restores the process-wide decimal separator.
struct TSeparator {
  explicit TSeparator(char Separator) { SetDecimalSeparator(Separator); }
  // The destructor puts '.' back even when an expectation fails, so later tests see the default
  // separator.
  ~TSeparator() { SetDecimalSeparator('.'); }
};

TEST(AspectRatio, TheSourceRatioFromTheVideoSizeCell) {
  const struct {
    const char* Cell;
    const char* Expected;
  } Cases[] = {
      {"640x480", "1.3333"},  {"720x576", "1.25"},         {"1280x720", "1.7778"}, {" 176x144 ", "1.2222"},
      {"320x320", "1"},       {"1x32", "0.0312"},          {"3x32", "0.0938"},  // halves go to the even neighbour
      {"", "1.3333"},                                                           // read as 640x480
      {" ", "1.3333"},        {"640x0", "1.3333"},         {"0x480", "1.3333"},    {"640", "1.3333"},
      {"640x", "1.3333"},     {"x480", "1.3333"},          {"abcxdef", "1.3333"},  {"640x480x2", "1.3333"},
      {"-640x480", "1.3333"}, {"99999999999x1", "1.3333"},
  };
  // The cell is printed in quotes so that cases differing only in spaces can be told apart in a
  // failure.
  for (const auto& Case : Cases) EXPECT_EQ(AspectRatioText(Case.Cell), Case.Expected) << '"' << Case.Cell << '"';
}

TEST(AspectRatio, WrittenWithTheUsersDecimalSeparatorFallbackIncluded) {
  TSeparator Comma(',');
  EXPECT_EQ(AspectRatioText("1280x720"), "1,7778");
  EXPECT_EQ(AspectRatioText(" "), "1,3333");
  EXPECT_EQ(AspectRatioText("640x0"), "1,3333");
}

TEST(AspectRatio, TheAspectChoiceDecides) {
  const struct {
    int Index;
    const char* Expected;
  } Cases[] = {{0, "1.25"}, {1, "4:3"}, {2, "16:9"}, {-1, "from the builder"}};
  for (const auto& Case : Cases) {
    TOutputOptions Options;
    Options.FrameAspectRatio = "from the builder";
    ApplyAspectRatio(Options, Case.Index, "720x576");
    EXPECT_EQ(Options.FrameAspectRatio, Case.Expected) << Case.Index;
  }
}

}  // namespace
