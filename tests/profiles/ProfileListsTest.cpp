// The format list and, for every catalogue row, the setting lists after the row is chosen, compared
// with a golden text file that was checked by hand. VANTARO_UPDATE_GOLDEN=1 rewrites the file.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "OutputFormatTable.h"
#include "PlainSettingList.h"
#include "ProfileChooser.h"
#include "ProfileTestSupport.h"
#include "SharedLists.h"
#include "TestSupport.h"

namespace {

// Names that DescribeList prints in place of a list's items when the items match one of these
// lists exactly. The golden file also prints each list once, in this order.
const struct {
  const char* Name;
  const TItemList* Items;
} SharedLists[] = {
    {"StandardVideoSizes", &StandardVideoSizes},       {"StandardVideoBitrates", &StandardVideoBitrates},
    {"HighVideoBitrates", &HighVideoBitrates},         {"StandardFrameRates", &StandardFrameRates},
    {"StandardAudioBitrates", &StandardAudioBitrates}, {"AmrBitrates", &AmrBitrates},
    {"StandardSampleRates", &StandardSampleRates},     {"SpacedSampleRates", &SpacedSampleRates},
};

std::string Quoted(const std::string& Text) { return "\"" + Text + "\""; }

std::string QuotedItems(const TItemList& Items) {
  std::string Text;
  // Adds the ", " separator only before the second and later items. A one-item list therefore
  // prints as just its quoted item.
  for (const std::string& Item : Items) Text += (Text.empty() ? "" : ", ") + Quoted(Item);
  return Text;
}

// A list in the notation of the profile tables: its items (a shared list by name), then the chosen
// item.
std::string DescribeList(const TPlainSettingList& List) {
  const TItemList Items = List.Items();
  if (Items.empty()) return "empty";
  std::string Text = QuotedItems(Items);
  // The loop does not stop at the first match. If two shared lists held equal items, the later
  // entry's name would be printed.
  for (const auto& Shared : SharedLists)
    if (*Shared.Items == Items) Text = Shared.Name;
  // A negative ItemIndex means the list has items but none is chosen.
  return Text + "; " + (List.ItemIndex() < 0 ? "nothing chosen" : Quoted(List.Text()));
}

std::string RenderGolden() {
  std::ostringstream Out;
  Out << "Format list (position: text)\n";
  const auto Texts = FormatListTexts();
  for (std::size_t I = 0; I < Texts.size(); ++I) Out << "  " << I + 1 << ": " << Quoted(Texts[I]) << "\n";
  Out << "\nShared lists\n";
  for (const auto& Shared : SharedLists)
    Out << "  " << Shared.Name << " (" << Shared.Items->size() << "): " << QuotedItems(*Shared.Items) << "\n";

  // Fresh plain lists and a fresh chooser for each row, so no row inherits the choices of the one
  // before it.
  for (const TheAVCodec& Row : OutputFormatTable) {
    TPlainProfileLists Plain;
    TProfileChooser Chooser(Plain.Lists());
    Chooser.FillComboOutputFormat();
    std::vector<int> ChangesBefore;
    // Snapshots each setting list's ChangeCount after the format list is filled. Only changes made
    // by choosing the row then count as touched.
    for (const auto& Named : Plain.SettingLists()) ChangesBefore.push_back(Named.List->ChangeCount);
    ChooseRow(Chooser, Row.ProfileId);

    const int Position = ListPosition(Row.ProfileId);
    // Position 0 means the row is reached only through ChooseRow's one-item format list.
    Out << "\n"
        << Row.ProfileId << " " << Quoted(Row.DisplayName) << " " << Row.Extension << ", "
        << (Position ? "list position " + std::to_string(Position) : std::string("not offered")) << ", OutputExtension "
        << Quoted(Chooser.OutputExtension) << "\n";
    std::size_t I = 0;
    for (const auto& Named : Plain.SettingLists()) {
      // Pairs the snapshot by position. This depends on SettingLists returning the lists in the
      // same order both times.
      const bool Touched = Named.List->ChangeCount != ChangesBefore[I++];
      Out << "  " << Named.Name << ": " << (Touched ? DescribeList(*Named.List) : "untouched") << "\n";
    }
  }
  return Out.str();
}

TEST(ProfileLists, EveryRowFillsTheListsAsTheGoldenTableSays) {
  const std::string Actual = RenderGolden();
  // When the variable is set, the rendered text replaces the golden file and the comparison is
  // skipped.
  if (std::getenv("VANTARO_UPDATE_GOLDEN")) {
    std::ofstream(VANTARO_PROFILE_LISTS_GOLDEN, std::ios::binary) << Actual;
    GTEST_SKIP() << "golden file rewritten";
  }
  std::ifstream File(VANTARO_PROFILE_LISTS_GOLDEN, std::ios::binary);
  ASSERT_TRUE(File) << VANTARO_PROFILE_LISTS_GOLDEN;
  const std::string Expected((std::istreambuf_iterator<char>(File)), std::istreambuf_iterator<char>());
  // Compares line by line so that a failure names the first differing line. The count check that
  // follows catches lines added or lost at the end.
  const auto ExpectedLines = Split(Expected, '\n'), ActualLines = Split(Actual, '\n');
  for (std::size_t I = 0; I < std::min(ExpectedLines.size(), ActualLines.size()); ++I)
    EXPECT_EQ(ActualLines[I], ExpectedLines[I]) << "line " << I + 1;
  EXPECT_EQ(ActualLines.size(), ExpectedLines.size());
}

}  // namespace
