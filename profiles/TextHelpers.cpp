/*
 * Trims and lower-cases byte by byte without any locale, so bytes above 127 are never trimmed or
 * changed.
 */
#include "TextHelpers.h"

std::string Trim(const std::string& Text) {
  // Every byte from 0 up to and including the space (32) counts as blank.
  std::size_t First = 0, Last = Text.size();
  while (First < Last && static_cast<unsigned char>(Text[First]) <= ' ') ++First;
  while (Last > First && static_cast<unsigned char>(Text[Last - 1]) <= ' ') --Last;
  return Text.substr(First, Last - First);
}

std::string LowerCase(std::string Text) {
  for (char& C : Text)
    if (C >= 'A' && C <= 'Z') C = static_cast<char>(C - 'A' + 'a');
  return Text;
}
