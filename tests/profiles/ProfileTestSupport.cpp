/*
 * Finds catalogue rows in the format list and chooses them on a TProfileChooser's plain lists,
 * then runs its format selection. ChooseRow uses ListPosition to decide between the full format
 * list and a one-item list. PrintTo lets gtest print options readably.
 */
#include "ProfileTestSupport.h"

#include "OutputFormatTable.h"

// Linear scan of FormatListProfileIds. For example, the id at index 0 gives 1, and an id absent
// from the list gives 0.
int ListPosition(int32_t ProfileId) {
  for (std::size_t I = 0; I < FormatListProfileIds.size(); ++I)
    if (FormatListProfileIds[I] == ProfileId) return static_cast<int>(I) + 1;
  return 0;
}

void ChooseRow(TProfileChooser& Chooser, int32_t ProfileId) {
  const int Position = ListPosition(ProfileId);
  if (Position == 0) {
    // ProfileId is used directly as an index into OutputFormatTable.
    Chooser.Lists.ComboOutputFormat.Fill({OutputFormatTable[static_cast<std::size_t>(ProfileId)].DisplayName});
    Chooser.Lists.ComboOutputFormat.Choose(0);
  } else {
    // Refills the format list when its item count differs from the offered ids, for example after
    // a one-item list from an earlier choice.
    if (Chooser.Lists.ComboOutputFormat.Items().size() != FormatListProfileIds.size()) Chooser.FillComboOutputFormat();
    Chooser.Lists.ComboOutputFormat.Choose(Position - 1);
  }
  Chooser.SelectFormat();
}

void PrintTo(const TOutputOptions& O, std::ostream* Out) {
  *Out << "{VideoCodec \"" << O.VideoCodec << "\", VideoBitrate " << O.VideoBitrate << ", FrameSize \"" << O.FrameSize
       << "\", FrameRate \"" << O.FrameRate << "\", FrameAspectRatio \"" << O.FrameAspectRatio << "\", AudioCodec \""
       << O.AudioCodec << "\", AudioBitrate " << O.AudioBitrate << ", AudioSampleRate " << O.AudioSampleRate
       << ", AudioChannels " << O.AudioChannels << ", DisableVideo " << O.DisableVideo << ", FileFormat \""
       << O.FileFormat << "\", ExtOptions \"" << O.ExtOptions << "\", VideoSync " << O.VideoSync
       << (O == TOutputOptions() ? ", all defaults}" : "}");
}
