/*
 * Holds the separator in a relaxed atomic, so any thread reads or sets it without a lock.
 */
#include "NumberFormat.h"

#include <atomic>
#include <charconv>

namespace {
std::atomic<char> Separator{'.'};
}

char DecimalSeparator() { return Separator.load(std::memory_order_relaxed); }

void SetDecimalSeparator(char NewSeparator) { Separator.store(NewSeparator, std::memory_order_relaxed); }

std::string FormatDecimal(double Value) {
  char Buffer[64];
  const auto Result = std::to_chars(Buffer, Buffer + sizeof Buffer, Value, std::chars_format::general, 15);
  std::string Text(Buffer, Result.ptr);
  // to_chars writes "." whatever the locale; the user's separator replaces it.
  for (char& C : Text)
    if (C == '.') C = DecimalSeparator();
  return Text;
}
