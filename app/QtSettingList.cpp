/*
 * Adapts one QComboBox to the setting-list interface. It reads the items and the current index,
 * and refills or selects under a QSignalBlocker so these changes emit no signals.
 */
#include "QtSettingList.h"

#include <QSignalBlocker>

std::vector<std::string> TQtSettingList::Items() const {
  std::vector<std::string> Result;
  Result.reserve(static_cast<std::size_t>(FCombo.count()));
  for (int I = 0; I < FCombo.count(); ++I) Result.push_back(FCombo.itemText(I).toStdString());
  return Result;
}

std::string TQtSettingList::Text() const {
  // With index -1 (nothing chosen) the text is empty.
  return FCombo.currentIndex() >= 0 ? FCombo.currentText().toStdString() : std::string();
}

void TQtSettingList::Fill(const std::vector<std::string>& AItems) {
  const QSignalBlocker Blocker(FCombo);
  FCombo.clear();
  for (const std::string& Item : AItems) FCombo.addItem(QString::fromStdString(Item));
  // A combo box chooses its first item by itself; a filled list starts with no choice.
  FCombo.setCurrentIndex(-1);
}

void TQtSettingList::Choose(int AIndex) {
  const QSignalBlocker Blocker(FCombo);
  // Example: Choose(5) on a three-item list leaves nothing chosen, as does any negative index.
  FCombo.setCurrentIndex(AIndex >= 0 && AIndex < FCombo.count() ? AIndex : -1);
}

void TQtSettingList::Empty() {
  const QSignalBlocker Blocker(FCombo);
  FCombo.clear();
}

void TQtSettingList::SetDropDownCount(int ACount) { FCombo.setMaxVisibleItems(ACount); }
