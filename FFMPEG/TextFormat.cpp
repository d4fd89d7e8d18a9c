/*
 * Formats printf-style arguments into a std::string by measuring the length first, then writing
 * into a string of exactly that size.
 */
#include "TextFormat.h"

#include <cstdarg>
#include <cstdio>

std::string FormatText(const char* Format, ...) {
  va_list Args;
  va_start(Args, Format);
  va_list Copy;
  va_copy(Copy, Args);
  const int Length = std::vsnprintf(nullptr, 0, Format, Copy);
  va_end(Copy);
  std::string Text(Length > 0 ? static_cast<std::size_t>(Length) : 0, '\0');
  if (Length > 0) std::vsnprintf(Text.data(), Text.size() + 1, Format, Args);
  va_end(Args);
  return Text;
}
