/*
 * Connects the format list to the setting lists. FillComboOutputFormat fills the format list and
 * chooses its first entry. SelectFormat, run on each change, either puts the last real entry back
 * after a separator was picked or calls FillProfileLists. FillProfileLists maps the chosen text to
 * a catalogue row, stores that row's extension and lets FillRowLists fill the setting lists.
 * BuildOutputOptions later reads those lists together with the extension stored by the last
 * selection that matched a row.
 */
#include "ProfileChooser.h"

#include "ListFillers.h"
#include "OptionBuilder.h"
#include "OutputFormatTable.h"

// Catalogue row to list filler, one row a line.
// clang-format off
void FillRowLists(const TProfileLists& Lists, int32_t ProfileId) {
  // Several rows share one filler: rows 10 and 12 both pass "Good", and rows 53 and 54 both pass
  // "Good Quality". A row without a case, such as 2 or 47, leaves the lists as they were.
  switch (ProfileId) {
    case 0: Fill3GPLists(Lists); break;
    case 1: Fill3G2Lists(Lists); break;
    case 3: FillIPodLists(Lists, "Normal"); break;
    case 4: FillIPodLists(Lists, "Extra"); break;
    case 5: FillIPodLists(Lists, "Wide Screen"); break;
    case 6: FillIPodLists(Lists, "Extra"); break;  // "iPod Video For TV" is the 640 x 480 iPod
    case 7: FillAppleTVH264Lists(Lists, "320 x 240"); break;
    case 8: FillAppleTVH264Lists(Lists, "640 x 480"); break;
    case 9: FillAppleTVH264Lists(Lists, "1280 x 720"); break;
    case 10: FillAppleTVLists(Lists, "Good"); break;
    case 11: FillAppleTVLists(Lists, "Normal"); break;
    case 12: FillAppleTVLists(Lists, "Good"); break;
    case 13: FillIPodTouchLists(Lists, "Normal"); break;
    case 14: FillIPodTouchLists(Lists, "Extra"); break;
    case 15: FillIPodTouchLists(Lists, "Wide Screen"); break;
    case 18: FillIPhoneLists(Lists, "480 x 320"); break;
    case 19: FillIPhoneLists(Lists, "640 x 480"); break;
    case 20: FillIPhoneLists(Lists, "720 x 480"); break;
    case 22: FillAVILists(Lists, "normal"); break;
    case 23: FillAVILists(Lists, "divx"); break;
    case 24: FillAVILists(Lists, "xvid"); break;
    case 25: FillAVILists(Lists, "uncompress"); break;
    case 26: FillMOVLists(Lists); break;
    case 27: FillMP4Lists(Lists); break;
    case 28: FillMPEGLists(Lists, "mpeg1"); break;
    case 29: FillMPEGLists(Lists, "mpeg2"); break;
    case 30: FillRMLists(Lists); break;
    case 31: FillWMVLists(Lists); break;
    case 32:
    case 33: FillFlashLists(Lists); break;
    case 34: FillVideoCDLists(Lists); break;
    case 35: FillSuperVideoCDLists(Lists); break;
    case 36: FillDVDLists(Lists); break;
    case 37: FillAACLists(Lists); break;
    case 38: FillASFLists(Lists); break;
    case 39: FillAULists(Lists); break;
    case 40: FillM4ALists(Lists); break;
    case 41: FillMpegAudioLists(Lists, "mp3"); break;
    case 42: FillOGGLists(Lists); break;
    case 43: FillRALists(Lists); break;
    case 44: FillWAVLists(Lists); break;
    case 45: FillWMALists(Lists); break;
    case 46: FillMpegAudioLists(Lists, "mp2"); break;
    case 49: FillZuneMpeg4Lists(Lists); break;
    case 50: FillZuneWMVLists(Lists); break;
    case 51: FillZuneAVCLists(Lists); break;
    case 53:
    case 54: FillPSPLists(Lists, "Good Quality"); break;
    case 55: FillPSPLists(Lists, "Normal Quality"); break;
    case 56: FillPSPLists(Lists, "Small File Size"); break;
    case 58:
    case 59: FillPS3Lists(Lists); break;
    case 60: FillPS3720PLists(Lists); break;
    case 61: FillPS31080PLists(Lists); break;
    case 63: FillArchosAV500Lists(Lists); break;
    case 64: FillArchosAV700Lists(Lists); break;
    case 65: FillCreativeZenVisionLists(Lists); break;
    case 66: FillIRiverPMP100Lists(Lists); break;
    case 67: FillBlackBerryMpeg4Lists(Lists); break;
    case 68: FillBlackBerryAVILists(Lists); break;
    case 69: FillBlackBerry3GPLists(Lists); break;
    case 70: FillBlackBerryAMRLists(Lists); break;
    // The four quality video rows differ only in the codec names they pass; row 75 has a filler of
    // its own.
    case 71: FillQualityVideoLists(Lists, "H264", "aac"); break;
    case 72: FillQualityVideoLists(Lists, "H265", "opus"); break;
    case 73: FillQualityVideoLists(Lists, "AV1", "opus"); break;
    case 74: FillQualityVideoLists(Lists, "VP9", "opus"); break;
    case 75: FillOpusLists(Lists); break;
    // This case is also reached by -1 and by any id outside the catalogue; none of these fill
    // anything.
    default: break;  // placeholders
  }
}
// clang-format on

void TProfileChooser::FillComboOutputFormat() {
  const std::vector<std::string> Texts = FormatListTexts();
  Lists.ComboOutputFormat.Fill(Texts);
  // The drop-down count is set to the number of entries, 49 with the separators.
  Lists.ComboOutputFormat.SetDropDownCount(static_cast<int>(Texts.size()));
  // Entry 0 is row 22, not a separator. Choosing it here does not itself call FillProfileLists.
  Lists.ComboOutputFormat.Choose(0);
}

void TProfileChooser::FillProfileLists() {
  const int32_t ProfileId = FindOutputFormat(Lists.ComboOutputFormat.Text());
  // For a separator, an empty text or an unknown text, the extension and the lists keep their
  // earlier values.
  if (ProfileId < 0) return;
  // ProfileId equals the row's position, so it indexes the table directly.
  OutputExtension = OutputFormatTable[static_cast<std::size_t>(ProfileId)].Extension;
  FillRowLists(Lists, ProfileId);
}

void TProfileChooser::SelectFormat() {
  if (IsFormatListSeparator(Lists.ComboOutputFormat.Text())) {
    // The previous entry comes back without the lists being refilled.
    Lists.ComboOutputFormat.Choose(LastFormatIndex);
    return;
  }
  // LastFormatIndex is updated after filling, even when the text matched no row.
  FillProfileLists();
  // With nothing chosen there is no entry to return to; keep the last one.
  if (Lists.ComboOutputFormat.ItemIndex() >= 0) LastFormatIndex = Lists.ComboOutputFormat.ItemIndex();
}

// ARow is ignored. The :: prefix calls the free builder of the same name instead of recursing into
// this method, and that builder reads only the lists and the stored extension.
void TProfileChooser::BuildOutputOptions([[maybe_unused]] int32_t ARow) {
  ::BuildOutputOptions(Lists, OutputExtension, OutputOptions);
}
