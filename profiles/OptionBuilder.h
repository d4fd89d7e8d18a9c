#pragma once
// Turns the texts chosen in the setting lists into the output options of a conversion: numbers are
// cut out of texts such as "128 Kbps" or "320 x 240 (VGA)", codec display names become encoder names.

#include <cstdint>
#include <stdexcept>
#include <string>

#include "SettingList.h"
#include "QualityFormats.h"
#include "TaskOptions.h"

// A text that should be a decimal integer is not one.
class TConvertError : public std::runtime_error {
 public:
  explicit TConvertError(const std::string& Text);
};

// The part of Text before its first space ("Auto" gives "").
std::string LeadingNumber(const std::string& Text);
// Text as a decimal integer with an optional minus sign; throws TConvertError otherwise.
int32_t StrToInt(const std::string& Text);

// The frame-size option for a size item: the part before any "(", without spaces ("320 x 240 (VGA)"
// gives "320x240"; "" gives "").
std::string GetFrameSize(const std::string& SizeText);

// Encoder names for the codec display names. The general builder knows two more video names.
std::string VideoEncoderName(const std::string& Choice, bool GeneralBuilder);
std::string AudioEncoderName(const std::string& Choice);

// Extensions of the outputs that get no video stream (lower case).
bool IsAudioOnlyExtension(const std::string& OutputExtension);

// The builders. They read the lists and write only the fields they set; the caller resets
// OutputOptions first. A bitrate or sampling choice without a leading number throws TConvertError
// after the fields before it have been written.
void GetAudioVideoCodec(const TProfileLists& Lists, const std::string& OutputExtension, TOutputOptions& OutputOptions);
void BuildAmrPhoneOptions(const TProfileLists& Lists, TOutputOptions& OutputOptions);
void BuildAacPlayerOptions(const TProfileLists& Lists, TOutputOptions& OutputOptions);
// The rows chosen by quality (QualityFormats.h): the "Video Quality" step becomes the encoder's
// constant quality, with 4:2:0 pictures, the encoder's speed settings and, for MP4, the index at
// the front (all as lines of ExtOptions). A text that is no quality step throws TConvertError.
void BuildQualityOptions(const TProfileLists& Lists, const TQualityFormat& Format, TOutputOptions& OutputOptions);

// Runs the builder of the row shown by the format list, then adds what the row's device needs
// (DeviceFormats.h). Placeholders and texts that match no row leave OutputOptions as it is.
void BuildOutputOptions(const TProfileLists& Lists, const std::string& OutputExtension, TOutputOptions& OutputOptions);
