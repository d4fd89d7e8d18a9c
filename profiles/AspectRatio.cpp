#include "AspectRatio.h"

#include <charconv>
#include <cmath>
#include <optional>

#include "NumberFormat.h"
#include "TextHelpers.h"

namespace {

std::optional<unsigned> PositiveWholeNumber(const std::string& Text) {
  unsigned Value = 0;
  const char* Last = Text.data() + Text.size();
  const auto Result = std::from_chars(Text.data(), Last, Value);
  if (Text.empty() || Result.ec != std::errc() || Result.ptr != Last || Value == 0) return std::nullopt;
  return Value;
}

}  // namespace

std::string AspectRatioText(const std::string& VideoSizeCell) {
  // The fallback follows the user's separator too, or the engine would read it as no number.
  const std::string Fallback = FormatDecimal(1.3333);
  std::string Size = Trim(VideoSizeCell);
  if (Size.empty()) Size = "640x480";
  const std::size_t X = Size.find('x');
  if (X == std::string::npos) return Fallback;
  const auto Width = PositiveWholeNumber(Size.substr(0, X));
  const auto Height = PositiveWholeNumber(Size.substr(X + 1));
  if (!Width || !Height) return Fallback;
  // Four decimals, a half going to the even neighbour (the default rounding mode).
  return FormatDecimal(std::nearbyint(static_cast<double>(*Width) / *Height * 10000) / 10000);
}

void ApplyAspectRatio(TOutputOptions& OutputOptions, int AspectIndex, const std::string& VideoSizeCell) {
  switch (AspectIndex) {
    case 0:
      OutputOptions.FrameAspectRatio = AspectRatioText(VideoSizeCell);
      break;
    case 1:
      OutputOptions.FrameAspectRatio = "4:3";
      break;
    case 2:
      OutputOptions.FrameAspectRatio = "16:9";
      break;
    default:
      break;
  }
}
