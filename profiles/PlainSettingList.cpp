/*
 * Keeps each list's items and chosen index in memory, with -1 meaning nothing is chosen, and
 * counts every change. TPlainProfileLists owns one plain list per setting and hands them out
 * either as a TProfileLists or as named pointers; its constructor prepares them through
 * PrepareSettingLists.
 */
#include "PlainSettingList.h"

std::string TPlainSettingList::Text() const {
  return FItemIndex >= 0 ? FItems[static_cast<std::size_t>(FItemIndex)] : std::string();
}

void TPlainSettingList::Fill(const std::vector<std::string>& AItems) {
  FItems = AItems;
  FItemIndex = -1;
  ++ChangeCount;
}

void TPlainSettingList::Choose(int AIndex) {
  // An index outside the items clears the choice instead of keeping the old one: 5 on a list of
  // three items gives -1.
  FItemIndex = AIndex >= 0 && AIndex < static_cast<int>(FItems.size()) ? AIndex : -1;
  ++ChangeCount;
}

void TPlainSettingList::Empty() {
  FItems.clear();
  FItemIndex = -1;
  ++ChangeCount;
}

TPlainProfileLists::TPlainProfileLists() { PrepareSettingLists(Lists()); }

TProfileLists TPlainProfileLists::Lists() {
  return {ComboOutputFormat, ComboVideoBitrate, ComboVideoCodec,    ComboVideoSize,    ComboVideoFramerate,
          ComboAudioBitrate, ComboAudioCodec,   ComboAudioChannels, ComboSamplingRate, ComboAspectRatio};
}

std::vector<TPlainProfileLists::TNamedList> TPlainProfileLists::SettingLists() {
  return {{"ComboVideoCodec", &ComboVideoCodec},     {"ComboVideoSize", &ComboVideoSize},
          {"ComboVideoBitrate", &ComboVideoBitrate}, {"ComboVideoFramerate", &ComboVideoFramerate},
          {"ComboAudioCodec", &ComboAudioCodec},     {"ComboAudioBitrate", &ComboAudioBitrate},
          {"ComboSamplingRate", &ComboSamplingRate}, {"ComboAudioChannels", &ComboAudioChannels},
          {"ComboAspectRatio", &ComboAspectRatio}};
}
