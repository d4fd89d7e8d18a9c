#pragma once
// A setting list of the profiles shown by one of the window's combo boxes. Changes made through
// this interface come from the program, not the user: they raise no change notification.

#include <QComboBox>

#include "SettingList.h"

class TQtSettingList : public TSettingList {
 public:
  explicit TQtSettingList(QComboBox& Combo) : FCombo(Combo) {}

  std::vector<std::string> Items() const override;
  int ItemIndex() const override { return FCombo.currentIndex(); }
  std::string Text() const override;
  void Fill(const std::vector<std::string>& AItems) override;
  void Choose(int AIndex) override;
  void Empty() override;
  void SetDropDownCount(int ACount) override;

  QComboBox& Combo() const { return FCombo; }

 private:
  QComboBox& FCombo;
};
