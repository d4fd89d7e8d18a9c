#pragma once
// The output format list: a combo box that tells the window just before its list opens, so the
// window can set how many entries the opened list shows, and whose Up and Down keys step over the
// separator lines between its groups, so that every format can be reached with them.

#include <QComboBox>
#include <functional>

class TFormatComboBox : public QComboBox {
 public:
  using QComboBox::QComboBox;

  std::function<void()> OnBeforePopup;

  void showPopup() override;

 protected:
  void keyPressEvent(QKeyEvent* Event) override;
};
