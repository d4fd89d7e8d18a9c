/*
 * Parses option text by hand or with std::from_chars, so no result depends on the process locale.
 * TextToInteger builds the magnitude digit by digit in unsigned arithmetic and applies the sign
 * last. TextToDecimal trims the text and maps the user's separator to "." before from_chars.
 * ReadCInteger and ReadCDecimal read a prefix and advance the caller's pointer, so map text can be
 * read number after number.
 */
#include "OptionValues.h"

#include <cctype>
#include <cmath>
#include <charconv>
#include <climits>
#include <cstdlib>

#include "NumberFormat.h"

namespace {

// Every byte up to the space, including tab, newline and NUL, counts as blank, and so does DEL.
bool IsBlankOrControl(char C) { return static_cast<unsigned char>(C) <= ' ' || C == '\x7f'; }

int DigitValue(char C, int Base) {
  int Digit = -1;
  if (C >= '0' && C <= '9')
    Digit = C - '0';
  else if (C >= 'a' && C <= 'z')
    Digit = C - 'a' + 10;
  else if (C >= 'A' && C <= 'Z')
    Digit = C - 'A' + 10;
  // A letter at or beyond the base is no digit, e.g. 'g' is 16 and rejected in hexadecimal; a
  // non-digit gives -1 either way.
  return Digit < Base ? Digit : -1;
}

const char* SkipBlanks(const char* Text) {
  while (*Text == ' ' || *Text == '\t' || *Text == '\n' || *Text == '\r' || *Text == '\v' || *Text == '\f') ++Text;
  return Text;
}

}  // namespace

std::string TrimControls(const std::string& Text) {
  std::size_t Begin = 0, End = Text.size();
  while (Begin < End && IsBlankOrControl(Text[Begin])) ++Begin;
  while (End > Begin && IsBlankOrControl(Text[End - 1])) --End;
  return Text.substr(Begin, End - Begin);
}

bool TextToInteger(const std::string& Text, int64_t Min, int64_t Max, int64_t& Value) {
  const char* P = Text.c_str();
  while (*P == ' ' || *P == '\t') ++P;
  bool Negative = false;
  // Only one sign is taken; "+-5" then fails because '-' is no digit.
  if (*P == '+' || *P == '-') Negative = *P++ == '-';
  int Base = 10;
  if (*P == '$') {
    Base = 16;
    ++P;
  } else if (P[0] == '0' && (P[1] == 'x' || P[1] == 'X')) {
    Base = 16;
    P += 2;
  }
  // Accumulate the magnitude in unsigned arithmetic, up to 2^63 so that the smallest number fits.
  constexpr uint64_t Cap = uint64_t(1) << 63;
  uint64_t Magnitude = 0;
  const char* Digits = P;
  for (int Digit; *P && (Digit = DigitValue(*P, Base)) >= 0; ++P) {
    // Stops before Magnitude * Base + Digit can pass 2^63, so the unsigned value never wraps;
    // "9223372036854775808" reaches exactly 2^63 and passes this test.
    if (Magnitude > (Cap - static_cast<uint64_t>(Digit)) / static_cast<uint64_t>(Base)) return false;
    Magnitude = Magnitude * static_cast<uint64_t>(Base) + static_cast<uint64_t>(Digit);
  }
  if (P == Digits || *P != '\0') return false;
  // 2^63 fits only as a negative number, where it is INT64_MIN; positive it exceeds INT64_MAX.
  if (!Negative && Magnitude == Cap) return false;
  // Negating 2^63 as a signed value would overflow, so that case is spelled out.
  if (Negative)
    Value = Magnitude == Cap ? INT64_MIN : -static_cast<int64_t>(Magnitude);
  else
    Value = static_cast<int64_t>(Magnitude);
  return Value >= Min && Value <= Max;
}

bool TextToDecimal(const std::string& Text, double& Value) {
  std::string Number = TrimControls(Text);
  const char Separator = DecimalSeparator();
  // With "." as the separator the text already suits from_chars, so nothing is rewritten.
  if (Separator != '.') {
    // Only the user's separator marks the fraction; a "." is as foreign as any other letter.
    for (char& C : Number) {
      if (C == '.') return false;
      if (C == Separator) C = '.';
    }
  }
  const char* Begin = Number.c_str();
  const char* End = Begin + Number.size();
  // from_chars accepts a leading "-" but not "+", so a plus is stepped over here.
  if (Begin != End && *Begin == '+') ++Begin;
  if (Begin == End) return false;
  const auto Result = std::from_chars(Begin, End, Value);
  // "nan" and "inf" parse, but are no value a user can mean.
  return Result.ec == std::errc() && Result.ptr == End && std::isfinite(Value);
}

int32_t ReadCInteger(const char*& Text) {
  char* End = nullptr;
  // Base 0 lets strtol pick the base from the prefix; when nothing is read, End equals Text and
  // Text stays where it was.
  const long Value = std::strtol(Text, &End, 0);
  Text = End;
  // long may be wider than 32 bits, so values outside int32_t are clamped to its limits.
  if (Value > INT32_MAX) return INT32_MAX;
  if (Value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(Value);
}

double ReadCDecimal(const char*& Text) {
  const char* P = SkipBlanks(Text);
  bool Negative = false;
  // The sign is handled here because from_chars would reject a leading "+".
  if (*P == '+' || *P == '-') Negative = *P++ == '-';
  if (*P == '+' || *P == '-') return 0;  // a second sign is no number
  double Value = 0;
  const char* End = P;
  while (*End) ++End;
  const auto Result = std::from_chars(P, End, Value);
  // A number out of range is still stepped over, but reads as 0, since from_chars leaves Value
  // untouched then.
  if (Result.ec != std::errc() && Result.ec != std::errc::result_out_of_range) return 0;
  Text = Result.ptr;
  return Negative ? -Value : Value;
}
