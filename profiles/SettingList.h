#pragma once
// The pick-only lists of the main window that the profiles fill and the option builders read. The
// window implements TSettingList over its combo boxes; the tests and the command line use
// TPlainSettingList.

#include <string>
#include <vector>

class TSettingList {
 public:
  virtual ~TSettingList() = default;

  virtual std::vector<std::string> Items() const = 0;
  // The chosen item's index, -1 when nothing is chosen.
  virtual int ItemIndex() const = 0;
  // Replaces all items; nothing is chosen afterwards (a combo box that picks its first item by
  // itself must be told to choose nothing).
  virtual void Fill(const std::vector<std::string>& AItems) = 0;
  // Chooses the item at a 0-based index; an index outside the items chooses nothing.
  virtual void Choose(int AIndex) = 0;
  // Removes all items; nothing is chosen.
  virtual void Empty() = 0;
  // How many entries the opened list shows at once.
  virtual void SetDropDownCount(int ACount) = 0;

  // The chosen item, or the empty text when nothing is chosen.
  virtual std::string Text() const;
};

// Index of the first item equal to Item, or -1.
int IndexOfItem(const TSettingList& List, const std::string& Item);
// Chooses the item equal to Item; a text that is not an item chooses nothing.
void ChooseItem(TSettingList& List, const std::string& Item);
// Fills List with Items and chooses Chosen among them.
void FillAndChoose(TSettingList& List, const std::vector<std::string>& Items, const std::string& Chosen);
// Fills List with the one item Item and chooses it.
void FillSingle(TSettingList& List, const std::string& Item);

// The format list and the nine setting lists of the main window. ComboAspectRatio is never shown:
// it carries the aspect choice of the Additional Options dialog.
struct TProfileLists {
  TSettingList& ComboOutputFormat;
  TSettingList& ComboVideoBitrate;
  TSettingList& ComboVideoCodec;
  TSettingList& ComboVideoSize;
  TSettingList& ComboVideoFramerate;
  TSettingList& ComboAudioBitrate;
  TSettingList& ComboAudioCodec;
  TSettingList& ComboAudioChannels;
  TSettingList& ComboSamplingRate;
  TSettingList& ComboAspectRatio;
};

// The lists as the window starts: all empty except the channel list ("Stereo" chosen) and the aspect
// list ("Original" chosen), whose items never change.
void PrepareSettingLists(const TProfileLists& Lists);
