#pragma once
// Setting lists without a window: a list of texts and a chosen index. The tests and the command
// line use them in place of the main window's combo boxes.

#include "SettingList.h"

class TPlainSettingList : public TSettingList {
 public:
  std::vector<std::string> Items() const override { return FItems; }
  int ItemIndex() const override { return FItemIndex; }
  std::string Text() const override;
  void Fill(const std::vector<std::string>& AItems) override;
  void Choose(int AIndex) override;
  void Empty() override;
  void SetDropDownCount(int ACount) override { DropDownCount = ACount; }

  int DropDownCount = 8;
  // Counts fills, choices and emptyings, so a caller can tell which lists were left alone.
  int ChangeCount = 0;

 private:
  std::vector<std::string> FItems;
  int FItemIndex = -1;
};

// A complete set of plain lists, prepared as the window starts.
class TPlainProfileLists {
 public:
  TPlainProfileLists();
  TPlainProfileLists(const TPlainProfileLists&) = delete;
  TPlainProfileLists& operator=(const TPlainProfileLists&) = delete;

  TProfileLists Lists();
  // The setting lists with the names the window gives them, format list excluded.
  struct TNamedList {
    const char* Name;
    TPlainSettingList* List;
  };
  std::vector<TNamedList> SettingLists();

  TPlainSettingList ComboOutputFormat, ComboVideoBitrate, ComboVideoCodec, ComboVideoSize, ComboVideoFramerate,
      ComboAudioBitrate, ComboAudioCodec, ComboAudioChannels, ComboSamplingRate, ComboAspectRatio;
};
