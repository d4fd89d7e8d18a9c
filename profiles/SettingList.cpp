/*
 * Gives TSettingList its chosen text and the helpers that fill and choose by item text. Every
 * choice by text goes through IndexOfItem, so a text that is not an item reaches Choose as -1 and
 * leaves nothing chosen.
 */
#include "SettingList.h"

#include "SharedLists.h"

std::string TSettingList::Text() const {
  const int Index = ItemIndex();
  // The items are read once, so the bounds test and the lookup use the same list.
  const std::vector<std::string> All = Items();
  return Index >= 0 && Index < static_cast<int>(All.size()) ? All[Index] : std::string();
}

int IndexOfItem(const TSettingList& List, const std::string& Item) {
  const std::vector<std::string> All = List.Items();
  // Texts are compared whole and exactly, so "8000  Hz" with two spaces never matches "8000 Hz".
  for (std::size_t I = 0; I < All.size(); ++I)
    if (All[I] == Item) return static_cast<int>(I);
  return -1;
}

void ChooseItem(TSettingList& List, const std::string& Item) { List.Choose(IndexOfItem(List, Item)); }

void FillAndChoose(TSettingList& List, const std::vector<std::string>& Items, const std::string& Chosen) {
  List.Fill(Items);
  ChooseItem(List, Chosen);
}

void FillSingle(TSettingList& List, const std::string& Item) { FillAndChoose(List, {Item}, Item); }

void PrepareSettingLists(const TProfileLists& Lists) {
  // The channel and aspect lists are not emptied here; they are refilled below with their fixed
  // items.
  for (TSettingList* List :
       {&Lists.ComboOutputFormat, &Lists.ComboVideoBitrate, &Lists.ComboVideoCodec, &Lists.ComboVideoSize,
        &Lists.ComboVideoFramerate, &Lists.ComboAudioBitrate, &Lists.ComboAudioCodec, &Lists.ComboSamplingRate})
    List->Empty();
  FillAndChoose(Lists.ComboAudioChannels, AudioChannelItems, "Stereo");
  FillAndChoose(Lists.ComboAspectRatio, AspectRatioItems, "Original");
}
