#include "FormatComboBox.h"

void TFormatComboBox::showPopup() {
  if (OnBeforePopup) OnBeforePopup();
  QComboBox::showPopup();
}
