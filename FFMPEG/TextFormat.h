#pragma once
// printf-style formatting into a std::string, for the engine's messages and report lines.

#include <string>

std::string FormatText(const char* Format, ...) __attribute__((format(printf, 1, 2)));
