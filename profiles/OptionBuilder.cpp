#include "OptionBuilder.h"

#include <algorithm>
#include <charconv>

#include "DeviceFormats.h"
#include "OutputFormatTable.h"
#include "QualityFormats.h"
#include "SharedLists.h"
#include "TextHelpers.h"

namespace {

// "128 Kbps" gives "128000"; items counted in plain "bps" (the AMR modes) are taken as they are.
std::string BitrateText(const std::string& Choice, bool AlwaysKilo) {
  return AlwaysKilo || Choice.find("Kbps") != std::string::npos ? LeadingNumber(Choice) + "000" : LeadingNumber(Choice);
}

// "Original Video Size" keeps the source size. The portable players' "Auto" does the same: as an
// option text the engine would refuse it and every file would fail.
std::string ChosenFrameSize(const std::string& Choice) {
  return Choice == "Original Video Size" || Choice == "Auto" ? std::string() : GetFrameSize(Choice);
}

// The chosen frame rate is passed on, so the user's choice takes effect: the number before " fps"
// ("25 fps [PAL]" gives "25"); "Auto" and an empty list keep the source rate. The NTSC items are
// rounded names of rates 1000/1001 of a whole number, and strict devices take only the exact ones.
std::string ChosenFrameRate(const std::string& Choice) {
  if (Choice == "Auto" || Choice == SameAsSourceRate) return {};
  const std::string Number = LeadingNumber(Choice);
  static const struct {
    const char* Item;
    const char* Rate;
  } NtscRates[] = {{"14.985", "15000/1001"},
                   {"23.975", "24000/1001"},
                   {"23.976", "24000/1001"},
                   {"29.97", "30000/1001"},
                   {"59.94", "60000/1001"}};
  for (const auto& Ntsc : NtscRates)
    if (Number == Ntsc.Item) return Ntsc.Rate;
  return Number;
}

// What the builders for the phone and the AAC players share once their bitrate texts are cut out.
void BuildFixedAudioOptions(const TProfileLists& Lists, const std::string& AudioCodec, const std::string& AudioBitrate,
                            TOutputOptions& OutputOptions) {
  const std::string VideoBitrate = BitrateText(Lists.ComboVideoBitrate.Text(), true);
  const std::string SampleRate = LeadingNumber(Lists.ComboSamplingRate.Text());
  OutputOptions.VideoCodec = VideoEncoderName(Lists.ComboVideoCodec.Text(), false);
  OutputOptions.AudioCodec = AudioCodec;
  OutputOptions.FrameSize = ChosenFrameSize(Lists.ComboVideoSize.Text());
  OutputOptions.FrameRate = ChosenFrameRate(Lists.ComboVideoFramerate.Text());
  OutputOptions.VideoBitrate = StrToInt(VideoBitrate);
  OutputOptions.AudioBitrate = StrToInt(AudioBitrate);
  OutputOptions.AudioSampleRate = StrToInt(SampleRate);
}

enum class TOptionBuilder { None, General, AmrPhone, AacPlayer, Quality };

TOptionBuilder OptionBuilderOf(int32_t ProfileId) {
  if (ProfileId == 0 || ProfileId == 1) return TOptionBuilder::AmrPhone;
  if (ProfileId >= 3 && ProfileId <= 15) return TOptionBuilder::AacPlayer;
  if (FindQualityFormat(ProfileId)) return TOptionBuilder::Quality;
  switch (ProfileId) {
    case -1:
    case 2:
    case 16:
    case 17:
    case 21:
    case 47:
    case 48:
    case 52:
    case 57:
    case 62:
      return TOptionBuilder::None;
    default:
      return TOptionBuilder::General;
  }
}

// One "name=value" line more in ExtOptions; an empty Line adds nothing.
void AddOptionLine(TOutputOptions& OutputOptions, const std::string& Line) {
  if (Line.empty()) return;
  if (!OutputOptions.ExtOptions.empty()) OutputOptions.ExtOptions += '\n';
  OutputOptions.ExtOptions += Line;
}

}  // namespace

TConvertError::TConvertError(const std::string& Text)
    : std::runtime_error("'" + Text + "' is not a valid integer value") {}

std::string LeadingNumber(const std::string& Text) {
  const std::size_t Space = Text.find(' ');
  return Space == std::string::npos ? std::string() : Text.substr(0, Space);
}

int32_t StrToInt(const std::string& Text) {
  const char* Last = Text.data() + Text.size();
  int32_t Value = 0;
  const auto Result = std::from_chars(Text.data(), Last, Value);
  if (Text.empty() || Result.ec != std::errc() || Result.ptr != Last) throw TConvertError(Text);
  return Value;
}

std::string GetFrameSize(const std::string& SizeText) {
  std::string Size = SizeText.substr(0, SizeText.find('('));
  Size.erase(std::remove(Size.begin(), Size.end(), ' '), Size.end());
  return Size;
}

std::string VideoEncoderName(const std::string& Choice, bool GeneralBuilder) {
  const std::string Name = LowerCase(Choice);
  if (Name == "h264") return "libx264";
  if (Name == "xvid") return "libxvid";
  if (GeneralBuilder && Name == "wmv2x") return "wmv2";
  if (GeneralBuilder && Name == "mpeg4_qt") return "mpeg4";
  return Name;  // "mpeg4", "h263", "flv", "wmv2", "rv10", "mpeg1video" ... are encoder names already
}

std::string AudioEncoderName(const std::string& Choice) {
  static const struct {
    const char* Choice;
    const char* Encoder;
  } Names[] = {
      {"aac", "libfaac"},    {"ac3", "ac3"},       {"flac", "flac"},           {"asf", "mp3"},
      {"mp3", "libmp3lame"}, {"m4a", "mpeg4aac"},  {"mpeg4aac", "libfaac"},    {"ra", "ac3"},
      {"wma7x", "wmav2"},    {"wav", "pcm_s16le"}, {"mpeg4aac_qt", "libfaac"}, {"amr_nb", "libamr_nb"},
  };
  // Each name is mapped once: "m4a" stays "mpeg4aac".
  const std::string Name = LowerCase(Choice);
  for (const auto& Entry : Names)
    if (Name == Entry.Choice) return Entry.Encoder;
  return Name;
}

bool IsAudioOnlyExtension(const std::string& OutputExtension) {
  static const char* const AudioOnly[] = {"aac", "ac3", "au",  "mp2", "mp3", "wav",
                                          "wma", "ra",  "m4a", "asf", "amr", "ogg"};
  const std::string Extension = LowerCase(OutputExtension);
  return std::any_of(std::begin(AudioOnly), std::end(AudioOnly),
                     [&](const char* Candidate) { return Extension == Candidate; });
}

void GetAudioVideoCodec(const TProfileLists& Lists, const std::string& OutputExtension, TOutputOptions& OutputOptions) {
  const std::string VideoBitrate = BitrateText(Lists.ComboVideoBitrate.Text(), true);
  const std::string AudioBitrate = BitrateText(Lists.ComboAudioBitrate.Text(), false);
  const std::string SampleRate = LeadingNumber(Lists.ComboSamplingRate.Text());
  OutputOptions.VideoCodec = VideoEncoderName(Lists.ComboVideoCodec.Text(), true);
  OutputOptions.AudioCodec = AudioEncoderName(Lists.ComboAudioCodec.Text());
  OutputOptions.FrameSize = ChosenFrameSize(Lists.ComboVideoSize.Text());
  OutputOptions.FrameRate = ChosenFrameRate(Lists.ComboVideoFramerate.Text());
  const std::string Aspect = Lists.ComboAspectRatio.Text();
  if (Aspect != "Original") OutputOptions.FrameAspectRatio = Aspect;
  OutputOptions.AudioChannels = Lists.ComboAudioChannels.Text() == "Stereo" ? 2 : 1;
  // Phones get mono whatever the channel choice says.
  if (OutputExtension == "3GP" || OutputExtension == "3G2") OutputOptions.AudioChannels = 1;
  if (IsAudioOnlyExtension(OutputExtension)) OutputOptions.DisableVideo = true;
  OutputOptions.VideoBitrate = StrToInt(VideoBitrate);
  OutputOptions.AudioBitrate = StrToInt(AudioBitrate);
  OutputOptions.AudioSampleRate = StrToInt(SampleRate);
}

void BuildAmrPhoneOptions(const TProfileLists& Lists, TOutputOptions& OutputOptions) {
  // The AMR bitrates are counted in bps already; AMR-NB is mono whatever the channel choice.
  BuildFixedAudioOptions(Lists, "libamr_nb", LeadingNumber(Lists.ComboAudioBitrate.Text()), OutputOptions);
  OutputOptions.AudioChannels = 1;
}

void BuildAacPlayerOptions(const TProfileLists& Lists, TOutputOptions& OutputOptions) {
  // The channel count is left to the source.
  BuildFixedAudioOptions(Lists, "libfaac", BitrateText(Lists.ComboAudioBitrate.Text(), true), OutputOptions);
}

void BuildQualityOptions(const TProfileLists& Lists, const TQualityFormat& Format, TOutputOptions& OutputOptions) {
  // The same input and settings give the same bytes every run, so that an archive's checksums can
  // be compared across runs: Matroska's segment id and Ogg's stream serial are otherwise random.
  AddOptionLine(OutputOptions, "fflags=+bitexact");
  OutputOptions.AudioCodec = Format.AudioEncoder;
  OutputOptions.AudioChannels = Lists.ComboAudioChannels.Text() == "Stereo" ? 2 : 1;
  OutputOptions.AudioBitrate = StrToInt(BitrateText(Lists.ComboAudioBitrate.Text(), false));
  OutputOptions.AudioSampleRate = StrToInt(LeadingNumber(Lists.ComboSamplingRate.Text()));
  if (!*Format.VideoEncoder) {
    OutputOptions.DisableVideo = true;
    return;
  }
  const std::string Step = Lists.ComboVideoBitrate.Text();
  const auto Found = std::find(QualitySteps.begin(), QualitySteps.end(), Step);
  if (Found == QualitySteps.end()) throw TConvertError(Step);
  OutputOptions.VideoCodec = Format.VideoEncoder;
  OutputOptions.FrameSize = ChosenFrameSize(Lists.ComboVideoSize.Text());
  OutputOptions.FrameRate = ChosenFrameRate(Lists.ComboVideoFramerate.Text());
  if (Lists.ComboVideoFramerate.Text() == SameAsSourceRate) {
    // Each picture once, at the time the source gives it, in the source's own time steps.
    OutputOptions.VideoSync = 0;
    AddOptionLine(OutputOptions, "enc_time_base=demux");
  }
  const std::string Aspect = Lists.ComboAspectRatio.Text();
  if (Aspect != "Original") OutputOptions.FrameAspectRatio = Aspect;
  // No bitrate: the encoder keeps the quality and spends what each picture needs.
  AddOptionLine(OutputOptions, "pix_fmt=yuv420p");
  AddOptionLine(OutputOptions, "crf=" + std::to_string(Format.QualityValues[Found - QualitySteps.begin()]));
  AddOptionLine(OutputOptions, Format.SpeedOptions);
  if (Format.FastStart) AddOptionLine(OutputOptions, "movflags=+faststart");
}

void BuildOutputOptions(const TProfileLists& Lists, const std::string& OutputExtension, TOutputOptions& OutputOptions) {
  const int32_t ProfileId = FindOutputFormat(Lists.ComboOutputFormat.Text());
  switch (OptionBuilderOf(ProfileId)) {
    case TOptionBuilder::General:
      GetAudioVideoCodec(Lists, OutputExtension, OutputOptions);
      break;
    case TOptionBuilder::AmrPhone:
      BuildAmrPhoneOptions(Lists, OutputOptions);
      break;
    case TOptionBuilder::AacPlayer:
      BuildAacPlayerOptions(Lists, OutputOptions);
      break;
    case TOptionBuilder::Quality:
      BuildQualityOptions(Lists, *FindQualityFormat(ProfileId), OutputOptions);
      return;
    case TOptionBuilder::None:
      return;
  }
  // What the device needs beyond the chosen texts: its container variant, profile and pictures.
  ApplyDeviceFormat(ProfileId, OutputOptions);
}
