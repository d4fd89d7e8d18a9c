#pragma once
// Reading option values from text. None of these consults the C locale, so a program that changes
// LC_NUMERIC reads the same numbers.

#include <cstdint>
#include <string>

// Text without leading and trailing blanks and control characters.
std::string TrimControls(const std::string& Text);

// An integer: leading blanks, an optional sign, then decimal digits, or hexadecimal digits after "$"
// or "0x"; nothing may follow. False when the text is not such a number or does not fit in
// [Min, Max].
bool TextToInteger(const std::string& Text, int64_t Min, int64_t Max, int64_t& Value);

// A decimal number written with the user's decimal separator (DecimalSeparator()), with optional
// blanks around it and an optional exponent. False when the text is not such a number.
bool TextToDecimal(const std::string& Text, double& Value);

// The C conversions, used for the map numbers: an integer whose base follows its prefix (0x
// hexadecimal, a leading 0 octal), and a decimal with "." as separator. Each skips leading blanks,
// reads as much as it can (nothing gives 0) and moves Text past what it read.
int32_t ReadCInteger(const char*& Text);
double ReadCDecimal(const char*& Text);
