#pragma once
// The five kept settings as the windows show them: the main window's output folder and format
// list, and the Additional Options dialog's overwrite switch, drop-down length and letterbox list.

#include "SettingsStore.h"

class QComboBox;
class TForm1;
class TForm4;

class TWindowSettings : public TSettingsControls {
 public:
  TWindowSettings(TForm1& Form1, TForm4& Form4) : FForm1(Form1), FForm4(Form4) {}

  std::string OutputFolder() const override;
  void SetOutputFolder(const std::string& Folder) override;
  int32_t OutputFormatIndex() const override;
  // Chooses silently: the format selection runs when the window first shows.
  void ChooseOutputFormat(int32_t Index) override;
  bool Overwrite() const override;
  void SetOverwrite(bool Overwrite) override;
  int32_t DropDownItems() const override;
  void SetDropDownItems(int32_t Count) override;
  int32_t LetterBoxIndex() const override;
  void ChooseLetterBox(int32_t Index) override;

 private:
  TForm1& FForm1;
  TForm4& FForm4;
};

// The item a list that accepts typed text has chosen: the one whose text it shows, -1 when the
// text is no item.
int ChosenItem(const QComboBox& Combo);
