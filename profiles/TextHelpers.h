#pragma once
// Small text helpers of the profiles and the queue rules; they never consult the C locale.

#include <string>

// Text without blanks and control characters at either end.
std::string Trim(const std::string& Text);
// Text with the letters A to Z in lower case.
std::string LowerCase(std::string Text);
