/*
 * Tests TProfileChooser against the format list: filling it from the output format table, choosing
 * entries by their text, stepping back from separators, and refilling the setting lists on each
 * choice. Snapshot records every setting list's items and chosen index, so two window states can
 * be compared whole. One test reads the user's guide and holds its list of formats that keep the
 * aspect choice to what the chooser does. Another checks that each table row sits at the index of
 * its profile id.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>

#include "OutputFormatTable.h"
#include "ProfileTestSupport.h"
#include "SharedLists.h"

namespace {

struct TWindow {
  // The format list is filled but nothing is selected yet, so OutputExtension stays "" until the
  // first SelectFormat.
  TWindow() : Chooser(Plain.Lists()) { Chooser.FillComboOutputFormat(); }
  // Chooses a format list entry by its text, as the user does.
  void Choose(const std::string& Text) {
    ChooseItem(Plain.ComboOutputFormat, Text);
    // ChooseItem only moves the list's choice; SelectFormat makes the chooser act on it.
    Chooser.SelectFormat();
  }
  // Every setting list's items and choice, to compare states.
  std::vector<std::pair<std::vector<std::string>, int>> Snapshot() {
    std::vector<std::pair<std::vector<std::string>, int>> State;
    for (const auto& Named : Plain.SettingLists()) State.emplace_back(Named.List->Items(), Named.List->ItemIndex());
    return State;
  }
  TPlainProfileLists Plain;
  TProfileChooser Chooser;
};

TEST(ProfileChooser, TheFormatListStartsWithTheFirstEntryChosenAndShowsAllEntries) {
  TWindow Window;
  EXPECT_EQ(Window.Plain.ComboOutputFormat.Items().size(), 49u);
  // DropDownCount equals the 49 items, separators included, so the drop-down holds every entry at
  // once.
  EXPECT_EQ(Window.Plain.ComboOutputFormat.DropDownCount, 49);
  EXPECT_EQ(Window.Plain.ComboOutputFormat.Text(), "AVI - Audio Video Interleave (*.avi)");
  EXPECT_EQ(Window.Chooser.OutputExtension, "");  // until the first format selection
  EXPECT_EQ(Window.Chooser.LastFormatIndex, 0);
  const std::string Separator = FormatListSeparator;
  // The separator is 14 spaces followed by 41 dashes.
  EXPECT_EQ(Separator, std::string(14, ' ') + std::string(41, '-'));
}

TEST(ProfileChooser, ASeparatorPutsThePreviousEntryBackAndChangesNothing) {
  TWindow Window;
  Window.Choose("MP3 - Mpeg Layer3 Audio (*.mp3)");
  const auto Before = Window.Snapshot();
  // Entry 27 is a separator. SelectFormat puts back entry 22, the previous MP3 choice, and leaves
  // the extension and every list as they were.
  Window.Plain.ComboOutputFormat.Choose(27);  // the separator above the players
  Window.Chooser.SelectFormat();
  EXPECT_EQ(Window.Plain.ComboOutputFormat.Text(), "MP3 - Mpeg Layer3 Audio (*.mp3)");
  EXPECT_EQ(Window.Chooser.LastFormatIndex, 22);
  EXPECT_EQ(Window.Chooser.OutputExtension, "MP3");
  EXPECT_EQ(Window.Snapshot(), Before);
}

TEST(ProfileChooser, ChoosingAnEntryRemembersItsIndexAndExtension) {
  TWindow Window;
  Window.Choose("PSP Video (*.mp4)");
  // LastFormatIndex is the position in the format list, not the profile id: PSP Video is entry 42,
  // while its table rows are 53 and 56.
  EXPECT_EQ(Window.Chooser.LastFormatIndex, 42);
  EXPECT_EQ(Window.Chooser.OutputExtension, "MP4");
  EXPECT_EQ(Window.Plain.ComboVideoBitrate.Text(), "768 Kbps");  // the "Good Quality" defaults
  Window.Choose("3G2 - Mobile Video Format (*.3g2)");
  EXPECT_EQ(Window.Chooser.LastFormatIndex, 16);
  EXPECT_EQ(Window.Chooser.OutputExtension, "3G2");
}

TEST(ProfileChooser, RowsSharingAFillerGiveTheSameLists) {
  const struct {
    const char* First;
    const char* Second;
    const char* FirstExtension;
    const char* SecondExtension;
  } Pairs[] = {{"SWF - Flash Swf (*.swf)", "FLV - Flash Video (*.flv)", "SWF", "FLV"},
               {"Creative Zen Vision (*.avi)", "iRiver PMP100 (*.avi)", "AVI", "AVI"},
               {"3GP - Mobile Video Format (*.3gp)", "3G2 - Mobile Video Format (*.3g2)", "3GP", "3G2"}};
  for (const auto& Pair : Pairs) {
    // Each pair uses two fresh windows, so neither side is affected by earlier choices.
    TWindow A, B;
    A.Choose(Pair.First);
    B.Choose(Pair.Second);
    EXPECT_EQ(A.Snapshot(), B.Snapshot()) << Pair.First;
    EXPECT_EQ(A.Chooser.OutputExtension, Pair.FirstExtension);
    EXPECT_EQ(B.Chooser.OutputExtension, Pair.SecondExtension);
  }
  // "iPod Video For TV" gets the lists of the 640 x 480 iPod, a row the format list does not offer.
  TWindow TV, Extra;
  TV.Choose("iPod Video For TV (*.mp4)");
  // Row 4 is not on the format list, so it is chosen by its profile id.
  ChooseRow(Extra.Chooser, 4);
  EXPECT_EQ(TV.Snapshot(), Extra.Snapshot());
}

TEST(ProfileChooser, ListsAProfileLeavesAloneKeepThePreviousChoice) {
  TWindow Window;
  Window.Choose("iPod Touch (*.mp4)");
  ChooseItem(Window.Plain.ComboAudioChannels, "Mono");
  ChooseItem(Window.Plain.ComboAspectRatio, "16:9");
  // Going from iPod Touch to iPod keeps Mono and 16:9, and so does going through 3GP to Video CD,
  // which keeps the standard channel items too.
  Window.Choose("iPod (*.mp4)");
  EXPECT_EQ(Window.Plain.ComboAudioChannels.Text(), "Mono");
  EXPECT_EQ(Window.Plain.ComboAspectRatio.Text(), "16:9");
  Window.Choose("3GP - Mobile Video Format (*.3gp)");
  Window.Choose("Video CD (*.mpg)");
  EXPECT_EQ(Window.Plain.ComboAudioChannels.Text(), "Mono");
  EXPECT_EQ(Window.Plain.ComboAudioChannels.Items(), AudioChannelItems);

  TWindow Wide;
  ChooseItem(Wide.Plain.ComboAudioChannels, "Mono");
  ChooseItem(Wide.Plain.ComboAspectRatio, "16:9");
  // Row 5 resets both lists to Stereo and Original.
  ChooseRow(Wide.Chooser, 5);  // a wide screen variant resets both
  EXPECT_EQ(Wide.Plain.ComboAudioChannels.Text(), "Stereo");
  EXPECT_EQ(Wide.Plain.ComboAspectRatio.Text(), "Original");
}

// The user's guide names the formats whose lists leave an aspect choice alone; every other format
// puts it back to "Original". Read from the guide, held to what choosing each format does.
TEST(ProfileChooser, TheGuideNamesTheFormatsThatKeepTheAspectChoice) {
  std::ifstream Page(VANTARO_HELP_PAGE);
  const std::string Text((std::istreambuf_iterator<char>(Page)), {});
  const std::size_t Start = Text.find("<span id=\"aspect-kept\">");
  const std::size_t End = Text.find("</span>", Start);
  ASSERT_NE(Start, std::string::npos) << "the guide has no list of the formats that keep the aspect";
  std::set<std::string> Named;
  // At + 3 skips the "<i>" tag, and the loop stops at the span's closing tag, so only names inside
  // the span are collected.
  for (std::size_t At = Text.find("<i>", Start); At < End; At = Text.find("<i>", At + 3))
    Named.insert(Text.substr(At + 3, Text.find("</i>", At) - At - 3));

  TWindow Window;
  std::set<std::string> Keeping;
  for (const std::string& Item : Window.Plain.ComboOutputFormat.Items()) {
    // Separator entries are skipped by their dashes.
    if (Item.find("----") != std::string::npos) continue;
    // Every entry is reached from AVI with 16:9 chosen, so each format starts from the same state.
    Window.Choose("AVI - Audio Video Interleave (*.avi)");
    ChooseItem(Window.Plain.ComboAspectRatio, "16:9");
    Window.Choose(Item);
    const std::string Aspect = Window.Plain.ComboAspectRatio.Text();
    EXPECT_TRUE(Aspect == "16:9" || Aspect == "Original") << Item << ": " << Aspect;
    // The name is cut before the last " (": "PSP Video (*.mp4)" gives "PSP Video", to match the
    // guide's wording.
    if (Aspect == "16:9") Keeping.insert(Item.substr(0, Item.rfind(" (")));
  }
  EXPECT_EQ(Named, Keeping);
}

TEST(ProfileChooser, AudioFormatsEmptyTheVideoListsAndVideoFormatsFillThemAgain) {
  TWindow Window;
  Window.Choose("MP3 - Mpeg Layer3 Audio (*.mp3)");
  // An audio-only format leaves these four video lists empty with no text, and choosing a video
  // format fills them again.
  for (TPlainSettingList* List : {&Window.Plain.ComboVideoCodec, &Window.Plain.ComboVideoSize,
                                  &Window.Plain.ComboVideoBitrate, &Window.Plain.ComboVideoFramerate}) {
    EXPECT_TRUE(List->Items().empty());
    EXPECT_EQ(List->Text(), "");
  }
  Window.Choose("AVI - Audio Video Interleave (*.avi)");
  EXPECT_EQ(Window.Plain.ComboVideoCodec.Text(), "MPEG4");
  EXPECT_EQ(Window.Plain.ComboVideoSize.Text(), "Original Video Size");
}

TEST(ProfileChooser, ChoosingAFormatAgainReplacesTheListsRatherThanAddingToThem) {
  TWindow Window;
  Window.Choose("Zune WMV Windows Media Video (*.wmv)");
  ChooseItem(Window.Plain.ComboVideoBitrate, "256 Kbps");
  Window.Choose("AVI - DivX Video (*.avi)");
  Window.Choose("Zune WMV Windows Media Video (*.wmv)");
  // The refilled list equals StandardFrameRates exactly, with no second copy appended.
  EXPECT_EQ(Window.Plain.ComboVideoFramerate.Items(), StandardFrameRates);
  EXPECT_EQ(Window.Plain.ComboVideoBitrate.Text(), "1200 Kbps");  // the user's choice is not remembered
}

TEST(ProfileChooser, ATextThatMatchesNoRowChangesNothing) {
  TWindow Window;
  Window.Choose("WAV - Waveform Audio (*.wav)");
  const auto Before = Window.Snapshot();
  for (const char* Text : {"WAV - Waveform Audio (*.wav) ", "wav - waveform audio (*.wav)", "WAV"}) {
    Window.Plain.ComboOutputFormat.Fill({Text});
    Window.Plain.ComboOutputFormat.Choose(0);
    // FillProfileLists is called directly on a text that matches no row, and it keeps the WAV
    // extension and every list.
    Window.Chooser.FillProfileLists();
    EXPECT_EQ(Window.Chooser.OutputExtension, "WAV") << Text;
    EXPECT_EQ(Window.Snapshot(), Before) << Text;
  }
  EXPECT_EQ(FindOutputFormat("PS3 Video(480P) (*.mp4)"), 59);
  // Matching is exact: the table writes "Video(480P)" without a space, so the spaced text finds
  // nothing.
  EXPECT_EQ(FindOutputFormat("PS3 Video (480P) (*.mp4)"), -1);
}

TEST(ProfileChooser, RowsTheFormatListNeverOffers) {
  std::vector<int32_t> NotOffered;
  for (const TheAVCodec& Row : OutputFormatTable)
    if (ListPosition(Row.ProfileId) == 0) NotOffered.push_back(Row.ProfileId);
  const std::vector<int32_t> Expected = {2,  4,  5,  7,  8,  9,  10, 11, 12, 14, 15, 16, 17, 19, 20, 21,
                                         36, 46, 47, 48, 51, 52, 54, 55, 56, 57, 58, 59, 60, 61, 62, 70};
  EXPECT_EQ(NotOffered, Expected);
  for (std::size_t I = 0; I < OutputFormatTable.size(); ++I)
    EXPECT_EQ(OutputFormatTable[I].ProfileId, static_cast<int32_t>(I));
}

}  // namespace
