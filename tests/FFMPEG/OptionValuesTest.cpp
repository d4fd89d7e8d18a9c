/*
 * Checks the readers of option values. TextToInteger accepts leading blanks, one sign, and hex
 * written with $ or 0x, and it rejects trailing text and values outside the bounds it is given.
 * TextToDecimal reads with the separator set by SetDecimalSeparator whatever the C locale says,
 * and it refuses nan and inf. ReadCInteger and ReadCDecimal read a leading number in C style and
 * move the pointer to the first unread character. TrimControls strips blanks and control
 * characters from both ends.
 */
#include <gtest/gtest.h>

#include <climits>
#include <clocale>

#include "NumberFormat.h"
#include "OptionValues.h"

namespace {

TEST(OptionValues, IntegersReadLikeTheDesktopConversion) {
  struct TCase {
    const char* Text;
    bool Valid;
    int64_t Value;
  };
  const TCase Cases[] = {
      {"42", true, 42},
      {"  -17", true, -17},
      {"+5", true, 5},
      {"$1F", true, 31},
      {"0x10", true, 16},
      {"-0x10", true, -16},
      {"2147483647", true, INT32_MAX},
      {"-2147483648", true, INT32_MIN},
      {"2147483648", false, 0},
      {"", false, 0},
      {"  ", false, 0},
      {"12 ", false, 0},
      {"1.5", false, 0},
      {"abc", false, 0},
      {"0x", false, 0},
      {"--1", false, 0},
      {"99999999999999999999", false, 0},
  };
  for (const TCase& Case : Cases) {
    // Value is compared only for valid cases, so -999 just marks that it was written.
    int64_t Value = -999;
    EXPECT_EQ(TextToInteger(Case.Text, INT32_MIN, INT32_MAX, Value), Case.Valid) << Case.Text;
    if (Case.Valid) {
      EXPECT_EQ(Value, Case.Value) << Case.Text;
    }
  }
  int64_t Value = 0;
  // The magnitude of INT64_MIN is one more than INT64_MAX, so it must read exactly while the
  // positive form fails.
  EXPECT_TRUE(TextToInteger("-9223372036854775808", INT64_MIN, INT64_MAX, Value));
  EXPECT_EQ(Value, INT64_MIN);
  EXPECT_FALSE(TextToInteger("9223372036854775808", INT64_MIN, INT64_MAX, Value));
}

TEST(OptionValues, DecimalsUseTheUsersSeparatorAndNotTheCLocale) {
  // A C locale with a comma must not change what is read.
  const char* Previous = std::setlocale(LC_NUMERIC, nullptr);
  // The name is copied because a later setlocale call may overwrite the string it returned.
  const std::string Saved = Previous ? Previous : "C";
  if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
    GTEST_SKIP() << "the de_DE.UTF-8 locale is not generated here (scripts/install-deps.sh generates it)";
  EXPECT_STREQ(std::localeconv()->decimal_point, ",");  // the C library itself now reads "1,5"

  struct TCase {
    char Separator;
    const char* Text;
    bool Valid;
    double Value;
  };
  const TCase Cases[] = {
      {'.', "1.5", true, 1.5},  {'.', " 2 ", true, 2},  {'.', "-0.25", true, -0.25}, {'.', "+3", true, 3},
      {'.', "1e3", true, 1000}, {'.', "1,5", false, 0}, {'.', "", false, 0},         {'.', "abc", false, 0},
      {'.', "nan", false, 0},   {'.', "inf", false, 0}, {',', "1,5", true, 1.5},     {',', "1.5", false, 0},
  };
  for (const TCase& Case : Cases) {
    SetDecimalSeparator(Case.Separator);
    double Value = -999;
    EXPECT_EQ(TextToDecimal(Case.Text, Value), Case.Valid) << Case.Text << " with " << Case.Separator;
    if (Case.Valid) {
      EXPECT_DOUBLE_EQ(Value, Case.Value) << Case.Text;
    }
  }
  // The separator and locale are restored so later tests read numbers as before.
  SetDecimalSeparator('.');
  std::setlocale(LC_NUMERIC, Saved.c_str());
}

TEST(OptionValues, CConversionsReadPrefixesAndMoveOn) {
  const char* Text = "0x10:010.7";
  EXPECT_EQ(ReadCInteger(Text), 16);
  EXPECT_EQ(*Text, ':');
  ++Text;
  // "010" reads as octal 8, and reading stops at the '.'.
  EXPECT_EQ(ReadCInteger(Text), 8);  // a leading 0 reads octal
  EXPECT_EQ(*Text, '.');

  const char* Scale = " 2.5x";
  EXPECT_DOUBLE_EQ(ReadCDecimal(Scale), 2.5);
  EXPECT_EQ(*Scale, 'x');
  const char* Nothing = "abc";
  // With no digits the result is 0.
  EXPECT_EQ(ReadCDecimal(Nothing), 0);
  const char* Negative = "-0.5";
  EXPECT_DOUBLE_EQ(ReadCDecimal(Negative), -0.5);
}

TEST(OptionValues, TrimRemovesBlanksAndControlCharacters) {
  // \x01 at the end counts as a control character and is removed along with the blanks.
  EXPECT_EQ(TrimControls(" \t\r\nb \x01"), "b");
  EXPECT_EQ(TrimControls("\x7f"), "");
  EXPECT_EQ(TrimControls("a b"), "a b");
}

}  // namespace
