#pragma once
// The catalogue of output formats and device profiles, and the format list the user chooses from.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// One catalogue row. ProfileId equals the row's position in OutputFormatTable.
struct TheAVCodec {
  const char* DisplayName;  // unique; matched byte for byte
  const char* Extension;    // upper case, without the dot
  int32_t ProfileId;
};

constexpr int32_t OutputFormatCount = 76;
extern const std::array<TheAVCodec, OutputFormatCount> OutputFormatTable;

// The entry between the groups of the format list: 14 spaces and 41 hyphens.
extern const char* const FormatListSeparator;

// The format list from top to bottom: the ProfileId of each entry, -1 for a separator.
extern const std::array<int32_t, 49> FormatListProfileIds;

// The texts of the format list, separators included, as the window shows them.
std::vector<std::string> FormatListTexts();

// True for the start of a separator entry: 14 spaces followed by "----".
bool IsFormatListSeparator(const std::string& Text);

// The ProfileId of the row whose DisplayName equals Text exactly, or -1.
int32_t FindOutputFormat(const std::string& Text);
